// The built plug-ins in real host processes that only process, no editor
// open: Quarnet.lv2 in lilv's lv2apply and Quarnet.vst3 in the render tool
// (JUCE's VST3 hosting). An instance that only processes never connects to an
// X server: with DISPLAY unset or empty, strace sees no connection to one
// (JUCE on its own would try ":0", another user's display); and with DISPLAY
// at the test's own X server, stopped halfway through the render, the render
// still completes (an instance on that display would have taken its host
// with it, as Xlib ends a process whose display goes away). And with the
// editor open in the render tool (JUCE's hosting of either format, an audio
// thread playing at the file's pace), the display stopped halfway: the render
// completes, the host closes the editor and opens it once more without a
// display, and ends as it should.

#include "support/PrivateDisplay.h"
#include "support/Waiting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr double rate = 48000.0;

struct Host
{
    const char* format;
    // The host's command line for an input and an output file.
    std::vector<std::string> (*command)(const std::string& in, const std::string& out);
    // The line the host writes on standard error when half the input has
    // been played; empty when its output file shows how far it is.
    const char* halfwayLine;
    // Seconds of input that keep the host busy long enough to stop the
    // display halfway (lv2apply runs the plug-in a sample at a time).
    double renderSeconds;
};

std::vector<std::string> renderToolCommand(const std::string& in, const std::string& out)
{
    return {QUARNET_RENDER_TOOL, "VST3", QUARNET_VST3_BUNDLE, in, out, "512", "512"};
}

std::vector<std::string> lv2applyCommand(const std::string& in, const std::string& out)
{
    return {"lv2apply", "-i", in, "-o", out, QUARNET_LV2_URI};
}

std::vector<std::string> renderToolWithEditorCommand(const char* format, const char* bundle, const std::string& in,
                                                     const std::string& out)
{
    return {QUARNET_RENDER_TOOL, "--editor", format, bundle, in, out, "512", "512"};
}

const std::vector<Host>& hosts()
{
    static const std::vector<Host> all{{"VST3", renderToolCommand, "played half of the input", 30.0},
                                       {"LV2", lv2applyCommand, "", 0.3}};
    return all;
}

// With the editor open the render tool plays at the input's pace: a few
// seconds keep the audio thread busy well after the display has gone.
const std::vector<Host>& hostsWithEditor()
{
    static const std::vector<Host> all{
        {"VST3", [](const std::string& in, const std::string& out)
         { return renderToolWithEditorCommand("VST3", QUARNET_VST3_BUNDLE, in, out); },
         "played half of the input", 4.0},
        {"LV2", [](const std::string& in, const std::string& out)
         { return renderToolWithEditorCommand("LV2", QUARNET_LV2_BUNDLE, in, out); },
         "played half of the input", 4.0}};
    return all;
}

std::string hostName(const testing::TestParamInfo<Host>& info)
{
    return info.param.format;
}

