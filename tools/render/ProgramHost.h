#pragma once

// Hosts the built plug-in as a host does, for the tools that play sound
// through it: in a home folder of the tool's own (nothing of the user's is
// read), loaded through JUCE's hosting of its format, fed in fixed blocks.
// The same tools build for Windows, where they host the Windows VST3 (there
// is no LV2 there) and run under Wine in a prefix of their own.
// ProgramHost plays the factory bank: each program in a fresh instance of
// the plug-in (Quarnet.vst3 or Quarnet.lv2) whose Banks folder holds the bank
// with that program current.

#include "core/JSON.h"

#include <juce_audio_processors/juce_audio_processors.h>
#if JUCE_PLUGINHOST_LV2
#include <lilv/lilv.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace program_host
{

constexpr double rate = 48000.0;
constexpr int renderBlock = 256;

// CPU time of the calling thread, in seconds: what a pass cost, whatever else
// the machine runs meanwhile.
inline double threadSeconds()
{
    // MinGW's winpthreads has the POSIX clock too (GetThreadTimes beneath:
    // under Wine in steps of 10 ms, so the timed passes last seconds).
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The oversampling factor of a value of "Parameter 23" (normalised), by the
// chain's own rule: trunc(3v), 2x below a third, 8x from two thirds.
inline int oversamplingOf(double value)
{
    const int k = std::min(2, std::max(0, static_cast<int>(static_cast<float>(value) * 3.0f)));
    return 2 << k;
}

// The host parameter that sets the oversampling factor, and its value for a
// factor (2, 4 or 8).
constexpr int oversamplingParameter = 23;
inline float oversamplingValue(int factor)
{
    return factor <= 2 ? 0.0f : (factor == 4 ? 0.5f : 1.0f);
}

#ifdef _WIN32
// Windows has no HOME to point elsewhere: the plug-in reads its Banks folder
// below the user's Documents. The tool takes "Documents/Kelm Audio" as its
// home only where that folder does not exist yet (a new user, as in a fresh
// Wine prefix), so that no user's banks are read, changed or removed. Empty,
// with a message, when it exists or cannot be made.
inline std::string makeHome()
{
    const juce::File home =
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Kelm Audio");
    if (home.exists() || !home.createDirectory())
    {
        std::fprintf(stderr, "%s exists or cannot be made: run the tool as a new user (a fresh Wine prefix)\n",
                     home.getFullPathName().toRawUTF8());
        return std::string();
    }
    return home.getFullPathName().toStdString();
}

// The Banks folder the plug-in reads, below the tool's home.
inline juce::File banksBelow(const std::string& home)
{
    return juce::File(juce::String::fromUTF8(home.c_str())).getChildFile("Quarnet/Banks");
}
#else
// Points HOME at a fresh temporary folder, so that the plug-in reads its
// Banks folder below it and not the user's, and LV2_PATH at its .lv2 folder,
// so that JUCE's LV2 hosting loads the bundles linked there and nothing
// installed (LV2PathHosting.cpp); call before JUCE starts. Empty when no
// folder could be made.
inline std::string makeHome()
{
    std::string home = "/tmp/quarnet-render-XXXXXX";
    if (::mkdtemp(&home[0]) == nullptr)
        return std::string();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("LV2_PATH", (home + "/.lv2").c_str(), 1);
    return home;
}

// The Banks folder the plug-in reads, below the tool's home.
inline juce::File banksBelow(const std::string& home)
{
    return juce::File(home).getChildFile("Documents/Kelm Audio/Quarnet/Banks");
}
#endif

// JUCE's hosting of a format by its name ("VST3" or "LV2"); null for another.
inline std::unique_ptr<juce::AudioPluginFormat> formatNamed(const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
#if JUCE_PLUGINHOST_LV2
    if (name == "LV2")
        return std::make_unique<juce::LV2PluginFormat>();
#endif
    return nullptr;
}

#if JUCE_PLUGINHOST_LV2
// The URI of the one plug-in an LV2 bundle holds (empty for none or several),
// with the bundle linked into the home folder's ~/.lv2 and loaded by JUCE's
// LV2 hosting, which looks there alone (LV2_PATH, see makeHome).
inline juce::String loadLV2Bundle(juce::AudioPluginFormat& format, const juce::File& bundle)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".lv2");
    folder.createDirectory();
    bundle.createSymbolicLink(folder.getChildFile(bundle.getFileName()), true);
    format.searchPathsForPlugins(juce::FileSearchPath(folder.getFullPathName()), false);
    LilvWorld* world = lilv_world_new();
    LilvNode* uri = lilv_new_file_uri(world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle(world, uri);
    lilv_node_free(uri);
    juce::String found;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    if (lilv_plugins_size(plugins) == 1)
        found = lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(plugins, lilv_plugins_begin(plugins))));
    lilv_world_free(world);
    return found;
}
#endif

// The one plug-in of a bundle (its path, from the working folder) through
// JUCE's hosting of the format; false with a message when there is not
// exactly one.
inline bool findPlugin(juce::AudioPluginFormat& format, const char* bundlePath, juce::PluginDescription& found)
{
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(bundlePath);
#if JUCE_PLUGINHOST_LV2
    const juce::String id = format.getName() == "LV2" ? loadLV2Bundle(format, bundle) : bundle.getFullPathName();
#else
    const juce::String id = bundle.getFullPathName();
#endif
    juce::OwnedArray<juce::PluginDescription> all;
    format.findAllTypesForFile(all, id);
    if (all.size() != 1)
    {
        std::fprintf(stderr, "no %s plug-in in %s\n", format.getName().toRawUTF8(), bundlePath);
        return false;
    }
    found = *all[0];
    return true;
}

