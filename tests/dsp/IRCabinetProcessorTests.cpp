#include "dsp/IRCabinetProcessor.h"

#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace Vantor;
using Cabinet = IRCabinetProcessor<float, 1>;

namespace
{
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Sections that pass the signal exactly, so that only the convolution shows.
void bypassSections(Cabinet& c)
{
    c.highPass.mix = 0.0f;
    c.lowPass.mix = 0.0f;
}

std::vector<double> convolve(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (size_t j = 0; j < h.size() && j <= t; ++j)
            y[t] += double(h[j]) * double(x[t - j]);
    return y;
}

std::vector<float> runBlocks(Cabinet& c, const std::vector<float>& x, int block)
{
    std::vector<float> y(x.size());
    for (size_t pos = 0; pos < x.size(); pos += size_t(block))
    {
        const int n = int(std::min(size_t(block), x.size() - pos));
        std::vector<float> in(x.begin() + long(pos), x.begin() + long(pos) + n);
        c.process(in.data(), y.data() + pos, n);
    }
    return y;
}
} // namespace

TEST(IRCabinetProcessor, NewProcessorAppliesOnlyItsSections)
{
    Cabinet cab(44100.0f);
    cab.setBlockSize(128);
    const auto x = noise(4096, 1);
    const auto y = runBlocks(cab, x, 128);

    MatchedBiquadFilter hp, lp;
    for (auto* s : {&hp, &lp})
    {
        s->sampleRate = 44100.0f;
        s->q = std::sqrt(2.0f) * 0.5f;
        s->gain = 1.0f;
        s->outputGain = 1.0f;
        s->mix = 1.0f;
    }
    hp.frequency = 10.0f;
    hp.type = MatchedBiquadFilter::highPass;
    lp.frequency = 22000.0f;
    lp.type = MatchedBiquadFilter::lowPass;
    hp.computeCoefficients();
    lp.computeCoefficients();
    auto expected = x;
    hp.process(expected.data(), expected.data(), int(expected.size()));
    lp.process(expected.data(), expected.data(), int(expected.size()));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(expected[i], y[i], 2e-6) << i;
}

TEST(IRCabinetProcessor, LoadedResponseTakesOverAtNextBlockWithoutOldTail)
{
    Cabinet cab(48000.0f);
    cab.setBlockSize(64);
    bypassSections(cab);
    const auto first = noise(300, 2);
    const auto second = noise(500, 3);
    cab.loadImpulseResponse(first.data(), int(first.size()));

    const auto x = noise(64 * 12, 4);
    std::vector<float> y(x.size());
    std::vector<float> in(x);
    for (int b = 0; b < 6; ++b)
        cab.process(in.data() + b * 64, y.data() + b * 64, 64);
    cab.loadImpulseResponse(second.data(), int(second.size()));
    for (int b = 6; b < 12; ++b)
        cab.process(in.data() + b * 64, y.data() + b * 64, 64);

    // Blocks 0..5 use the first response from the start; blocks 6.. the
    // second one, starting with empty history (no tail of the first).
    const std::vector<float> before(x.begin(), x.begin() + 384), after(x.begin() + 384, x.end());
    const auto y1 = convolve(before, first);
    const auto y2 = convolve(after, second);
    for (size_t i = 0; i < 384; ++i)
        ASSERT_NEAR(y1[i], y[i], 1e-4) << i;
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_NEAR(y2[i], y[384 + i], 1e-4) << i;
}

TEST(IRCabinetProcessor, SecondOfTwoLoadsWins)
{
    Cabinet cab(44100.0f);
    cab.setBlockSize(32);
    bypassSections(cab);
    std::vector<float> a(100, 0.0f), b(100, 0.0f);
    a[0] = 0.5f;
    b[3] = 2.0f;
    cab.loadImpulseResponse(a.data(), 100);
    cab.loadImpulseResponse(b.data(), 100);
    const auto x = noise(96, 5);
    const auto y = runBlocks(cab, x, 32);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(i >= 3 ? 2.0f * x[i - 3] : 0.0f, y[i], 1e-5) << i;
}

