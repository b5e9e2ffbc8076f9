#include "dsp/ConcurrentObject.h"
#include "dsp/DelayLine.h"
#include "dsp/ProcessorCrossfader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using Line = Vantor::DelayLine<float>;
using Crossfader = Vantor::ProcessorCrossfader<Vantor::DelayMixer<float>, float>;

namespace
{
std::vector<float> ramp(int n, float start = 1.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = start + float(i);
    return v;
}

std::vector<float> run(Line& line, const std::vector<float>& x)
{
    std::vector<float> y(x.size());
    line.process(x.data(), y.data(), int(x.size()));
    return y;
}

void expectDelayed(const std::vector<float>& x, const std::vector<float>& y, int delay, const char* what)
{
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ(i >= size_t(delay) ? x[i - size_t(delay)] : 0.0f, y[i]) << what << " at " << i;
}
} // namespace

TEST(DelayLine, NewLineDelaysByItsMaximum)
{
    Line line(10, 44100.0f);
    EXPECT_EQ(20, line.getBufferSize());
    EXPECT_EQ(10, line.getDelay());
    const auto x = ramp(50);
    expectDelayed(x, run(line, x), 10, "mix 1");

    Line dry(10, 44100.0f);
    dry.setParameter(2, 0.0f);
    EXPECT_EQ(x, run(dry, x));
}

TEST(DelayLine, DelayInMillisecondsAndSamples)
{
    Line a(44100, 44100.0f);
    a.setParameter(0, 20.0f);
    EXPECT_EQ(882, a.getDelay());
    Line b(48000, 48000.0f);
    b.setParameter(0, 20.0f);
    EXPECT_EQ(960, b.getDelay());

    a.setSampleRate(48000.0f);
    EXPECT_EQ(960, a.getDelay());
    EXPECT_FLOAT_EQ(20.0f, a.getDelayInMilliseconds());

    Line c(100, 1000.0f);
    c.setParameter(1, 7.9f); // samples, truncated
    EXPECT_EQ(7, c.getDelay());
    EXPECT_FLOAT_EQ(7.0f, c.getDelayInMilliseconds());
    c.reset();
    const auto x = ramp(40);
    expectDelayed(x, run(c, x), 7, "7 samples");
}

TEST(DelayLine, ZeroDelayPassesInputButReportsOneSample)
{
    Line line(64, 1000.0f);
    line.setParameter(0, 0.0f);
    EXPECT_EQ(0, line.getDelay());
    EXPECT_FLOAT_EQ(1.0f, line.getDelayInMilliseconds());
    const auto x = ramp(30);
    EXPECT_EQ(x, run(line, x));
    // Below half a sample rounds to 0; negative delays count as 0.
    line.setParameter(0, 0.4f);
    EXPECT_EQ(0, line.getDelay());
    line.setParameter(1, -12.0f);
    EXPECT_EQ(0, line.getDelay());
    EXPECT_EQ(x, run(line, x));
}

TEST(DelayLine, LongDelayGrowsAndClearsShortDelayKeepsContents)
{
    const int m = 16;
    Line grow(m, 1000.0f);
    const auto x = ramp(40);
    run(grow, x);
    grow.setDelay(3 * m);
    EXPECT_EQ(4 * m, grow.getBufferSize());
    std::vector<float> silence(size_t(3 * m), 0.0f);
    for (float v : run(grow, silence))
        ASSERT_EQ(0.0f, v); // old contents dropped

    Line keep(m, 1000.0f);
    run(keep, x);
    const int write = keep.getWritePosition();
    keep.setDelay(m / 2);
    EXPECT_EQ(2 * m, keep.getBufferSize());
    EXPECT_EQ(write, keep.getWritePosition());
    // The next sample out is the input of m/2 samples ago.
    EXPECT_EQ(x[x.size() - size_t(m / 2)], keep.processSample(0.0f));
}

