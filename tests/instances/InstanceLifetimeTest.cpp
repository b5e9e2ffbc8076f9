// A plug-in's instances as JUCE's wrappers hold them (JUCE's count of its
// users, the shared plug-in message thread) made and ended on several host
// threads at once, while other threads post messages and the message thread
// runs them and the timers they start. Built under ThreadSanitizer and
// AddressSanitizer, where a race or a use of freed memory ends the test: the
// last instance's teardown freed the message thread while a thread posting a
// message was about to start it, JUCE counted its users unguarded, the last
// timer, ending inside its own callback, freed the timers' shared state under
// the message thread still using it, and (JUCE 8 frees a shared resource
// outside its lock) the next instance's message thread started while the
// last one's still ran.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The wrappers' message thread: JUCE 8 moved it into its detail folder and
// namespace.
#if JUCE_MAJOR_VERSION >= 8
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
using PluginMessageThread = juce::detail::MessageThread;
#else
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
using PluginMessageThread = juce::MessageThread;
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

// What each wrapper's instance holds, in its order.
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
};

std::atomic<int> messagesRun{0};
std::atomic<int> timersRun{0};

// A message that starts a timer of its own on the message thread.
void postWork()
{
    juce::MessageManager::callAsync(
        []
        {
            ++messagesRun;
            juce::Timer::callAfterDelay(1, [] { ++timersRun; });
        });
}

// Waits, up to 30 s, until a message posted after `before` messages had run
// has run too.
void waitForMessagesRunAfter(int before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (messagesRun.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(InstanceLifetime, InstancesMadeAndEndedOnSeveralThreadsWhileTheMessageThreadRuns)
{
    constexpr int threads = 4;
    constexpr int rounds = 150;
    std::atomic<bool> stop{false};
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t)
        hosts.emplace_back(
            [t]
            {
                std::mt19937 random(static_cast<unsigned>(t));
                for (int r = 0; r < rounds; ++r)
                {
                    auto instance = std::make_unique<Instance>();
                    postWork();
                    // Sometimes long enough for the message thread to start
                    // and run what was posted, sometimes not at all.
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                    postWork();
                    instance.reset();
                }
            });
    // A host thread that posts while holding JUCE but not the message thread,
    // as instances do while they are made and ended.
    std::thread poster(
        [&]
        {
            while (!stop.load())
            {
                {
                    juce::ScopedJuceInitialiser_GUI juce;
                    juce::MessageManager::callAsync([] { ++messagesRun; });
                }
                // Slower than the hosts: what it posts while no message
                // thread runs waits in the queue for the next one.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (std::thread& h : hosts)
        h.join();
    stop = true;
    poster.join();

    // The message thread ran: a while with an instance, until what is posted
    // has run.
    Instance last;
    const int before = messagesRun.load();
    postWork();
    waitForMessagesRunAfter(before);
    EXPECT_GT(messagesRun.load(), before);
    EXPECT_TRUE(last.messageThread->isRunning());
}

// A host that makes and ends one instance at a time (scanning, or making and
// dropping one to ask it something), each the last one, before it posts
// anything: each instance's message thread is armed and not yet started,
// while other threads of the host, which hold JUCE, post all along. A post
// that finds the armed thread starts it, racing the teardown that frees it.
TEST(InstanceLifetime, TheLastInstanceEndsWhileOtherThreadsPostToItsArmedMessageThread)
{
    constexpr int posters = 3;
    constexpr int rounds = 2000;
    std::atomic<bool> stop{false};
    std::vector<std::thread> posting;
    for (int p = 0; p < posters; ++p)
        posting.emplace_back(
            [&]
            {
                juce::ScopedJuceInitialiser_GUI juce;
                while (!stop.load())
                {
                    juce::MessageManager::callAsync([] { ++messagesRun; });
                    // Short enough to find most armed threads, long enough
                    // that what waits for the next thread stays small.
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
            });
    std::thread scanner(
        [&]
        {
            for (int r = 0; r < rounds; ++r)
                Instance instance;
        });
    scanner.join();
    stop = true;
    for (std::thread& p : posting)
        p.join();

    // A new instance's message thread starts for what is posted and runs it.
    Instance last;
    const int before = messagesRun.load();
    juce::MessageManager::callAsync([] { ++messagesRun; });
    waitForMessagesRunAfter(before);
    EXPECT_GT(messagesRun.load(), before);
}
