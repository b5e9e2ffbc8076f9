// Plays a WAV file through a built plug-in as a host does, in fixed blocks,
// to compare formats and hosts sample for sample:
//
//     quarnet_render_through_plugin <VST3|LV2> <bundle or LV2 URI> <in.wav> <out.wav>
//                                   <prepared block> <block> [<parameter name>=<value> ...]
//
// The plug-in is loaded through JUCE's hosting of that format, prepared at
// the file's sample rate for the prepared block size, given the settings
// (host parameters by name, normalised values), and fed the whole file from
// its first sample in blocks of the given size (the last one shorter); the
// output is written as 32-bit float WAV with the input's channel count. It
// runs in a home folder of its own (an empty Banks folder: the table
// defaults), so nothing of the user's is read.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 7)
    {
        std::fprintf(stderr, "usage: %s <VST3|LV2> <bundle or URI> <in.wav> <out.wav> <prepared block> <block> "
                             "[<name>=<value> ...]\n",
                     argv[0]);
        return 2;
    }
    std::string home = "/tmp/quarnet-render-XXXXXX";
    if (::mkdtemp(&home[0]) == nullptr)
        return 1;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    int status = 1;
    {
        const juce::ScopedJuceInitialiser_GUI juceStarted;
        const juce::String formatName = argv[1];
        const juce::File cwd = juce::File::getCurrentWorkingDirectory();
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::String identifier = argv[2];
        if (formatName == "VST3")
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            identifier = cwd.getChildFile(identifier).getFullPathName();
        }
        else
            format = std::make_unique<juce::LV2PluginFormat>();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(cwd.getChildFile(argv[3]).createInputStream().release(), true));
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, identifier);
        const int prepared = std::atoi(argv[5]);
        const int block = std::atoi(argv[6]);
        if (reader == nullptr || found.size() != 1 || prepared < 1 || block < 1 || block > prepared)
            std::fprintf(stderr, "cannot read the input, find the plug-in or use the block sizes\n");
        else
        {
            const double rate = reader->sampleRate;
            const int channels = static_cast<int>(reader->numChannels);
            const int length = static_cast<int>(reader->lengthInSamples);
            juce::AudioBuffer<float> audio(channels, length);
            reader->read(&audio, 0, length, 0, true, true);
            juce::String error;
            std::unique_ptr<juce::AudioPluginInstance> instance =
                format->createInstanceFromDescription(*found[0], rate, prepared, error);
            if (instance == nullptr)
                std::fprintf(stderr, "%s\n", error.toRawUTF8());
            else
            {
                instance->prepareToPlay(rate, prepared);
                bool settingsFound = true;
                for (int a = 7; a < argc; ++a)
                {
                    const juce::String setting = argv[a];
                    const juce::String name = setting.upToLastOccurrenceOf("=", false, false);
                    bool set = false;
                    for (auto* parameter : instance->getParameters())
                        if (parameter->getName(1024) == name)
                        {
                            parameter->setValueNotifyingHost(setting.fromLastOccurrenceOf("=", false, false).getFloatValue());
                            set = true;
                        }
                    settingsFound = settingsFound && set;
                    if (!set)
                        std::fprintf(stderr, "no parameter %s\n", name.toRawUTF8());
                }
                juce::MidiBuffer midi;
                juce::AudioBuffer<float> piece(std::max(channels, 2), block);
                for (int pos = 0; pos < length; pos += block)
                {
                    const int n = std::min(block, length - pos);
                    juce::AudioBuffer<float> view(piece.getArrayOfWritePointers(), piece.getNumChannels(), 0, n);
                    view.clear();
                    for (int c = 0; c < channels; ++c)
                        view.copyFrom(c, 0, audio, c, pos, n);
                    instance->processBlock(view, midi);
                    for (int c = 0; c < channels; ++c)
                        audio.copyFrom(c, pos, view, c, 0, n);
                }
                const juce::File out = cwd.getChildFile(argv[4]);
                out.deleteFile();
                std::unique_ptr<juce::OutputStream> stream = out.createOutputStream();
                std::unique_ptr<juce::AudioFormatWriter> writer(
                    wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels), 32, {}, 0));
                if (writer != nullptr)
                {
                    stream.release();
                    if (writer->writeFromAudioSampleBuffer(audio, 0, length) && settingsFound)
                        status = 0;
                }
            }
        }
    }
    juce::File(home).deleteRecursively();
    return status;
}
