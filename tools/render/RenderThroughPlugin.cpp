// Plays a WAV file through a built plug-in as a host does, in fixed blocks,
// to compare formats and hosts sample for sample:
//
//     quarnet_render_through_plugin [--after-silence] [--editor] [--idle] <VST3|LV2> <bundle> <in.wav>
//                                   <out.wav> <prepared block> <block> [<parameter name>=<value> ...]
//
// The plug-in is loaded through JUCE's hosting of that format, prepared at
// the file's sample rate for the prepared block size, given the settings
// (host parameters by name, normalised values), and fed the whole file from
// its first sample in blocks of the given size (the last one shorter); the
// output is written as 32-bit float WAV with the input's channel count. With
// --after-silence the plug-in first plays a second of silence in those
// blocks, as in a host that has been running (its warm-up over), and the
// output is the file's alone. With --editor the plug-in's editor is open in
// a window on the message thread while an audio thread plays the file at its
// sample rate's pace, as a host's audio device asks for blocks; once played,
// the editor is closed, opened once more and closed again, as a user does.
// With --idle the prepared plug-in first sits idle, as in a host's session
// that is not playing, until the tool's standard input ends: no audio, and
// with --editor its editor open, the message loop waiting for events; the
// tool says "idle" on standard error when it starts to. It
// runs in a home folder of its own (an empty Banks folder: the table
// defaults), so nothing of the user's is read (see ProgramHost.h).

#include "tools/render/ProgramHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// Plays the audio in place in blocks, each no sooner than an audio device
// running since `start` would ask for it; `played` counts the frames before.
void playInTime(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, int block, double rate,
                Clock::time_point start, long& played)
{
    for (int pos = 0; pos < audio.getNumSamples(); pos += block)
    {
        const int n = std::min(block, audio.getNumSamples() - pos);
        juce::AudioBuffer<float> piece(audio.getArrayOfWritePointers(), audio.getNumChannels(), pos, n);
        program_host::playInBlocks(instance, piece, block);
        played += n;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(static_cast<double>(played) / rate)));
    }
}

// The instance's editor in a window on the screen; null when it has none.
std::unique_ptr<juce::AudioProcessorEditor> openEditor(juce::AudioPluginInstance& instance)
{
    // A window request may meet a protocol error (on a server without a
    // window manager, say); Xlib's default handler would end the process, so
    // a host that shows plug-in windows keeps its own (JUCE sets one only in
    // a standalone application). One handler serves the whole process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible(true);
    }
    else
        std::fprintf(stderr, "the plug-in has no editor\n");
    return editor;
}