TEST(DelayLine, WithoutGrowthDelayIsHeldAtBuffer)
{
    Line line(8, 1000.0f);
    line.setParameter(1, 100.0f, false);
    EXPECT_EQ(16, line.getBufferSize());
    EXPECT_EQ(15, line.getDelay());
}

TEST(DelayLine, UnusableValuesAreIgnoredOrHeld)
{
    Line line(8, 1000.0f);
    line.setParameter(0, NAN);
    line.setParameter(1, INFINITY);
    line.setParameter(2, NAN);
    line.setParameter(7, 3.0f);
    EXPECT_EQ(8, line.getDelay());
    EXPECT_EQ(1.0f, line.getMix());
    line.setParameter(0, 1e30f);
    EXPECT_EQ(Line::maximumDelaySamples, line.getDelay());

    Line tiny(0, 1000.0f); // a maximum below one sample counts as one
    EXPECT_EQ(2, tiny.getBufferSize());
    const auto x = ramp(5);
    expectDelayed(x, run(tiny, x), 1, "tiny");
}

TEST(DelayLine, ResetAndCopyState)
{
    Line a(8, 1000.0f), b(8, 1000.0f);
    const auto x = ramp(13);
    run(a, x);
    b.copyStateFrom(a);
    EXPECT_EQ(a.getReadPosition(), b.getReadPosition());
    EXPECT_EQ(a.getWritePosition(), b.getWritePosition());
    const auto more = ramp(20, 100.0f);
    EXPECT_EQ(run(a, more), run(b, more));

    Line other(32, 1000.0f);
    const int read = other.getReadPosition();
    other.copyStateFrom(a); // different sizes: nothing happens
    EXPECT_EQ(read, other.getReadPosition());

    a.reset();
    EXPECT_EQ(0, a.getReadPosition());
    EXPECT_EQ(a.getDelay(), a.getWritePosition());
    for (float v : run(a, std::vector<float>(8, 0.0f)))
        ASSERT_EQ(0.0f, v);
}

// ---- hand-over -------------------------------------------------------------

TEST(ConcurrentObject, ReaderSeesOnlyLatestPublication)
{
    Vantor::ConcurrentObject<int> c(5);
    EXPECT_FALSE(c.acquire());
    EXPECT_EQ(5, c.get());
    c.publish(1);
    c.publish(2);
    EXPECT_TRUE(c.acquire());
    EXPECT_EQ(2, c.get());
    EXPECT_FALSE(c.acquire());
    EXPECT_EQ(2, c.get());
    c.publish(3);
    EXPECT_EQ(2, c.get()); // not taken yet
    EXPECT_TRUE(c.acquire());
    EXPECT_EQ(3, c.get());
}

TEST(ConcurrentObject, ValuesArriveWholeAcrossThreads)
{
    // A large value written field by field: a torn read would mix two
    // publications. Run under the sanitizers this also checks for races.
    struct Record
    {
        int serial;
        float values[10];
    };
    Vantor::ConcurrentObject<Record> c(Record{});
    std::atomic<bool> done{false};
    const int publications = 20000;
    std::thread writer(
        [&]
        {
            for (int i = 1; i <= publications; ++i)
            {
                Record r;
                r.serial = i;
                for (int k = 0; k < 10; ++k)
                    r.values[k] = float(i * 10 + k);
                c.publish(r);
            }
            done = true;
        });
    int last = 0;
    int taken = 0;
    for (;;)
    {
        const bool finished = done.load();
        if (c.acquire())
        {
            const Record& r = c.get();
            ASSERT_GT(r.serial, last);
            for (int k = 0; k < 10; ++k)
                ASSERT_EQ(float(r.serial * 10 + k), r.values[k]);
            last = r.serial;
            ++taken;
        }
        else if (finished && !c.hasPending())
            break;
    }
    writer.join();
    EXPECT_EQ(publications, last);
    EXPECT_GT(taken, 0);
}

// ---- crossfader ------------------------------------------------------------