TEST(IRCabinetProcessor, BlockSizeGrowsBuffersOnlyAndKeepsTheResponse)
{
    Cabinet cab(44100.0f);
    cab.setBlockSize(100);
    EXPECT_EQ(100, cab.getWorkCapacity());
    EXPECT_EQ(100, cab.delayCrossfader.getScratchSize());
    cab.setBlockSize(64);
    EXPECT_EQ(100, cab.getWorkCapacity());
    EXPECT_EQ(100, cab.delayCrossfader.getScratchSize());

    // The response and the convolution's memory survive a block-size change.
    bypassSections(cab);
    std::vector<float> h(200, 0.0f);
    h[0] = 1.0f;
    h[150] = -0.5f;
    cab.loadImpulseResponse(h.data(), 200);
    const auto x = noise(1024, 6);
    auto y = runBlocks(cab, std::vector<float>(x.begin(), x.begin() + 512), 64);
    cab.setBlockSize(256);
    const auto rest = runBlocks(cab, std::vector<float>(x.begin() + 512, x.end()), 256);
    y.insert(y.end(), rest.begin(), rest.end());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i] - (i >= 150 ? 0.5f * x[i - 150] : 0.0f), y[i], 1e-5) << i;

    // Zero is refused; blocks larger than prepared are processed in pieces.
    cab.setBlockSize(0);
    EXPECT_EQ(256, cab.getWorkCapacity());
    Cabinet fresh(44100.0f);
    bypassSections(fresh);
    const auto big = noise(1000, 7);
    std::vector<float> out(1000);
    auto in = big;
    fresh.process(in.data(), out.data(), 1000); // never prepared: pieces of 64
    for (size_t i = 0; i < big.size(); ++i)
        ASSERT_NEAR(big[i], out[i], 1e-6) << i;
}

TEST(IRCabinetProcessor, ResonanceMixBlendsFactorisedFilter)
{
    const auto x = noise(2048, 8);
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> reference(
        std::make_unique<SpeakerResonanceFilter<float>>(44100.0f), 1000.0f);
    std::vector<float> resonant(x.size());
    reference.process(x.data(), resonant.data(), int(x.size()));

    for (float mix : {1.0f, 0.5f})
    {
        Cabinet cab(44100.0f);
        cab.setBlockSize(256);
        bypassSections(cab);
        cab.resonanceMix = mix;
        const auto y = runBlocks(cab, x, 256);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR((1 - mix) * x[i] + mix * resonant[i], y[i], 1e-5) << mix << " " << i;
    }
}

// With no share of the resonance stage the input passes exactly and the
// stage rests; when a share returns it starts from rest, as after silence
// (its old histories would ring out of the input it never heard), also when
// the rate changed meanwhile.
TEST(IRCabinetProcessor, ResonanceStageRestsWithoutAShareAndRestartsFromRest)
{
    const auto x = noise(2048, 12);
    for (float rate : {44100.0f, 48000.0f})
    {
        Cabinet cab(44100.0f);
        cab.setBlockSize(256);
        bypassSections(cab);
        cab.resonanceMix = 0.7f;
        std::vector<float> first(x.begin(), x.begin() + 512);
        runBlocks(cab, first, 256);
        cab.resonanceMix = 0.0f;
        std::vector<float> resting(x.begin() + 512, x.begin() + 1024);
        cab.setSampleRate(rate);
        const auto passed = runBlocks(cab, resting, 32);
        for (size_t i = 0; i < passed.size(); ++i)
            ASSERT_EQ(resting[i], passed[i]) << rate << " " << i;
        EXPECT_FALSE(cab.getResonanceStage().isFading());

        cab.resonanceMix = 0.5f;
        std::vector<float> back(x.begin() + 1024, x.end());
        const auto y = runBlocks(cab, back, 256);
        FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> fresh(
            std::make_unique<SpeakerResonanceFilter<float>>(rate), 1000.0f);
        std::vector<float> resonant(back.size());
        fresh.process(back.data(), resonant.data(), int(back.size()));
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_NEAR(0.5f * back[i] + 0.5f * resonant[i], y[i], 1e-5) << rate << " " << i;
    }
}