// Leaves the instance idle until standard input ends: this thread waits in a
// read, or, with the editor open, in the message loop while another thread
// waits in the read and then stops the loop. False when no editor opens.
bool idleUntilInputEnds(juce::AudioPluginInstance& instance, bool withEditor)
{
    const auto readToTheEnd = []
    {
        char bytes[64];
        while (::read(0, bytes, sizeof bytes) > 0)
        {
        }
    };
    if (!withEditor)
    {
        std::fprintf(stderr, "idle\n");
        readToTheEnd();
        return true;
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor = openEditor(instance);
    if (editor == nullptr)
        return false;
    std::thread reader(
        [&readToTheEnd]
        {
            readToTheEnd();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    std::fprintf(stderr, "idle\n");
    juce::MessageManager::getInstance()->runDispatchLoop();
    reader.join();
    return true;
}

// Shows the instance's editor in a window while `play` runs on an audio
// thread of its own, the message loop running meanwhile; `halfway` is set by
// `play` when half the input has been played. Says on standard error how
// much CPU time the message thread took while the second half played (a
// message loop that keeps waking takes a core's worth). Then closes the
// editor, opens it once more and closes it. False when no editor opens.
bool playWithEditorOpen(juce::AudioPluginInstance& instance, const std::function<void(std::atomic<bool>&)>& play)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor = openEditor(instance);
    if (editor == nullptr)
        return false;
    std::atomic<bool> halfway{false}, done{false};
    std::thread audioThread(
        [&]
        {
            play(halfway);
            done = true;
        });
    juce::MessageManager* messages = juce::MessageManager::getInstance();
    while (!halfway)
        messages->runDispatchLoopUntil(10);
    const double cpuAtHalf = program_host::threadSeconds();
    const Clock::time_point half = Clock::now();
    while (!done)
        messages->runDispatchLoopUntil(10);
    audioThread.join();
    std::fprintf(stderr, "message thread CPU while the second half played: %.3f s in %.3f s\n",
                 program_host::threadSeconds() - cpuAtHalf, std::chrono::duration<double>(Clock::now() - half).count());
    editor.reset();
    openEditor(instance).reset();
    return true;
}

// The settings by host parameter name; false when one names no parameter.
bool applySettings(juce::AudioPluginInstance& instance, int count, char** settings)
{
    bool allFound = true;
    for (int a = 0; a < count; ++a)
    {
        const juce::String setting = settings[a];
        const juce::String name = setting.upToLastOccurrenceOf("=", false, false);
        bool set = false;
        for (auto* parameter : instance.getParameters())
            if (parameter->getName(1024) == name)
            {
                parameter->setValueNotifyingHost(setting.fromLastOccurrenceOf("=", false, false).getFloatValue());
                set = true;
            }
        if (!set)
            std::fprintf(stderr, "no parameter %s\n", name.toRawUTF8());
        allFound = allFound && set;
    }
    return allFound;
}

int render(char** argv, bool afterSilence, bool withEditor, bool idleFirst, int settingsCount, char** settings)
{
    const std::unique_ptr<juce::AudioPluginFormat> format = program_host::formatNamed(argv[1]);
    juce::PluginDescription found;
    if (format == nullptr || !program_host::findPlugin(*format, argv[2], found))
        return 1;
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileInputStream> input = cwd.getChildFile(argv[3]).createInputStream();
    std::unique_ptr<juce::AudioFormatReader> reader(input != nullptr ? wav.createReaderFor(input.release(), true)
                                                                     : nullptr);
    const int prepared = std::atoi(argv[5]);
    const int block = std::atoi(argv[6]);
    if (reader == nullptr || prepared < 1 || block < 1 || block > prepared)
    {
        std::fprintf(stderr, "cannot read the input or use the block sizes\n");
        return 1;
    }
    const double rate = reader->sampleRate;
    const int channels = static_cast<int>(reader->numChannels);
    const int length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> audio(channels, length);
    reader->read(&audio, 0, length, 0, true, true);

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance =
        format->createInstanceFromDescription(found, rate, prepared, error);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    instance->prepareToPlay(rate, prepared);
    const bool settingsFound = applySettings(*instance, settingsCount, settings);
    if (idleFirst && !idleUntilInputEnds(*instance, withEditor))
        return 1;
    if (afterSilence)
    {
        juce::AudioBuffer<float> silence(channels, static_cast<int>(rate));
        silence.clear();
        program_host::playInBlocks(*instance, silence, block);
    }
    // In two pieces split at a block's edge, the blocks as in one go; the
    // line between them tells a watching test how far the render is.
    const int half = length / 2 / block * block;
    juce::AudioBuffer<float> firstHalf(audio.getArrayOfWritePointers(), channels, 0, half);
    juce::AudioBuffer<float> secondHalf(audio.getArrayOfWritePointers(), channels, half, length - half);
    if (withEditor)
    {
        const bool opened = playWithEditorOpen(*instance,
                                               [&](std::atomic<bool>& halfway)
                                               {
                                                   const Clock::time_point start = Clock::now();
                                                   long played = 0;
                                                   playInTime(*instance, firstHalf, block, rate, start, played);
                                                   std::fprintf(stderr, "played half of the input\n");
                                                   halfway = true;
                                                   playInTime(*instance, secondHalf, block, rate, start, played);
                                               });
        if (!opened)
            return 1;
    }
    else
    {
        program_host::playInBlocks(*instance, firstHalf, block);
        std::fprintf(stderr, "played half of the input\n");
        program_host::playInBlocks(*instance, secondHalf, block);
    }

    const juce::File out = cwd.getChildFile(argv[4]);
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = out.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels), 32, {}, 0));
    if (writer == nullptr)
        return 1;
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, length) && settingsFound ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const auto option = [&argc, &argv](const char* name)
    {
        const bool given = argc > 1 && std::string(argv[1]) == name;
        if (given)
        {
            --argc;
            ++argv;
        }
        return given;
    };
    const bool afterSilence = option("--after-silence");
    const bool withEditor = option("--editor");
    const bool idleFirst = option("--idle");
    if (argc < 7)
    {
        std::fprintf(stderr,
                     "usage: %s [--after-silence] [--editor] [--idle] <VST3|LV2> <bundle> <in.wav> <out.wav> <prepared block> "
                     "<block> [<name>=<value> ...]\n",
                     argv[0]);
        return 2;
    }
    const std::string home = program_host::makeHome();
    if (home.empty())
        return 1;
    int status = 1;
    {
        const juce::ScopedJuceInitialiser_GUI juceStarted;
        status = render(argv, afterSilence, withEditor, idleFirst, argc - 7, argv + 7);
    }
    juce::File(home).deleteRecursively();
    return status;
}