// Plays the channels through the instance in place, in blocks of `block`
// samples (the last one shorter); the plug-in sees at least two channels,
// the extra ones silent.
inline void playInBlocks(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, int block)
{
    const int channels = audio.getNumChannels();
    const int length = audio.getNumSamples();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> piece(std::max(channels, 2), block);
    for (int pos = 0; pos < length; pos += block)
    {
        const int n = std::min(block, length - pos);
        juce::AudioBuffer<float> view(piece.getArrayOfWritePointers(), piece.getNumChannels(), 0, n);
        view.clear();
        for (int c = 0; c < channels; ++c)
            view.copyFrom(c, 0, audio, c, pos, n);
        instance.processBlock(view, midi);
        for (int c = 0; c < channels; ++c)
            audio.copyFrom(c, pos, view, c, 0, n);
    }
}

// About half a second of silence through the instance in whole blocks of
// `block`, as in a host that has been running.
inline void warmUp(juce::AudioPluginInstance& instance, int block)
{
    const int length = static_cast<int>(rate * 0.5) / renderBlock * renderBlock;
    juce::AudioBuffer<float> silence(2, (length + block - 1) / block * block);
    silence.clear();
    playInBlocks(instance, silence, block);
}

// A fresh instance of the plug-in found, prepared for `prepared` frames at
// the rate, past its warm-up in blocks of `block` (a plug-in may rebuild
// itself when the calls' size changes); null with a message when it cannot
// start.
inline std::unique_ptr<juce::AudioPluginInstance> startInstance(juce::AudioPluginFormat& format,
                                                                const juce::PluginDescription& found, int prepared,
                                                                int block)
{
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance =
        format.createInstanceFromDescription(found, rate, prepared, error);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "%s: %s\n", found.name.toRawUTF8(), error.toRawUTF8());
        return nullptr;
    }
    instance->prepareToPlay(rate, prepared);
    warmUp(*instance, std::min(block, prepared));
    return instance;
}

// Made once JUCE has started; removes the home folder when it goes.
class ProgramHost
{
public:
    explicit ProgramHost(std::string homeFolder)
        : home(std::move(homeFolder)), banks(banksBelow(home))
    {
        banks.createDirectory();
    }

    ~ProgramHost() { juce::File(juce::String::fromUTF8(home.c_str())).deleteRecursively(); }

    bool open(const char* bundlePath, const char* bankPath)
    {
        const juce::File bankFile(juce::File::getCurrentWorkingDirectory().getChildFile(bankPath));
        const juce::String bankText = bankFile.loadFileAsString();
        if (!Vantor::JSON::parse(Vantor::String(bankText.toRawUTF8()), bank).success || !bank.isObject())
        {
            std::fprintf(stderr, "cannot read the bank %s\n", bankPath);
            return false;
        }
        // A copy: selecting a program changes the bank's "Default Program".
        programs = bank.getMember("Programs");
        format = formatNamed(juce::String(bundlePath).trimCharactersAtEnd("/").endsWith(".lv2") ? "LV2" : "VST3");
        if (format == nullptr)
        {
            std::fprintf(stderr, "no hosting of %s in this build\n", bundlePath);
            return false;
        }
        return findPlugin(*format, bundlePath, found);
    }

    int numPrograms() const { return programs.getSize(); }

    std::string programName(int p) const
    {
        const Vantor::String& name = programs.getElement(p).getMember("Name").getString();
        return std::string(name.getBytes(), static_cast<size_t>(name.byteLength()));
    }

    // The program's stored value of a parameter, or `otherwise`.
    double programValue(int p, const char* parameter, double otherwise) const
    {
        const Vantor::Variant& parameters = programs.getElement(p).getMember("Parameters");
        for (int i = 0; i < parameters.getSize(); ++i)
        {
            const Vantor::Variant& v = parameters.getElement(i).getMember(parameter);
            if (v.isDouble())
                return v.getDouble();
            if (v.isInt())
                return v.getInt();
        }
        return otherwise;
    }

    // The index of the program named `name`, or -1.
    int programNamed(const std::string& name) const
    {
        for (int p = 0; p < numPrograms(); ++p)
            if (programName(p) == name)
                return p;
        return -1;
    }

    // A fresh instance started on program p, prepared for `prepared` frames,
    // past its warm-up in blocks of `block`.
    std::unique_ptr<juce::AudioPluginInstance> start(int p, int prepared = renderBlock, int block = renderBlock)
    {
        bank.setMember("Default Program", Vantor::Variant(static_cast<std::int32_t>(p)));
        const Vantor::String text = Vantor::JSON::toString(bank);
        banks.getChildFile("KELM AUDIO.bank").replaceWithData(text.getBytes(), static_cast<size_t>(text.byteLength()));
        std::unique_ptr<juce::AudioPluginInstance> instance = startInstance(*format, found, prepared, block);
        if (instance == nullptr)
            std::fprintf(stderr, "%s: cannot start it\n", programName(p).c_str());
        return instance;
    }

    // x (mono) through the instance on both inputs, in blocks; the two
    // output channels.
    static std::vector<std::vector<double>> play(juce::AudioPluginInstance& instance, const std::vector<float>& x)
    {
        const int length = static_cast<int>(x.size());
        juce::AudioBuffer<float> audio(2, length);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom(c, 0, x.data(), length);
        playInBlocks(instance, audio, renderBlock);
        std::vector<std::vector<double>> out(2, std::vector<double>(x.size()));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                out[static_cast<size_t>(c)][static_cast<size_t>(i)] = audio.getSample(c, i);
        return out;
    }

private:
    std::string home;
    juce::File banks;
    Vantor::Variant bank;
    Vantor::Variant programs;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription found;
};

} // namespace program_host
