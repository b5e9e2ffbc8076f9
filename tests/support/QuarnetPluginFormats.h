#pragma once

// The built Quarnet plug-ins as a host meets them, one entry per format:
// Quarnet.vst3 through JUCE's VST3 hosting and Quarnet.lv2 through JUCE's
// LV2 hosting. The hosting and editor tests run over this table.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quarnet_test
{

struct PluginFormat
{
    const char* name; // as JUCE names the format
    // What the host's description of the plug-in says beyond its name and
    // maker: its version and a word of its category.
    const char* version;
    const char* category;
    // The text a host shows for "Poweramp Input Gain" at 0.4375: the
    // plug-in's own (with its 0.01 step) or the host's own for a plain port.
    const char* textOf04375;
    // The host asks the plug-in for bus layouts; else its ports fix them.
    bool negotiatesLayouts;

    std::unique_ptr<juce::AudioPluginFormat> makeFormat() const;
    std::unique_ptr<juce::AudioPluginInstance> load(double rate, int block) const;
    // The plug-in's own state block, from what the host keeps of the plug-in.
    juce::MemoryBlock pluginState(const juce::MemoryBlock& hostState) const;
};

inline std::ostream& operator<<(std::ostream& os, const PluginFormat& f)
{
    return os << f.name;
}

// For test names.
inline std::string formatName(const testing::TestParamInfo<PluginFormat>& info)
{
    return info.param.name;
}

inline const std::vector<PluginFormat>& pluginFormats()
{
#ifdef _WIN32
    // No LV2 on Windows.
    static const std::vector<PluginFormat> formats{{"VST3", "1.0.0", "Fx", "0.44", true}};
#else
    static const std::vector<PluginFormat> formats{{"VST3", "1.0.0", "Fx", "0.44", true},
                                                   {"LV2", "", "Simulator", "0.4375", false}};
#endif
    return formats;
}

inline std::unique_ptr<juce::AudioPluginFormat> PluginFormat::makeFormat() const
{
    if (juce::String(name) == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
#ifdef _WIN32
    return nullptr;
#else
    // JUCE's LV2 hosting searches LV2_PATH alone, which holds the built
    // bundle and nothing else (tests/CMakeLists.txt): no installed copy in
    // ~/.lv2 or /usr/lib/lv2, newer or not, stands in for it.
    return std::make_unique<juce::LV2PluginFormat>();
#endif
}

inline std::unique_ptr<juce::AudioPluginInstance> PluginFormat::load(double rate, int block) const
{
    const std::unique_ptr<juce::AudioPluginFormat> format = makeFormat();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, juce::String(name) == "VST3" ? QUARNET_VST3_BUNDLE : QUARNET_LV2_URI);
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    return format->createInstanceFromDescription(*found[0], rate, block, error);
}

inline juce::MemoryBlock PluginFormat::pluginState(const juce::MemoryBlock& hostState) const
{
    juce::MemoryBlock state;
    if (juce::String(name) == "VST3")
    {
        // JUCE's VST3 host keeps the block in base-64 inside XML of its own.
        const std::unique_ptr<juce::XmlElement> xml =
            juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
        if (xml != nullptr && xml->getChildByName("IComponent") != nullptr)
            state.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
        return state;
    }
    // JUCE's LV2 host keeps a Turtle document of the instance's state, where
    // JUCE's wrapper stored the block in JUCE's base-64 as a string.
    const juce::String text = hostState.toString();
    const juce::String key = "<" QUARNET_LV2_URI ":StateString>";
    const int at = text.indexOf(key);
    if (at < 0)
        return state;
    const int open = text.indexOfChar(at + key.length(), '"');
    const int close = text.indexOfChar(open + 1, '"');
    if (open >= 0 && close > open)
        state.fromBase64Encoding(text.substring(open + 1, close));
    return state;
}

// The value the plug-in's state block holds for a parameter, as the block
// writes it (six decimals); "<no state>" or "<missing>" otherwise.
inline std::string valueInState(const juce::MemoryBlock& state, const std::string& name)
{
    if (state.isEmpty())
        return "<no state>";
    const std::string text(static_cast<const char*>(state.getData()), state.getSize());
    const std::string key = "\"" + name + "\" : ";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return "<missing>";
    const size_t start = at + key.size();
    return text.substr(start, text.find_first_of(" }", start) - start);
}

// The processor's host parameters as a loaded instance lists them, in their
// order: without the bypass a host makes (JUCE's LV2 hosting lists the
// enabled port's bypass where the port sits, before the parameter ports).
inline juce::Array<juce::AudioProcessorParameter*> processorParameters(const juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (juce::AudioProcessorParameter* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add(parameter);
    return result;
}

} // namespace quarnet_test
