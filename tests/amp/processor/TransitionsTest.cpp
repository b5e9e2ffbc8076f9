// The processor's output where it starts and where the host's bypass
// switches, through the processor and through each format's hosting (VST3's
// bypass parameter, LV2's "enabled" port, as JUCE's hosting drives them): no
// step larger than the signal's own, and an amplifier as current after a
// bypass as one that never was.

#include "ProcessorTestSupport.h"
#include "support/PluckedString.h"
#include "support/QuarnetPluginFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace transitions_test
{

using namespace processor_test;
using quarnet_test::PluginFormat;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

std::vector<float> sine(int n, double frequency, float amplitude)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    return x;
}

// The largest |y[i] - y[i - 1]| for i in [from, to).
float largestStep(const std::vector<float>& y, int from, int to)
{
    float largest = 0.0f;
    for (int i = std::max(from, 1); i < std::min(to, static_cast<int>(y.size())); ++i)
        largest = std::max(largest, std::fabs(y[static_cast<size_t>(i)] - y[static_cast<size_t>(i - 1)]));
    return largest;
}

// The input through the processor in blocks, both channels fed with it;
// before each block `beforeBlock` is told the block's first sample and says
// whether the block runs bypassed. The output's channel 0.
using Run = std::function<void(juce::AudioBuffer<float>&, bool bypassed)>;
std::vector<float> play(const std::vector<float>& input, const std::function<bool(int)>& bypassedAt, const Run& run)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    for (size_t start = 0; start + block <= input.size(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input.data() + start, block);
        run(buffer, bypassedAt(static_cast<int>(start)));
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}

Run throughProcessor(RoVaAudioApplication& processor)
{
    return [&processor](juce::AudioBuffer<float>& buffer, bool bypassed)
    {
        juce::MidiBuffer midi;
        if (bypassed)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
    };
}

Run throughHost(juce::AudioPluginInstance& instance)
{
    return [&instance](juce::AudioBuffer<float>& buffer, bool bypassed)
    {
        juce::AudioProcessorParameter* bypass = instance.getBypassParameter();
        if (bypass != nullptr && (bypass->getValue() >= 0.5f) != bypassed)
            bypass->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
    };
}

// Bypass on at 0.75 s, off at 1.5 s, for 2.25 s of input.
constexpr int bypassOn = 36000;
constexpr int bypassOff = 72000;
constexpr int length = 108000;
bool bypassSchedule(int start)
{
    return start >= bypassOn && start < bypassOff;
}

// The largest step within a switch (a block before it to the fade's end and
// a block more, as a host may take a block to pass it on) against the
// largest of the signal's own: the amplifier's output before each switch and
// after it, the input while bypassed.
void expectNoClickAtTheSwitches(const std::vector<float>& y)
{
    const int fade = static_cast<int>(std::lround(rate * 0.01));
    const int settle = fade + 3 * block;
    const float own =
        std::max({largestStep(y, 8000, bypassOn - block), largestStep(y, bypassOn + settle, bypassOff - block),
                  largestStep(y, bypassOff + settle, length)});
    ASSERT_GT(own, 0.0f);
    for (const int at : {bypassOn, bypassOff})
    {
        SCOPED_TRACE(testing::Message() << "switch at sample " << at);
        EXPECT_LE(largestStep(y, at - block, at + settle), own);
    }
}

// The factory bank's current program, clean: "American Clean".
void cleanProgram()
{
    clearBanksFolder();
    installFactoryBank();
}

class BypassInTheHost : public testing::TestWithParam<PluginFormat>
{
};

} // namespace

// Nothing of the start is dropped: the output sounds from the chord's first
// millisecond (how it sounds there is the first-note tests' matter).
TEST(StartUp, APluckedChordFromTheFirstSampleSoundsAtOnce)
{
    cleanProgram();
    RoVaAudioApplication processor;
    processor.prepareToPlay(rate, block);
    std::vector<float> chord = quarnet_test::strummedChord(rate);
    chord.resize(static_cast<size_t>(rate * 0.4));
    const std::vector<float> y = play(
        chord, [](int) { return false; }, throughProcessor(processor));
    const auto firstOf = [](const std::vector<float>& x)
    { return static_cast<int>(std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; }) - x.begin()); };
    const int firstPlayed = firstOf(chord);
    const int firstSounding = firstOf(y);
    std::printf("first input sample %d, first sounding sample %d\n", firstPlayed, firstSounding);
    EXPECT_LE(firstSounding, firstPlayed + static_cast<int>(rate / 1000.0));
}

TEST(Bypass, SwitchesWithoutAStepLargerThanTheSignalsOwnOnASineAndAChord)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
    };
    std::vector<float> chords;
    while (chords.size() < size_t(length))
    {
        const std::vector<float> c = quarnet_test::strummedChord(rate, -12.0);
        chords.insert(chords.end(), c.begin(), c.end());
    }
    const Case cases[] = {{"440 Hz sine", sine(length, 440.0, 0.25f)}, {"strummed chords", chords}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cleanProgram();
        RoVaAudioApplication processor;
        processor.prepareToPlay(rate, block);
        playSilenceToSettle(processor, rate, block);
        expectNoClickAtTheSwitches(play(c.input, bypassSchedule, throughProcessor(processor)));
    }
}

// Kept running underneath, the amplifier comes back as current as one that
// was never bypassed: once the fade is over, the same samples bit for bit.
TEST(Bypass, TheAmplifierComesBackAsOneThatNeverWasBypassed)
{
    const std::vector<float> input = sine(length, 220.0, 0.3f);
    cleanProgram();
    RoVaAudioApplication bypassed;
    RoVaAudioApplication never;
    for (RoVaAudioApplication* p : {&bypassed, &never})
    {
        p->prepareToPlay(rate, block);
        playSilenceToSettle(*p, rate, block);
    }
    const std::vector<float> a = play(input, bypassSchedule, throughProcessor(bypassed));
    const std::vector<float> b = play(
        input, [](int) { return false; }, throughProcessor(never));
    const int back = bypassOff + static_cast<int>(std::lround(rate * 0.01)) + block;
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(bitEqual(a.data() + back, b.data() + back, static_cast<int>(a.size()) - back));
    // While bypassed, past the fade, the input itself.
    const int dry = bypassOn + static_cast<int>(std::lround(rate * 0.01)) + block;
    EXPECT_TRUE(bitEqual(a.data() + dry, input.data() + dry, bypassOff - dry));
}

INSTANTIATE_TEST_SUITE_P(Formats, BypassInTheHost, testing::ValuesIn(quarnet_test::pluginFormats()),
                         quarnet_test::formatName);

TEST_P(BypassInTheHost, SwitchesWithoutAStepLargerThanTheSignalsOwn)
{
    cleanProgram();
    std::unique_ptr<juce::AudioPluginInstance> instance = GetParam().load(rate, block);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getBypassParameter(), nullptr);
    instance->prepareToPlay(rate, block);
    playSilenceToSettle(*instance, rate, block);
    const std::vector<float> input = sine(length, 440.0, 0.25f);
    const std::vector<float> y = play(input, bypassSchedule, throughHost(*instance));
    // The bypass took effect: the input passes while it is on.
    const int dry = bypassOn + 4 * block + static_cast<int>(std::lround(rate * 0.01));
    EXPECT_TRUE(bitEqual(y.data() + dry, input.data() + dry, bypassOff - dry));
    expectNoClickAtTheSwitches(y);
    instance->releaseResources();
}

} // namespace transitions_test