TEST(IRCabinetProcessor, RateChangeRescalesFadesAndKeepsDelay)
{
    Cabinet cab(44100.0f);
    cab.setBlockSize(64);
    cab.delayCrossfader.setParameter(2, 1.0f);
    cab.delayCrossfader.setParameter(0, 20.0f);
    std::vector<float> x(64, 0.0f), y(64);
    for (int b = 0; b < 10; ++b) // take the delay change and finish its fade
        cab.process(x.data(), y.data(), 64);
    EXPECT_EQ(882, cab.delayCrossfader.getActiveLine().getDelay());

    cab.setSampleRate(48000.0f);
    EXPECT_EQ(480, cab.delayCrossfader.getFadeLength());
    EXPECT_EQ(480, cab.getResonanceStage().getFadeLength());
    EXPECT_EQ(960, cab.delayCrossfader.getActiveLine().getDelay());
    EXPECT_EQ(48000.0f, cab.highPass.sampleRate.load());
    EXPECT_EQ(48000.0f, cab.getResonanceStage().getFilter().getSampleRate());

    // The resonance stage re-factorises at the next block, without a fade.
    cab.process(x.data(), y.data(), 64);
    EXPECT_FALSE(cab.getResonanceStage().isFading());
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> at48(
        std::make_unique<SpeakerResonanceFilter<float>>(48000.0f), 1000.0f);
    for (int i = 0; i < at48.getSectionCount(); ++i)
        EXPECT_EQ(at48.getSection(i).digitalDenominator[1],
                  cab.getResonanceStage().getSection(i).digitalDenominator[1]);
}

TEST(IRCabinetProcessor, ResetClearsTails)
{
    Cabinet cab(44100.0f);
    cab.setBlockSize(64);
    std::vector<float> h(400, 0.3f);
    cab.loadImpulseResponse(h.data(), 400);
    auto x = noise(256, 9);
    std::vector<float> y(256);
    cab.process(x.data(), y.data(), 256);
    cab.reset();
    std::vector<float> silence(64, 0.0f), out(64, 1.0f);
    cab.process(silence.data(), out.data(), 64);
    for (float v : out)
        ASSERT_EQ(0.0f, v);
}

// Loads from a control thread while the audio thread processes: every block
// uses exactly one complete response (a scaled unit impulse here), and the
// responses only move forward.
TEST(IRCabinetProcessor, HandOverUnderConcurrentLoads)
{
    Cabinet cab(44100.0f);
    cab.setBlockSize(64);
    bypassSections(cab);
    std::atomic<bool> stop{false};
    std::thread control(
        [&]
        {
            std::vector<float> h(64, 0.0f);
            for (int k = 1; k <= 300 && !stop; ++k)
            {
                h[0] = float(k);
                cab.loadImpulseResponse(h.data(), 64);
            }
        });
    // Joins the control thread also when an assertion leaves the test early.
    struct Joiner
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } joiner{stop, control};

    std::vector<float> ones(64, 1.0f), y(64);
    long last = 1;
    for (int b = 0; b < 3000; ++b)
    {
        cab.process(ones.data(), y.data(), 64);
        // The scale of the response this block used (to FFT rounding).
        const long k = std::lround(y[0]);
        for (float v : y)
            ASSERT_NEAR(double(k), double(v), 1e-3) << "block " << b;
        ASSERT_GE(k, last);
        last = k;
    }
    // Once every load is in, the next block uses the last one.
    control.join();
    cab.process(ones.data(), y.data(), 64);
    EXPECT_NEAR(300.0, double(y[0]), 1e-3);
}

TEST(IRCabinetProcessor, DoubleEntryRunsTheSinglePrecisionKernel)
{
    Cabinet single(44100.0f), twin(44100.0f);
    single.setBlockSize(128);
    twin.setBlockSize(128);
    std::vector<float> h(300);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = float(std::exp(-0.01 * double(i)));
    single.loadImpulseResponse(h.data(), 300);
    twin.loadImpulseResponse(h.data(), 300);
    single.resonanceMix = 0.3f;
    twin.resonanceMix = 0.3f;
    auto x = noise(512, 10);
    std::vector<double> xd(x.begin(), x.end());
    std::vector<float> yf(512);
    std::vector<double> yd(512);
    for (int pos = 0; pos < 512; pos += 128)
    {
        single.process(x.data() + pos, yf.data() + pos, 128);
        twin.process(xd.data() + pos, yd.data() + pos, 128);
    }
    for (size_t i = 0; i < yf.size(); ++i)
        ASSERT_EQ(double(yf[i]), yd[i]) << i;
}

