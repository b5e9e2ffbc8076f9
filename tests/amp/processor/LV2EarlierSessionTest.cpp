// Sessions saved by an earlier version of Quarnet.lv2, which saved no
// version in its state and applied no port the host left at its declared
// default: they play what that version played of them. The session in
// tests/data/lv2-sessions/saved-by-9166617/ was saved through lilv by the
// build of commit 9166617 (tools/lv2_sessions/), from a new instance on the
// factory bank whose preamp gain and bass the host had set: its other ports
// sit at that version's defaults (0.5 and the like) while its state holds
// the program the instance started on. played-by-9166617.f32 is what that
// build played when the session was reopened. This version plays the same,
// reopening the session, and reopening it again after saving it, with no UI
// open (the host's ports then still hold the earlier defaults) or with the
// UI open (which brings them to the state's values).

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "support/EarlierSessionRender.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace lv2_earlier_session_test
{

using namespace processor_test;
using namespace lv2_test;

namespace
{

using earlier_session::renderBlock;

std::string sessionFolder()
{
    const char* data = std::getenv("QUARNET_TEST_DATA");
    return std::string(data != nullptr ? data : "tests/data") + "/lv2-sessions/saved-by-9166617";
}

std::vector<float> playedByTheEarlierVersion()
{
    std::ifstream file(sessionFolder() + "/../played-by-9166617.f32", std::ios::binary);
    std::vector<float> samples(static_cast<size_t>(earlier_session::renderedSamples - earlier_session::mutedSamples));
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    if (!file)
        samples.clear();
    return samples;
}

// What the instance plays of the rendered input, after its leading silence.
std::vector<float> play(Instance& instance)
{
    const std::vector<float> input = earlier_session::renderedInput();
    std::vector<float> left;
    for (size_t at = 0; at < input.size(); at += renderBlock)
    {
        instance.run(input.data() + at, input.data() + at, renderBlock);
        left.insert(left.end(), instance.lastAudio(2).begin(), instance.lastAudio(2).begin() + renderBlock);
    }
    left.erase(left.begin(), left.begin() + earlier_session::mutedSamples);
    return left;
}

// The largest difference relative to the earlier output's peak.
double largestDifference(const std::vector<float>& played, const std::vector<float>& earlier)
{
    double peak = 0.0, difference = 0.0;
    for (size_t i = 0; i < earlier.size(); ++i)
    {
        peak = std::max(peak, std::abs(double(earlier[i])));
        difference = std::max(difference, std::abs(double(played[i]) - double(earlier[i])));
    }
    return peak > 0.0 ? difference / peak : 1.0;
}

} // namespace

TEST(LV2EarlierSessions, PlayWhatTheirVersionPlayed)
{
    enum class Reopened
    {
        once,
        savedAgainWithNoUi,
        savedAgainWithTheUiOpen
    };
    const std::vector<float> earlier = playedByTheEarlierVersion();
    ASSERT_FALSE(earlier.empty()) << "no output of the earlier version beside " << sessionFolder();
    for (const Reopened reopened : {Reopened::once, Reopened::savedAgainWithNoUi, Reopened::savedAgainWithTheUiOpen})
    {
        SCOPED_TRACE(reopened == Reopened::once                 ? "reopened"
                     : reopened == Reopened::savedAgainWithNoUi ? "saved again with no UI, reopened"
                                                                : "saved again with the UI open, reopened");
        clearBanksFolder();
        installFactoryBank();
        LilvState* session = lilv_state_new_from_file(Bundle::get().world, sharedMap().feature(), nullptr,
                                                      (sessionFolder() + "/state.ttl").c_str());
        ASSERT_NE(session, nullptr) << "lilv cannot read " << sessionFolder();
        if (reopened != Reopened::once)
        {
            Instance first(renderBlock, renderBlock);
            ASSERT_TRUE(first);
            restoreState(session, first);
            lilv_state_free(session);
            std::unique_ptr<EditorUi> ui;
            if (reopened == Reopened::savedAgainWithTheUiOpen)
            {
                ui = std::make_unique<EditorUi>(first);
                ASSERT_TRUE(*ui);
                ui->tellPorts();
            }
            std::mt19937 generator(12);
            for (int i = 0; i < 4; ++i)
            {
                first.run(renderBlock, generator);
                if (ui != nullptr)
                    ui->idle();
            }
            session = saveState(first);
            ASSERT_NE(session, nullptr);
        }
        Instance reopenedInstance(renderBlock, renderBlock);
        ASSERT_TRUE(reopenedInstance);
        restoreState(session, reopenedInstance);
        lilv_state_free(session);
        const std::vector<float> played = play(reopenedInstance);
        ASSERT_EQ(played.size(), earlier.size());
        ASSERT_GT(energy(earlier.data(), static_cast<int>(earlier.size())), 0.0);
        // The earlier version muted 250 ms while its valves settled and its
        // chord met a chain still settling; this one settles before its first
        // sample, so the two differ by about 2e-3 of the peak (-53 dB) all
        // through the chord. A port that overrode the session's state would
        // differ by more than the peak itself.
        EXPECT_LT(largestDifference(played, earlier), 1.0e-2);
    }
    clearBanksFolder();
}

} // namespace lv2_earlier_session_test
