#pragma once

// The LV2 bundle's Turtle files, written beside the library at build time:
// JUCE's juce_lv2_helper loads the plug-in and asks for them through the
// turtle_recall feature. The plug-in's description (LV2TurtleWriter) and the
// factory presets (LV2PresetsWriter, from FactoryPresets) are written side by
// side, each from a processor of its own.

namespace LV2BundleWriter
{

// manifest.ttl, dsp.ttl, ui.ttl when there is an editor, and presets.ttl
// when there are factory programs, beside the library at that path
// (absolute, or relative to the working folder): 0 on success, as
// juce_lv2_helper expects.
int writeBundle(const char* libraryPath);

} // namespace LV2BundleWriter