TEST(IRCabinetProcessor, ArraysOfDefaultProcessorsRunAt44100)
{
    Cabinet cabinets[2] = {};
    for (auto& c : cabinets)
    {
        EXPECT_EQ(44100.0f, c.getSampleRate());
        EXPECT_EQ(441, c.delayCrossfader.getFadeLength());
    }
}

// The whole processor against its stages run one after the other through
// their per-sample rules (resonance sections, blend, delay, gain, convolution,
// the two sections, gain): the same samples, bit for bit, with gains of 1
// and others, resonance off and on, and the delay fading in. The delay and
// its share are also asked while the processor runs (the processor leaves
// out a line that gives its input back, but never one with a change to take
// up): a 20 ms delay asked of a line that mixes none of it in, then its
// share; the share alone; both in one block.
TEST(IRCabinetProcessor, OnePassStagesEqualTheStagesOneAfterTheOther)
{
    struct Settings
    {
        float resonance;
        float pre;
        float post;
        // Blocks before which the 20 ms delay and the full share of the
        // delayed line are asked (-1: never).
        int delayAt;
        int shareAt;
    };
    for (const Settings& set : {Settings{0.0f, 1.0f, 1.0f, -1, -1}, Settings{0.4f, 0.7f, 1.3f, 0, 0},
                                Settings{1.0f, 1.0f, 0.5f, 0, 0}, Settings{0.0f, 1.0f, 1.0f, 10, 20},
                                Settings{0.0f, 1.0f, 1.0f, -1, 15}, Settings{0.4f, 1.0f, 1.0f, 12, 12}})
    {
        const float rate = 48000.0f;
        Cabinet cab(rate);
        cab.setBlockSize(128);
        const auto h = noise(700, 11);
        cab.loadImpulseResponse(h.data(), int(h.size()));
        cab.resonanceMix = set.resonance;
        cab.preGain = set.pre;
        cab.outputGain = set.post;
        cab.highPass.frequency = 120.0f;
        cab.highPass.computeCoefficients();

        // The stages on their own.
        FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> resonance(
            std::make_unique<SpeakerResonanceFilter<float>>(rate), 1000.0f);
        ProcessorCrossfader<DelayMixer<float>, float> delay(std::make_unique<DelayLine<float>>(48000, rate),
                                                            std::make_unique<DelayLine<float>>(48000, rate));
        delay.addCrossfadedParameter(0);
        delay.addCrossfadedParameter(1);
        delay.prepareScratch(128);
        delay.setParameter(2, 0.0f);
        FFTConvolver<float, 1> convolver;
        convolver.init(h.data(), int(h.size()), 1e-6f);
        using Section = signal_analysis::ReferenceBiquad;
        Section hp{cab.highPass.b0, cab.highPass.b1, cab.highPass.b2, cab.highPass.a1, cab.highPass.a2};
        Section lp{cab.lowPass.b0, cab.lowPass.b1, cab.lowPass.b2, cab.lowPass.a1, cab.lowPass.a2};

        const auto x = noise(128 * 40, 12);
        std::vector<float> y(x.size());
        std::vector<float> block(128), r(128);
        for (size_t pos = 0; pos < x.size(); pos += 128)
        {
            const int index = int(pos / 128);
            for (auto* line : {&cab.delayCrossfader, &delay})
            {
                if (index == set.shareAt)
                    line->setParameter(2, 1.0f);
                if (index == set.delayAt)
                    line->setParameter(0, 20.0f);
            }
            std::copy(x.begin() + long(pos), x.begin() + long(pos) + 128, block.begin());
            cab.process(block.data(), y.data() + pos, 128);
            for (size_t i = 0; i < 128; ++i)
            {
                float v = x[pos + i];
                for (int k = 0; k < resonance.getSectionCount(); ++k)
                    v = resonance.getSection(k).processSample(v);
                block[i] = (1.0f - set.resonance) * x[pos + i] + set.resonance * v;
            }
            delay.process(block.data(), block.data(), 128);
            applyGain(set.pre, block.data(), 128);
            convolver.process(block.data(), block.data(), 128);
            for (size_t i = 0; i < 128; ++i)
                block[i] = lp.step(hp.step(block[i]));
            applyGain(set.post, block.data(), 128);
            for (size_t i = 0; i < 128; ++i)
                ASSERT_EQ(block[i], y[pos + i])
                    << set.resonance << ", delay at " << set.delayAt << ", share at " << set.shareAt << ": sample "
                    << pos + i;
        }
    }
}