namespace
{
// The cabinet's set-up: lines of one second at the rate, delay parameters 0
// and 1 crossfaded, mix set on both lines.
std::unique_ptr<Crossfader> makeCrossfader(float rate, int maximumDelay, float mix = 1.0f)
{
    auto c = std::make_unique<Crossfader>(std::make_unique<Line>(maximumDelay, rate),
                                          std::make_unique<Line>(maximumDelay, rate));
    c->addCrossfadedParameter(0);
    c->addCrossfadedParameter(1);
    c->setParameter(2, mix);
    return c;
}
} // namespace

TEST(ProcessorCrossfader, FadesOverWholeBlocksThenSwapsLines)
{
    auto c = makeCrossfader(44100.0f, 1000);
    EXPECT_EQ(441, c->getFadeLength());
    c->prepareScratch(64);
    Line* first = &c->getActiveLine();
    Line* second = &c->getIdleLine();

    // Start from a known state: both lines at delay 3 samples, mix 1.
    c->getActiveLine().setParameter(1, 3.0f);
    c->getIdleLine().setParameter(1, 3.0f);
    c->resetState();
    c->setParameter(1, 10.0f); // crossfaded: waits for the audio side
    EXPECT_EQ(3, c->getActiveLine().getDelay());

    const std::vector<float> ones(64, 1.0f);
    std::vector<float> out(64);
    std::vector<float> all;
    for (int block = 0; block < 7; ++block)
    {
        c->process(ones.data(), out.data(), 64);
        EXPECT_EQ(block < 6, c->isFading()) << block;
        all.insert(all.end(), out.begin(), out.end());
    }
    // Seven blocks (448 samples) cover the 441-sample fade, then the lines swap
    // and the former active line idles, reset.
    EXPECT_EQ(second, &c->getActiveLine());
    EXPECT_EQ(first, &c->getIdleLine());
    EXPECT_EQ(10, c->getActiveLine().getDelay());
    EXPECT_EQ(10, c->getIdleLine().getDelay());

    // Analysis: active (3 samples) gives 1 from sample 3 on; the idle line was
    // reset at delay 3 then set to 10 samples, so it gives 1 from sample 10 on.
    // Weight w[i] = min(1, i/441).
    for (size_t i = 0; i < all.size(); ++i)
    {
        const float w = std::min(1.0f, float(i) / 441.0f);
        const float active = i >= 3 ? 1.0f : 0.0f;
        const float idle = i >= 10 ? 1.0f : 0.0f;
        ASSERT_NEAR(w * idle + (1 - w) * active, all[i], 1e-5) << i;
    }
}

TEST(ProcessorCrossfader, OnlyLatestOfTwoPublicationsIsApplied)
{
    auto c = makeCrossfader(1000.0f, 100);
    c->prepareScratch(32);
    c->setParameter(1, 5.0f);
    c->setParameter(1, 7.0f);
    std::vector<float> x(32, 0.0f), y(32);
    c->process(x.data(), y.data(), 32); // fade length 10: done in one block
    EXPECT_FALSE(c->isFading());
    EXPECT_EQ(7, c->getActiveLine().getDelay());
}

TEST(ProcessorCrossfader, EqualValueStartsNoFade)
{
    auto c = makeCrossfader(1000.0f, 100);
    c->prepareScratch(32);
    c->setParameter(0, c->getActiveLine().getDelayInMilliseconds());
    std::vector<float> x(32, 0.0f), y(32);
    c->process(x.data(), y.data(), 32);
    EXPECT_FALSE(c->isFading());
    EXPECT_EQ(100, c->getActiveLine().getDelay());
}

TEST(ProcessorCrossfader, UnregisteredParameterGoesToBothLines)
{
    auto c = makeCrossfader(1000.0f, 100, 0.25f);
    EXPECT_EQ(0.25f, c->getActiveLine().getMix());
    EXPECT_EQ(0.25f, c->getIdleLine().getMix());
}

