// An idle instance costs its host nothing: a host process holds one
// prepared instance that plays no audio and shows no editor, and the test
// counts from outside how often the process's threads are woken: the
// voluntary context switches of every thread (one each time a thread sleeps
// again after a wake-up; a thread the scheduler preempts on a busy machine
// switches involuntarily, which is the machine's doing), as
// /proc/<pid>/task/*/status shows them, over a few seconds. The hosts: the render tool with the VST3 (JUCE's VST3
// hosting) and a lilv host with the LV2. A plug-in message thread that looked
// at its queue every millisecond woke them nearly a thousand times a second.
//
// With the editor open on a private X server and nothing changing (the mouse
// pointer away from the window), the host is woken once per refresh of the
// editor: JUCE's timer thread, a window's 100 Hz refresh timer and the
// hosting's 60 Hz parameter timer woke it over two thousand times a second.

#include "editor/RoVaAudioApplicationEditor.h"
#include "support/HostProcess.h"
#include "support/PrivateDisplay.h"
#include "support/Waiting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// The most wake-ups a second an idle host process may show.
constexpr double allowedPerSecond = 5.0;
// With the editor open and nothing changing: one a refresh of the editor,
// and what an idle instance may.
constexpr double allowedWithEditorPerSecond =
    1000.0 / RoVaAudioApplicationEditor::refreshIntervalMilliseconds + allowedPerSecond;

struct IdleCase
{
    const char* name;
    // The host's command line; `in` and `out` are files for the render
    // tool, which plays the input once its idle time is over.
    std::vector<std::string> (*command)(const std::string& in, const std::string& out);
    // Whether the host shows the plug-in's editor (on a private display).
    bool editor;
    // Whether the mouse pointer rests over the editor's window rather than
    // away from it (a user looking at the editor, hand off the mouse).
    bool pointerOverEditor = false;
};

const std::vector<IdleCase>& idleCases()
{
    static const std::vector<IdleCase> all{
        {"VST3",
         [](const std::string& in, const std::string& out) -> std::vector<std::string>
         { return {QUARNET_RENDER_TOOL, "--idle", "VST3", QUARNET_VST3_BUNDLE, in, out, "512", "512"}; },
         false},
        {"LV2", [](const std::string&, const std::string&) -> std::vector<std::string>
         { return {QUARNET_LILV_IDLE_HOST, QUARNET_LV2_URI}; },
         false},
        {"VST3WithEditor",
         [](const std::string& in, const std::string& out) -> std::vector<std::string>
         { return {QUARNET_RENDER_TOOL, "--editor", "--idle", "VST3", QUARNET_VST3_BUNDLE, in, out, "512", "512"}; },
         true},
        {"VST3WithEditorUnderPointer",
         [](const std::string& in, const std::string& out) -> std::vector<std::string>
         { return {QUARNET_RENDER_TOOL, "--editor", "--idle", "VST3", QUARNET_VST3_BUNDLE, in, out, "512", "512"}; },
         true, true}};
    return all;
}

void PrintTo(const IdleCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Voluntary context switches of each thread of the process, by thread id;
// empty once the process has gone.
std::map<long, long> contextSwitches(pid_t pid)
{
    std::map<long, long> switches;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return switches;
    while (const dirent* entry = ::readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::istringstream status(readFile(tasks + "/" + entry->d_name + "/status"));
        std::string line;
        long count = 0;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                count += std::atol(line.substr(line.find(':') + 1).c_str());
        switches[std::atol(entry->d_name)] = count;
    }
    ::closedir(folder);
    return switches;
}

// The wake-ups between two counts: of the threads in both, what they added;
// of a thread started meanwhile, all of its.
long wakeUpsBetween(const std::map<long, long>& before, const std::map<long, long>& after)
{
    long total = 0;
    for (const auto& [thread, count] : after)
    {
        const auto earlier = before.find(thread);
        total += earlier != before.end() ? count - earlier->second : count;
    }
    return total;
}

class IdleHostTest : public testing::TestWithParam<IdleCase>
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("idle-host");
        ASSERT_TRUE(folder.createDirectory());
        writeInput();
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::string path(const char* name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }

    // A tenth of a second of a quiet tone: the render after the idle time.
    void writeInput()
    {
        const int frames = 4800;
        juce::AudioBuffer<float> audio(2, frames);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample(c, i, 0.1f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * i / 48000.0)));
        std::unique_ptr<juce::OutputStream> stream = juce::File(path("in.wav")).createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, frames));
    }

    std::string hostOutput() const { return readFile(path("output.txt")); }

    juce::File folder;
    // Waits for its standard input to end once idle.
    quarnet_test::HostProcess host;
};

