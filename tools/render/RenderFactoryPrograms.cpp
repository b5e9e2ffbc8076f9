// Plays the factory bank through the built plug-in, as a host does: for each
// program a fresh instance of Quarnet.vst3 is loaded through JUCE's VST3
// hosting, in a home folder of its own whose Banks folder holds the bank with
// that program as its current one, and fed a plucked low E, a strummed chord
// and a palm-muted riff (each at -12 dBFS peak, 48 kHz). It writes one stereo
// WAV per program (and the dry signal) and prints each program's peak with
// the "Output Level" that would put it at -12 dBFS. Exit status 1 when a
// program's peak is not finite or outside -24..-3 dBFS.
//
//     quarnet_render_programs <Quarnet.vst3> <bank file> <output folder>

#include "core/JSON.h"
#include "tests/support/PluckedString.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int renderBlock = 256;

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(buffer.getNumChannels()), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

std::string fileNameFor(const std::string& programName)
{
    std::string name;
    for (char c : programName)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? static_cast<char>(std::tolower(c)) : '-';
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <Quarnet.vst3> <bank file> <output folder>\n", argv[0]);
        return 2;
    }
    const juce::File bankFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));
    const juce::String bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]).getFullPathName());
    // The plug-in reads its Banks folder below this home, not the user's.
    std::string home = "/tmp/quarnet-render-XXXXXX";
    if (::mkdtemp(&home[0]) == nullptr)
        return 1;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    const juce::File banks(home + "/Documents/Kelm Audio/Quarnet/Banks");
    banks.createDirectory();
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    folder.createDirectory();

    Vantor::Variant bank;
    const juce::String bankText = bankFile.loadFileAsString();
    if (!Vantor::JSON::parse(Vantor::String(bankText.toRawUTF8()), bank).success || !bank.isObject())
    {
        std::fprintf(stderr, "cannot read the bank %s\n", argv[2]);
        return 1;
    }
    // A copy: the loop changes the bank's "Default Program".
    const Vantor::Variant programs = bank.getMember("Programs");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle);
    if (found.size() != 1)
    {
        std::fprintf(stderr, "no plug-in in %s\n", argv[1]);
        return 1;
    }

    const std::vector<float> signal = quarnet_test::guitarTestPhrase(rate);
    const int length = static_cast<int>(signal.size());
    juce::AudioBuffer<float> dry(1, length);
    dry.copyFrom(0, 0, signal.data(), length);
    writeWav(folder.getChildFile("dry.wav"), dry);

    int failures = 0;
    for (int p = 0; p < programs.getSize(); ++p)
    {
        const Vantor::Variant& program = programs.getElement(p);
        const Vantor::String& name = program.getMember("Name").getString();
        const std::string programName(name.getBytes(), static_cast<size_t>(name.byteLength()));

        // The bank with this program current, as a user would start on it.
        bank.setMember("Default Program", Vantor::Variant(static_cast<std::int32_t>(p)));
        const Vantor::String bankText = Vantor::JSON::toString(bank);
        banks.getChildFile("KELM AUDIO.bank")
            .replaceWithData(bankText.getBytes(), static_cast<size_t>(bankText.byteLength()));

        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance =
            format.createInstanceFromDescription(*found[0], rate, renderBlock, error);
        if (instance == nullptr)
        {
            std::fprintf(stderr, "%s: %s\n", programName.c_str(), error.toRawUTF8());
            return 1;
        }
        instance->prepareToPlay(rate, renderBlock);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> piece(2, renderBlock);
        // Past the warm-up.
        for (int i = 0; i < static_cast<int>(rate * 0.5) / renderBlock; ++i)
        {
            piece.clear();
            instance->processBlock(piece, midi);
        }
        juce::AudioBuffer<float> wet(2, length);
        float peak = 0.0f;
        bool finite = true;
        for (int pos = 0; pos < length; pos += renderBlock)
        {
            const int n = std::min(renderBlock, length - pos);
            juce::AudioBuffer<float> view(wet.getArrayOfWritePointers(), 2, pos, n);
            view.copyFrom(0, 0, signal.data() + pos, n);
            view.copyFrom(1, 0, signal.data() + pos, n);
            instance->processBlock(view, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float v = view.getSample(c, i);
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::fabs(v));
                }
        }
        instance->releaseResources();

        const double peakDb = 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-12));
        // The level knob spans -24..+24 dB, 0 dB at 0.5.
        double level = 0.5;
        const Vantor::Variant& parameters = program.getMember("Parameters");
        for (int i = 0; i < parameters.getSize(); ++i)
        {
            const Vantor::Variant& v = parameters.getElement(i).getMember("Output Level");
            if (v.isDouble())
                level = v.getDouble();
        }
        const double suggested = level + (-12.0 - peakDb) / 48.0;
        const bool inWindow = finite && peakDb >= -24.0 && peakDb <= -3.0;
        failures += inWindow ? 0 : 1;
        std::printf("%-22s peak %6.1f dBFS%s  (Output Level %.2f; %.2f would give -12 dBFS)\n", programName.c_str(),
                    peakDb, finite ? (inWindow ? "" : "  OUTSIDE -24..-3") : "  NOT FINITE", level, suggested);
        writeWav(folder.getChildFile(fileNameFor(programName) + ".wav"), wet);
    }
    juce::File(home).deleteRecursively();
    return failures == 0 ? 0 : 1;
}