// Two processors run as a pair (both channels' sections in one loop) give
// each channel, bit for bit, what it gives alone: channels with their own
// responses, resonance shares, delays, gains and sections, calls shorter and
// longer than the prepared block, a response loaded into one channel while
// they run, and a channel bypassed for a while (which takes its own entry).
TEST(IRCabinetProcessor, PairOfChannelsEqualsEachChannelAlone)
{
    struct SwitchedCabinet : Cabinet
    {
        using Cabinet::Cabinet;
        using Cabinet::changeStatus;
    };
    const float rate = 48000.0f;
    SwitchedCabinet pair[2] = {SwitchedCabinet(rate), SwitchedCabinet(rate)};
    SwitchedCabinet alone[2] = {SwitchedCabinet(rate), SwitchedCabinet(rate)};
    const std::vector<float> responses[2] = {noise(700, 21), noise(300, 22)};
    const auto later = noise(450, 23);
    for (int ch = 0; ch < 2; ++ch)
        for (SwitchedCabinet* c : {&pair[ch], &alone[ch]})
        {
            c->setBlockSize(128);
            c->loadImpulseResponse(responses[ch].data(), int(responses[ch].size()));
            c->resonanceMix = ch == 0 ? 0.0f : 0.6f;
            c->preGain = ch == 0 ? 1.0f : 0.8f;
            c->outputGain = ch == 0 ? 1.2f : 1.0f;
            c->highPass.frequency = ch == 0 ? 45.0f : 200.0f;
            c->highPass.computeCoefficients();
            c->lowPass.frequency = ch == 0 ? 6500.0f : 3000.0f;
            c->lowPass.computeCoefficients();
            c->lowPass.mix = ch == 0 ? 1.0f : 0.5f;
            if (ch == 1)
            {
                c->delayCrossfader.setParameter(2, 1.0f);
                c->delayCrossfader.setParameter(0, 20.0f);
            }
        }
    const std::vector<float> x[2] = {noise(128 * 150, 24), noise(128 * 150, 25)};
    std::vector<float> y[2] = {std::vector<float>(x[0].size()), std::vector<float>(x[1].size())};
    std::vector<float> expected[2] = {y[0], y[1]};
    const int sizes[] = {128, 1, 77, 300, 128, 31};
    size_t pos = 0;
    for (int call = 0; pos < x[0].size(); ++call)
    {
        const int n = int(std::min(size_t(sizes[call % 6]), x[0].size() - pos));
        if (call == 9)
            for (SwitchedCabinet* c : {&pair[0], &alone[0]})
                c->loadImpulseResponse(later.data(), int(later.size()));
        if (call == 3 || call == 40)
            for (SwitchedCabinet* c : {&pair[1], &alone[1]})
                c->changeStatus(call == 3 ? Vantor::AudioProcessor::bypassed : Vantor::AudioProcessor::active);
        std::vector<float> in[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].assign(x[ch].begin() + long(pos), x[ch].begin() + long(pos) + n);
            alone[ch].process(in[ch].data(), expected[ch].data() + pos, n);
        }
        // The left channel in place, the right one into another buffer.
        Cabinet::processPair(pair[0], pair[1], in[0].data(), in[1].data(), in[0].data(), y[1].data() + pos, n);
        std::copy(in[0].begin(), in[0].end(), y[0].begin() + long(pos));
        pos += size_t(n);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < x[ch].size(); ++i)
            ASSERT_EQ(expected[ch][i], y[ch][i]) << "channel " << ch << " sample " << i;
}