TEST(ProcessorCrossfader, InPlaceEqualsSeparateBuffersDuringFade)
{
    auto a = makeCrossfader(1000.0f, 50);
    auto b = makeCrossfader(1000.0f, 50);
    a->prepareScratch(16);
    b->prepareScratch(16);
    a->setParameter(1, 4.0f);
    b->setParameter(1, 4.0f);
    const auto x = ramp(64);
    std::vector<float> separate(64);
    auto inPlace = x;
    for (int pos = 0; pos < 64; pos += 16)
    {
        a->process(x.data() + pos, separate.data() + pos, 16);
        b->process(inPlace.data() + pos, inPlace.data() + pos, 16);
    }
    EXPECT_EQ(separate, inPlace);
}

TEST(ProcessorCrossfader, CallLargerThanScratchIsSplit)
{
    auto big = makeCrossfader(1000.0f, 50);
    auto small = makeCrossfader(1000.0f, 50);
    big->prepareScratch(256);
    small->prepareScratch(8);
    big->setParameter(1, 4.0f);
    small->setParameter(1, 4.0f);
    const auto x = ramp(256);
    std::vector<float> y1(256), y2(256);
    big->process(x.data(), y1.data(), 256);
    small->process(x.data(), y2.data(), 256);
    // The fade (10 samples) ends inside a piece in both cases; the small
    // scratch ends it at a piece boundary, so allow the end region to differ
    // but the start and the settled part agree.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(y1[i], y2[i]) << i;
    for (size_t i = 64; i < 256; ++i)
        EXPECT_EQ(y1[i], y2[i]) << i;
    EXPECT_FALSE(small->isFading());
}

TEST(ProcessorCrossfader, WithoutScratchChangesWait)
{
    auto c = makeCrossfader(1000.0f, 50);
    c->setParameter(1, 4.0f);
    std::vector<float> x(16, 1.0f), y(16);
    c->process(x.data(), y.data(), 16);
    EXPECT_FALSE(c->isFading());
    EXPECT_EQ(50, c->getActiveLine().getDelay());
    c->prepareScratch(16);
    c->process(x.data(), y.data(), 16);
    c->process(x.data(), y.data(), 16);
    EXPECT_EQ(4, c->getActiveLine().getDelay());
}

TEST(ProcessorCrossfader, RateChangeRescalesFadeAndDelays)
{
    auto c = makeCrossfader(44100.0f, 44100);
    c->setParameter(2, 1.0f);
    c->getActiveLine().setParameter(0, 20.0f);
    c->getIdleLine().setParameter(0, 20.0f);
    c->setSampleRate(48000.0f);
    EXPECT_EQ(480, c->getFadeLength());
    EXPECT_EQ(960, c->getActiveLine().getDelay());
    EXPECT_EQ(960, c->getIdleLine().getDelay());
    c->setSampleRate(NAN);
    EXPECT_EQ(480, c->getFadeLength());

    // A rate so low that 10 ms is under one sample still fades over one.
    auto slow = makeCrossfader(20.0f, 10);
    EXPECT_EQ(1, slow->getFadeLength());
}

// ---- buffers sized for the delays asked --------------------------------------

namespace
{
std::unique_ptr<Crossfader> makeCrossfader(float rate, int maximumDelay, Line::Buffer buffer)
{
    auto c = std::make_unique<Crossfader>(std::make_unique<Line>(maximumDelay, rate, buffer),
                                          std::make_unique<Line>(maximumDelay, rate, buffer));
    c->addCrossfadedParameter(0);
    c->addCrossfadedParameter(1);
    c->prepareScratch(64);
    return c;
}

std::vector<float> noiseSignal(int n, unsigned seed)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

std::vector<float> runBlocks(Crossfader& c, const std::vector<float>& x, int block)
{
    std::vector<float> y(x.size());
    for (size_t pos = 0; pos < x.size(); pos += size_t(block))
        c.process(x.data() + pos, y.data() + pos, int(std::min(size_t(block), x.size() - pos)));
    return y;
}
} // namespace

