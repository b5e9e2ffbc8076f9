#pragma once

// Hosts the built plug-in as a host does, for the tools that play the factory
// bank through it: each program in a fresh instance of Quarnet.vst3 loaded
// through JUCE's VST3 hosting, in a home folder of the tool's own whose Banks
// folder holds the bank with that program as its current one.

#include "core/JSON.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace program_host
{

constexpr double rate = 48000.0;
constexpr int renderBlock = 256;

// Points HOME at a fresh temporary folder, so that the plug-in reads its
// Banks folder below it and not the user's; call before JUCE starts. Empty
// when no folder could be made.
inline std::string makeHome()
{
    std::string home = "/tmp/quarnet-render-XXXXXX";
    if (::mkdtemp(&home[0]) == nullptr)
        return std::string();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    return home;
}

// Made once JUCE has started; removes the home folder when it goes.
class ProgramHost
{
public:
    explicit ProgramHost(std::string homeFolder)
        : home(std::move(homeFolder)), banks(home + "/Documents/Kelm Audio/Quarnet/Banks")
    {
        banks.createDirectory();
    }

    ~ProgramHost() { juce::File(home).deleteRecursively(); }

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
        const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(bundlePath).getFullPathName();
        format.findAllTypesForFile(found, bundle);
        if (found.size() != 1)
        {
            std::fprintf(stderr, "no plug-in in %s\n", bundlePath);
            return false;
        }
        return true;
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

    // A fresh instance started on program p, prepared, past its warm-up.
    std::unique_ptr<juce::AudioPluginInstance> start(int p)
    {
        bank.setMember("Default Program", Vantor::Variant(static_cast<std::int32_t>(p)));
        const Vantor::String text = Vantor::JSON::toString(bank);
        banks.getChildFile("KELM AUDIO.bank").replaceWithData(text.getBytes(), static_cast<size_t>(text.byteLength()));
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance =
            format.createInstanceFromDescription(*found[0], rate, renderBlock, error);
        if (instance == nullptr)
        {
            std::fprintf(stderr, "%s: %s\n", programName(p).c_str(), error.toRawUTF8());
            return nullptr;
        }
        instance->prepareToPlay(rate, renderBlock);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> piece(2, renderBlock);
        for (int i = 0; i < static_cast<int>(rate * 0.5) / renderBlock; ++i)
        {
            piece.clear();
            instance->processBlock(piece, midi);
        }
        return instance;
    }

    // x (mono) through the instance on both inputs, in blocks; the two
    // output channels.
    static std::vector<std::vector<double>> play(juce::AudioPluginInstance& instance, const std::vector<float>& x)
    {
        const int length = static_cast<int>(x.size());
        std::vector<std::vector<double>> out(2, std::vector<double>(x.size()));
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> piece(2, renderBlock);
        for (int pos = 0; pos < length; pos += renderBlock)
        {
            const int n = std::min(renderBlock, length - pos);
            juce::AudioBuffer<float> view(piece.getArrayOfWritePointers(), 2, 0, n);
            view.copyFrom(0, 0, x.data() + pos, n);
            view.copyFrom(1, 0, x.data() + pos, n);
            instance.processBlock(view, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out[static_cast<size_t>(c)][static_cast<size_t>(pos + i)] = view.getSample(c, i);
        }
        return out;
    }

private:
    std::string home;
    juce::File banks;
    Vantor::Variant bank;
    Vantor::Variant programs;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
};

} // namespace program_host