void PrintTo(const Host& host, std::ostream* out)
{
    *out << host.format;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

long fileSize(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A folder of the test's own with the input and the outputs. lv2apply finds
// the built bundle on the tests' LV2_PATH, which holds nothing else.
class HostProcessTest : public testing::TestWithParam<Host>
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("plugin-without-display");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        folder.deleteRecursively();
    }

    std::string path(const char* name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }

    // A stereo 16-bit WAV of the given length: a decaying 110 Hz tone, as a
    // string's note reaches the amplifier, struck again every second.
    void writeInput(double seconds)
    {
        frames = static_cast<int>(seconds * rate);
        juce::AudioBuffer<float> audio(2, frames);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double inNote = std::fmod(t, 1.0);
            const float v = static_cast<float>(0.5 * std::exp(-3.0 * inNote) * std::sin(2.0 * M_PI * 110.0 * t));
            audio.setSample(0, i, v);
            audio.setSample(1, i, v);
        }
        const juce::File file(path("in.wav"));
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, frames));
    }

    // Starts the host on in.wav with the environment's DISPLAY replaced by
    // `display` (unset for null), under strace when `straceLog` is given.
    void start(const char* display, const std::string& straceLog = {})
    {
        std::vector<std::string> args;
        if (!straceLog.empty())
            args = {"strace", "--seccomp-bpf", "-f", "-qq", "-e", "trace=execve,connect", "-o", straceLog};
        for (const std::string& a : GetParam().command(path("in.wav"), path("out.wav")))
            args.push_back(a);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0)
                env.emplace_back(*e);
        if (display != nullptr)
            env.push_back(std::string("DISPLAY=") + display);

        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0) << "cannot start " << argv[0];
    }

    // The host's exit status once it has ended (-1 for a signal).
    int finish()
    {
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
            pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool running()
    {
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    // The frames the output file holds; -1 when it cannot be read.
    long outputFrames() const
    {
        std::unique_ptr<juce::FileInputStream> stream = juce::File(path("out.wav")).createInputStream();
        if (stream == nullptr)
            return -1;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
        return reader != nullptr ? static_cast<long>(reader->lengthInSamples) : -1;
    }

    std::string hostOutput() const { return readFile(path("stdout.txt")) + readFile(path("stderr.txt")); }

    // Starts the host on the test's own X server and stops the server once
    // the host has played half the input: it says so, or its output file
    // holds half the frames (16-bit stereo after a 44-byte header).
    void renderWhileTheDisplayGoesAwayHalfway()
    {
        quarnet_test::PrivateDisplay display;
        ASSERT_TRUE(display.start());
        const std::string name = std::getenv("DISPLAY");
        writeInput(GetParam().renderSeconds);
        start(name.c_str());

        // lv2apply, a sample at a time, takes minutes for half the input
        // with every core busy.
        const std::string line = GetParam().halfwayLine;
        const long halfBytes = 44 + 2L * frames;
        ASSERT_TRUE(quarnet_test::waitUntil(
            [&]
            {
                if (!running())
                    return true;
                return line.empty() ? fileSize(path("out.wav")) >= halfBytes
                                    : readFile(path("stderr.txt")).find(line) != std::string::npos;
            },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, std::chrono::seconds(180)))
            << "the host never reached half the input: " << hostOutput();
        ASSERT_TRUE(running()) << "the render ended before the display went away: " << hostOutput();
        display.stop();
    }

    juce::File folder;
    pid_t pid = -1;
    int status = 0;
    int frames = 0;
};

// Connections to an X server as strace writes them: a local socket named
// after the display (abstract or in /tmp/.X11-unix) or TCP to 6000 + n.
std::string xConnections(const std::string& straceLog)
{
    std::istringstream lines(straceLog);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.find("X11-unix") != std::string::npos || line.find("sin_port=htons(60") != std::string::npos ||
            line.find("sin6_port=htons(60") != std::string::npos)
            found += line + "\n";
    return found;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, HostProcessTest, testing::ValuesIn(hosts()), hostName);

// The render tool with the plug-in's editor open.
class HostProcessWithEditorTest : public HostProcessTest
{
};

INSTANTIATE_TEST_SUITE_P(Formats, HostProcessWithEditorTest, testing::ValuesIn(hostsWithEditor()), hostName);

TEST_P(HostProcessTest, ProcessingWithoutDisplayConnectsToNoXServer)
{
    writeInput(0.25);
    // Unset, and set but empty.
    for (const char* display : {static_cast<const char*>(nullptr), ""})
    {
        SCOPED_TRACE(display == nullptr ? "DISPLAY unset" : "DISPLAY empty");
        const std::string log = path("strace.txt");
        start(display, log);
        EXPECT_EQ(finish(), 0) << hostOutput();
        EXPECT_EQ(outputFrames(), frames) << hostOutput();
        const std::string straceLog = readFile(log);
        // The host's own start is traced too: strace saw the process.
        ASSERT_NE(straceLog.find("execve("), std::string::npos) << "strace saw nothing:\n" << straceLog;
        EXPECT_EQ(xConnections(straceLog), "");
    }
}

TEST_P(HostProcessTest, RenderCompletesWhenTheDisplayGoesAwayHalfway)
{
    renderWhileTheDisplayGoesAwayHalfway();
    if (HasFatalFailure())
        return;

    EXPECT_EQ(finish(), 0) << hostOutput();
    EXPECT_EQ(outputFrames(), frames) << hostOutput();
}

TEST_P(HostProcessWithEditorTest, RenderCompletesWhenTheDisplayGoesAwayHalfway)
{
    renderWhileTheDisplayGoesAwayHalfway();
    if (HasFatalFailure())
        return;

    // The host plays on to the end, closes the editor, opens it again with no
    // display and closes it, and ends as it should: neither Xlib nor a crash
    // ends it.
    ASSERT_TRUE(quarnet_test::waitUntil([&] { return !running(); })) << "the host still runs: " << hostOutput();
    EXPECT_EQ(finish(), 0) << hostOutput();
    EXPECT_EQ(outputFrames(), frames) << hostOutput();
    // The plug-in's own connection broke, not only the host's.
    const std::string lost = "The connection to the X server is lost";
    const std::string output = hostOutput();
    EXPECT_NE(output.find(lost), output.rfind(lost)) << "the loss was not seen twice (host and plug-in): " << output;

    // The broken connection does not keep waking the message thread: a
    // waking loop takes a core's worth of the time the second half played.
    double cpu = -1.0, seconds = -1.0;
    const std::string::size_type at = output.find("message thread CPU while the second half played: ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "message thread CPU while the second half played: %lf s in %lf s",
                          &cpu, &seconds),
              2)
        << output;
    EXPECT_LT(cpu, 0.5 * seconds + 0.25) << output;
}