TEST(DelayLine, OnDemandLineReadsSilenceUntilADelayIsAsked)
{
    Line line(100, 1000.0f, Line::Buffer::onDemand);
    EXPECT_EQ(0, line.getBufferSize());
    EXPECT_EQ(100, line.getDelay());
    EXPECT_FLOAT_EQ(100.0f, line.getDelayInMilliseconds());
    EXPECT_TRUE(line.readsSilence());
    const auto x = ramp(300);
    for (float v : run(line, x))
        ASSERT_EQ(0.0f, v); // mix 1: the silence a fresh buffer holds
    line.setParameter(2, 0.0f);
    EXPECT_EQ(x, run(line, x));
    line.reset();
    line.setSampleRate(2000.0f); // still no buffer, the delay rescaled
    EXPECT_EQ(0, line.getBufferSize());
    EXPECT_EQ(200, line.getDelay());

    // Asked for 7 samples on the owner's side, it grows a buffer for them.
    line.setParameter(2, 1.0f);
    line.setParameter(1, 7.0f);
    EXPECT_EQ(8, line.getBufferSize());
    EXPECT_FALSE(line.readsSilence());
    expectDelayed(x, run(line, x), 7, "7 samples");
}

TEST(DelayLine, ReservedBufferIsInstalledByTheAudioSide)
{
    Line line(44100, 44100.0f, Line::Buffer::onDemand);
    // Not reserved: the audio side cannot grow, the line keeps reading silence.
    line.setDelay(882, false);
    EXPECT_EQ(0, line.getBufferSize());
    EXPECT_TRUE(line.readsSilence());

    line.reserve(line.delayForParameter(0, 20.0f));
    EXPECT_EQ(0, line.getBufferSize()); // not yet handed over
    line.setParameter(0, 20.0f, false);
    EXPECT_EQ(1024, line.getBufferSize());
    EXPECT_EQ(882, line.getDelay());
    const auto x = noiseSignal(3000, 1);
    expectDelayed(x, run(line, x), 882, "20 ms");

    // A smaller delay needs nothing new; of two larger reservations the
    // later one is handed over.
    line.reserve(500);
    line.reserve(3000);
    line.reserve(5000);
    line.setDelay(2000, false);
    EXPECT_EQ(8192, line.getBufferSize());
    EXPECT_EQ(2000, line.getDelay());
    line.reserve(0); // frees what the audio side gave back
    EXPECT_EQ(1000, line.delayForParameter(1, 1000.7f));
    EXPECT_EQ(0, line.delayForParameter(2, 1.0f));
}

TEST(DelayLine, OnDemandBuffersGiveTheOutputOfFullBuffers)
{
    // The cabinet's two uses: lines at mix 0 that never delay, and lines at
    // mix 1 whose delay fades to 20 ms at the first block. With buffers only
    // for the delays asked the output is the same, sample for sample, also
    // across a reset, a rate change and a later longer delay.
    struct Use
    {
        float mix;
        bool delayed;
        float rateBeforeFirstBlock;
    };
    for (const Use& use :
         {Use{0.0f, false, 44100.0f}, Use{1.0f, true, 44100.0f}, Use{1.0f, true, 48000.0f}, Use{0.5f, true, 44100.0f}})
    {
        auto full = makeCrossfader(44100.0f, 44100, Line::Buffer::allocated);
        auto lean = makeCrossfader(44100.0f, 44100, Line::Buffer::onDemand);
        for (auto* c : {full.get(), lean.get()})
        {
            c->setParameter(2, use.mix);
            if (use.delayed)
                c->setParameter(0, 20.0f);
            c->setSampleRate(use.rateBeforeFirstBlock);
        }
        const auto x = noiseSignal(20000, 2);
        EXPECT_EQ(runBlocks(*full, x, 64), runBlocks(*lean, x, 64)) << use.mix;
        for (auto* c : {full.get(), lean.get()})
        {
            c->resetState();
            if (use.delayed)
                c->setParameter(0, 45.0f);
        }
        EXPECT_EQ(runBlocks(*full, x, 64), runBlocks(*lean, x, 64)) << use.mix;
        // Buffers for 45 ms, not for the second of the construction delay.
        const Line& active = lean->getActiveLine();
        if (use.delayed)
            EXPECT_TRUE(active.getBufferSize() > active.getDelay() && active.getBufferSize() <= 4096);
        else
            EXPECT_EQ(0, active.getBufferSize());
    }
}