// Moves the pointer over the screen in steps until a window is under it,
// then to that window's middle, where it stays. False when no window shows.
bool restPointerOverAWindow()
{
    const int step = 40;
    for (int y = step / 2; y < 1080; y += step)
        for (int x = step / 2; x < 1920; x += step)
        {
            if (!quarnet_test::PrivateDisplay::movePointerTo(x, y))
                return false;
            const quarnet_test::PrivateDisplay::UnderPointer under = quarnet_test::PrivateDisplay::underPointer();
            if (under.topLevel != 0)
                return quarnet_test::PrivateDisplay::movePointerTo(x - under.x + under.topLevelWidth / 2,
                                                                   y - under.y + under.topLevelHeight / 2);
        }
    return false;
}

std::string caseName(const testing::TestParamInfo<IdleCase>& info)
{
    return info.param.name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Hosts, IdleHostTest, testing::ValuesIn(idleCases()), caseName);

TEST_P(IdleHostTest, AnIdleInstanceWakesItsHostNoMoreThanItsEditorRefreshes)
{
    const IdleCase& idle = GetParam();
    const double allowed = idle.editor ? allowedWithEditorPerSecond : allowedPerSecond;
    quarnet_test::PrivateDisplay display;
    std::vector<std::string> environment{"DISPLAY="};
    if (idle.editor)
    {
        ASSERT_TRUE(display.start());
        environment = {std::string("DISPLAY=") + std::getenv("DISPLAY")};
        // The pointer in the screen's far corner, away from the window: the
        // user is not using it.
        ASSERT_TRUE(quarnet_test::PrivateDisplay::movePointerTo(32767, 32767));
    }
    ASSERT_TRUE(host.start(idle.command(path("in.wav"), path("out.wav")), path("output.txt"), environment));
    ASSERT_TRUE(quarnet_test::waitUntil([&] { return !host.running() || hostOutput().find("idle\n") != std::string::npos; }))
        << hostOutput();
    ASSERT_TRUE(host.running()) << "the host ended before it went idle: " << hostOutput();
    if (idle.pointerOverEditor)
    {
        ASSERT_TRUE(restPointerOverAWindow()) << "no window of the host's shows";
    }

    // Over windows of a few seconds, until one is quiet (the host's own
    // start may still be ending in the first): a thread that polls keeps
    // every window busy.
    const std::chrono::seconds window{3};
    double lastRate = -1.0;
    const bool quiet = quarnet_test::waitUntil(
        [&]
        {
            const std::map<long, long> before = contextSwitches(host.id());
            const Clock::time_point from = Clock::now();
            std::this_thread::sleep_until(from + window);
            const std::map<long, long> after = contextSwitches(host.id());
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            lastRate = static_cast<double>(wakeUpsBetween(before, after)) / seconds;
            return !host.running() || lastRate <= allowed;
        },
        [] {}, std::chrono::seconds(30));
    ASSERT_TRUE(host.running()) << "the host ended while idle: " << hostOutput();
    EXPECT_TRUE(quiet) << "the host was woken " << lastRate << " times a second in the last window (at most "
                       << allowed << " expected)";

    // Its input ended, the host leaves the idle state (the render tool then
    // renders) and ends.
    host.closeInput();
    ASSERT_TRUE(quarnet_test::waitUntil([&] { return !host.running(); })) << "the host still runs: " << hostOutput();
    EXPECT_EQ(host.exitStatus(), 0) << hostOutput();
}

// Loading an instance leaves its host process with the threads it had: an
// instance that only processes starts no thread of the plug-in's (its
// message thread waits for a first message). A thread left running after
// instantiate would also keep a host's forked check waiting for ever.
TEST(InstanceThreads, MakingAnLV2InstanceStartsNoThreadInItsHost)
{
    const juce::File output = juce::File::createTempFile("instance-threads");
    quarnet_test::HostProcess host;
    ASSERT_TRUE(host.start({QUARNET_LILV_IDLE_HOST, QUARNET_LV2_URI}, output.getFullPathName().toStdString(),
                           {"DISPLAY="}));
    std::string text;
    ASSERT_TRUE(quarnet_test::waitUntil(
        [&]
        {
            text = readFile(output.getFullPathName().toStdString());
            return !host.running() || text.find("idle\n") != std::string::npos;
        }))
        << text;
    int before = -1, with = -1;
    const std::string::size_type at = text.find("threads: ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "threads: %d before, %d with the instance", &before, &with), 2) << text;
    EXPECT_EQ(with, before) << text;
    host.closeInput();
    ASSERT_TRUE(quarnet_test::waitUntil([&] { return !host.running(); })) << text;
    EXPECT_EQ(host.exitStatus(), 0) << text;
    output.deleteFile();
}
