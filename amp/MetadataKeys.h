#pragma once

#include "core/String.h"

// The texts of the program and session metadata keys and values that the
// plug-in processor, its amplifier chains and the editor share: one process-
// wide instance of each, made before any processor exists and kept until
// exit, so every user compares against and copies the same holder from any
// thread.
namespace RoVaMetadata
{
// Program metadata keys.
extern const Vantor::String cab1IRPathKey; // "Cab1IRPath"
extern const Vantor::String cab2IRPathKey; // "Cab2IRPath"
extern const Vantor::String routingKey;    // "Routing"
// Session metadata keys.
extern const Vantor::String guiScalingFactorKey; // "GUIScalingFactor"
extern const Vantor::String routingLockedKey;    // "RoutingLocked"
extern const Vantor::String activeViewKey;       // "ActiveView"
// Routing values 0, 1 and 2.
extern const Vantor::String monoRouting;       // "Mono"
extern const Vantor::String monoStereoRouting; // "Mono/Stereo"
extern const Vantor::String stereoRouting;     // "Stereo"
// Values of "ActiveView".
extern const Vantor::String amplifierFrontView; // "AmplifierFront"
extern const Vantor::String amplifierBackView;  // "AmplifierBack"
// The amplifier chain's metadata key.
extern const Vantor::String irPathKey; // "IRPath"
} // namespace RoVaMetadata