TEST(DelayLine, DelayChangesWhileTheAudioSideRuns)
{
    // Control-side reservations and audio-side hand-overs at once: every
    // delay the audio side takes has its buffer (checked by the sanitizers).
    auto c = makeCrossfader(48000.0f, 48000, Line::Buffer::onDemand);
    c->setParameter(2, 1.0f);
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            for (int k = 0; k < 3000; ++k)
                c->setParameter(0, static_cast<float>(k % 200) * 0.5f);
            done = true;
        });
    const auto x = noiseSignal(64, 3);
    std::vector<float> y(64);
    for (int block = 0; block < 2000 || !done.load(); ++block)
        c->process(x.data(), y.data(), 64);
    control.join();
    // The last change, taken and faded in.
    for (int block = 0; block < 20; ++block)
        c->process(x.data(), y.data(), 64);
    EXPECT_EQ(c->getActiveLine().delayForParameter(0, 99.5f), c->getActiveLine().getDelay());
    for (Line* line : {&c->getActiveLine(), &c->getIdleLine()})
        EXPECT_LT(line->getDelay(), std::max(1, line->getBufferSize()));
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

// The block form gives, bit for bit, what the per-sample mixing delay gives,
// for every delay up to the buffer's end, mixes between 0 and 1, in place,
// with blocks that cross the wrap point, and calls of one to three samples
// (a host's short blocks) over more than the buffer's length.
TEST(DelayLine, BlockFormEqualsPerSampleRule)
{
    const auto x = noiseSignal(700, 4);
    std::vector<int> calls = {1, 5, 64, 100, 13};
    for (int round = 0; round < 7; ++round)
        calls.insert(calls.end(), {1, 2, 3});
    calls.insert(calls.end(), {200, 275});
    for (int delay : {0, 1, 7, 31, 63})
        for (float mix : {0.0f, 0.3f, 1.0f})
        {
            Line block(32, 1000.0f), sample(32, 1000.0f);
            for (Line* line : {&block, &sample})
            {
                line->setParameter(2, mix);
                line->setDelay(delay);
            }
            auto y = x;
            size_t pos = 0;
            for (int n : calls)
            {
                block.process(y.data() + pos, y.data() + pos, n);
                pos += size_t(n);
            }
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(sample.processSample(x[i]), y[i]) << delay << " " << mix << " " << i;
            EXPECT_EQ(sample.getWritePosition(), block.getWritePosition());
            EXPECT_EQ(sample.getReadPosition(), block.getReadPosition());
        }
    // A line without a buffer likewise.
    for (float mix : {0.0f, 0.6f, 1.0f})
    {
        Line block(100, 1000.0f, Line::Buffer::onDemand), sample(100, 1000.0f, Line::Buffer::onDemand);
        block.setParameter(2, mix);
        sample.setParameter(2, mix);
        std::vector<float> y(x.size());
        block.process(x.data(), y.data(), int(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(sample.processSample(x[i]), y[i]) << mix << " " << i;
    }
}

TEST(DelayLine, RateChangeReservesForTheDelayAskedBefore)
{
    // 20 ms asked at 44.1 kHz (882 samples) and taken only after the rate
    // became 96 kHz: the buffers hold the 1920 samples it then means.
    auto c = makeCrossfader(44100.0f, 44100, Line::Buffer::onDemand);
    c->setParameter(2, 1.0f);
    c->setParameter(0, 20.0f);
    c->setSampleRate(96000.0f);
    const auto x = noiseSignal(6400, 5);
    const auto y = runBlocks(*c, x, 64);
    EXPECT_EQ(1920, c->getActiveLine().getDelay());
    EXPECT_EQ(1920, c->getIdleLine().getDelay());
    expectDelayed(x, y, 1920, "20 ms at 96 kHz");
}
