// The shipped factory bank "KELM AUDIO": the plug-in reads it, writes it back
// byte for byte, its programs stay inside every range, and each one, played
// with a plucked-string test signal at -12 dBFS, is as loud as the others,
// sounds as its name promises and apart from every other, and keeps its
// aliasing low.

#include "ProcessorTestSupport.h"
#include "amp/MetadataKeys.h"
#include "support/PluckedString.h"

#include "dsp/SignalAnalysis.h"
#include "tools/measure/SoundMeasures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace factory_bank_test
{

using namespace processor_test;
using Vantor::String;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

std::string textOf(const String& s)
{
    return std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

struct Output
{
    std::vector<double> left;
    std::vector<double> right;
    bool finite = true;

    double peakDb() const
    {
        double peak = 0.0;
        for (const std::vector<double>* channel : {&left, &right})
            for (double v : *channel)
                peak = std::max(peak, std::abs(v));
        return 20.0 * std::log10(std::max(peak, 1e-30));
    }
};

// The signal through the current program from a reset and a settling silence on, at
// 48 kHz in blocks of 256, the same signal on both inputs.
Output render(RoVaAudioApplication& processor, const std::vector<float>& signal)
{
    processor.resetProcessing();
    playSilenceToSettle(processor, rate, block);
    Output out;
    out.left.reserve(signal.size());
    out.right.reserve(signal.size());
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < signal.size(); pos += block)
    {
        const int n = static_cast<int>(std::min<size_t>(block, signal.size() - pos));
        juce::AudioBuffer<float> buffer(2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, signal.data() + pos, n);
        processor.processBlock(buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            const float l = buffer.getSample(0, i);
            const float r = buffer.getSample(1, i);
            out.finite = out.finite && std::isfinite(l) && std::isfinite(r);
            out.left.push_back(l);
            out.right.push_back(r);
        }
    }
    return out;
}

std::vector<double> widened(const std::vector<float>& x)
{
    return std::vector<double>(x.begin(), x.end());
}

void setParameter(RoVaAudioApplication& processor, int index, float value)
{
    processor.getParameters()[index]->setValueNotifyingHost(value);
}

// Harmonics 2-10 against the fundamental over t0..t1 seconds, Hann-windowed
// (the tone decays, so a plain window would leak).
double thd(const std::vector<double>& y, double frequency, double t0, double t1)
{
    const auto first = static_cast<size_t>(t0 * rate);
    const auto count = static_cast<size_t>((t1 - t0) * rate);
    std::vector<double> w(y.begin() + static_cast<std::ptrdiff_t>(first),
                          y.begin() + static_cast<std::ptrdiff_t>(first + count));
    for (size_t i = 0; i < count; ++i)
        w[i] *= 0.5 - 0.5 * std::cos(2.0 * signal_analysis::pi * static_cast<double>(i) / static_cast<double>(count));
    double sum = 0.0;
    for (int h = 2; h <= 10; ++h)
        sum += std::norm(signal_analysis::dft(w, h * frequency / rate));
    return std::sqrt(sum) / std::abs(signal_analysis::dft(w, frequency / rate));
}

// What a program's name promises, as a guitarist reads it.
enum class Style
{
    clean,         // full lows, no audible distortion
    brightClean,   // clean with a top that rings
    edgeOfBreakUp, // clean when picked softly, breaks up when dug in
    crunch,        // distorted with a mid push
    bodyCrunch,    // a crunch whose chords keep their body
    roar,          // cranked: thick lows under forward mids
    highGain,      // saturated even when picked softly, tight lows, no fizz
    lead,          // high gain with the mids forward
    metal          // high gain with scooped, not hollow, mids
};

const std::map<std::string, Style> styles = {
    {"American Clean", Style::clean},
    {"Jazz Box Warm", Style::clean},
    {"Chime Twang", Style::brightClean},
    {"Wide Ambient Clean", Style::clean},
    {"Edge of Break-Up", Style::edgeOfBreakUp},
    {"Blues Crunch", Style::crunch},
    {"Classic Rock Crunch", Style::bodyCrunch},
    {"Plexi Roar", Style::roar},
    {"High Gain Lead", Style::lead},
    {"Tight Modern Rhythm", Style::highGain},
    {"Scooped Metal", Style::metal},
};

bool isHighGain(Style style)
{
    return style == Style::highGain || style == Style::lead || style == Style::metal;
}

// The program's level in a band against the dry phrase's, in dB: how the
// program shapes that part of the guitar.
struct Bands
{
    double deep;     // 40-100 Hz: the low E and G fundamentals
    double low;      // 100-250 Hz: body
    double mid;      // 400-1200 Hz
    double presence; // 1.2-3 kHz
    double top;      // 5-10 kHz: fizz
};

Bands bandsOf(const std::vector<double>& wet, const std::vector<double>& dry)
{
    const std::vector<double> w = signal_analysis::averagedPowerSpectrum(wet, 4096);
    const std::vector<double> d = signal_analysis::averagedPowerSpectrum(dry, 4096);
    auto gain = [&](double low, double high)
    { return signal_analysis::bandPowerDb(w, rate, low, high) - signal_analysis::bandPowerDb(d, rate, low, high); };
    return {gain(40.0, 100.0), gain(100.0, 250.0), gain(400.0, 1200.0), gain(1200.0, 3000.0), gain(5000.0, 10000.0)};
}

// Fizz: the output's own level from 6 to 12 kHz against 0.5 to 2 kHz, in dB.
double fizzOf(const std::vector<double>& wet)
{
    const std::vector<double> w = signal_analysis::averagedPowerSpectrum(wet, 4096);
    return signal_analysis::bandPowerDb(w, rate, 6000.0, 12000.0) -
           signal_analysis::bandPowerDb(w, rate, 500.0, 2000.0);
}

// One program's measured sound: band relations on the guitar phrase and the
// distortion of the amplifier (cabinet and curve stages off) for a 196 Hz
// tone plucked at -36, -24 and -12 dBFS.
struct Sound
{
    double deepVsLow, lowVsMid, lowVsPresence, topVsPresence, midVsPresence, fizz;
    double thdQuiet, thdSoft, thdFull;
};

Sound measure(RoVaAudioApplication& processor, int program)
{
    processor.selectProgram(program, true);
    const std::vector<float> phrase = quarnet_test::guitarTestPhrase(rate);
    const std::vector<double> wet = render(processor, phrase).left;
    const Bands b = bandsOf(wet, widened(phrase));
    Sound s{b.deep - b.low,
            b.low - b.mid,
            b.low - b.presence,
            b.top - b.presence,
            b.mid - b.presence,
            fizzOf(wet),
            0.0,
            0.0,
            0.0};
    // Impedance curve, EQ curve and cabinet off: the head's own distortion.
    for (int index : {25, 27, 29})
        setParameter(processor, index, 0.0f);
    double* thds[] = {&s.thdQuiet, &s.thdSoft, &s.thdFull};
    const double levels[] = {-36.0, -24.0, -12.0};
    for (int i = 0; i < 3; ++i)
        *thds[i] = thd(render(processor, quarnet_test::tonePluck(rate, 196.0, levels[i], 0.7)).left, 196.0, 0.1, 0.6);
    processor.selectProgram(program, true);
    return s;
}

// Hiss of a guitar's pickups and cable, about 68 dB below the playing level.
std::vector<float> withHiss(std::vector<float> x, size_t trailing)
{
    x.resize(x.size() + trailing, 0.0f);
    std::uint32_t seed = 99u;
    const double amplitude = std::pow(10.0, -80.0 / 20.0) * std::sqrt(3.0); // -80 dBFS RMS
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v += static_cast<float>(amplitude * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

double rmsDb(const std::vector<double>& y, double t0, double t1)
{
    const auto first = static_cast<size_t>(t0 * rate);
    const auto last = std::min(y.size(), static_cast<size_t>(t1 * rate));
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += y[i] * y[i];
    return 10.0 * std::log10(sum / static_cast<double>(last - first) + 1e-30);
}

} // namespace

TEST(FactoryBank, ThePlugInReadsAndWritesItByteForByte)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank* bank = processor.findCurrentBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->name == String("KELM AUDIO"));
    Vantor::Variant json = Vantor::Variant::createObject();
    bank->toJSON(json);
    EXPECT_EQ(textOf(Vantor::JSON::toString(json)), factoryBankBytes());
}

TEST(FactoryBank, ProgramsAreNamedApartAndStayInsideEveryRange)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_GE(bank.programs.getSize(), 8);
    ASSERT_LE(bank.programs.getSize(), 12);
    const Vantor::Program start = RoVaAudioApplication::createStartProgram();
    std::set<std::string> names;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        const Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.getName()));
        EXPECT_TRUE(names.insert(textOf(program.getName().toLowerCase())).second);
        ASSERT_EQ(program.getNumParameters(), 38);
        for (int i = 0; i < 38; ++i)
        {
            EXPECT_TRUE(program.parameters[i]->name == start.parameters[i]->name) << i;
            const float v = program.parameters[i]->value.load();
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        // Eq Status does nothing: left at its default.
        EXPECT_EQ(program.parameters[24]->value.load(), 0.0f);
        const Vantor::ParametricComponent::Metadata* routing = program.findMetadata(RoVaMetadata::routingKey);
        ASSERT_NE(routing, nullptr);
        ASSERT_TRUE(routing->value.isString());
        const String& r = routing->value.getString();
        EXPECT_TRUE(r == RoVaMetadata::monoRouting || r == RoVaMetadata::monoStereoRouting ||
                    r == RoVaMetadata::stereoRouting);
        EXPECT_NE(program.findMetadata(RoVaMetadata::cab1IRPathKey), nullptr);
        EXPECT_NE(program.findMetadata(RoVaMetadata::cab2IRPathKey), nullptr);
    }
}

TEST(FactoryBank, EachProgramReachesTheChainsWhenSelected)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    std::set<int> cabinets;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        processor.selectProgram(p, true);
        const Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.getName()));
        for (int i = 2; i <= 36; ++i)
            EXPECT_EQ(processor.amplifier1.getParameterValue(i - 1), program.parameters[i]->value.load()) << i;
        EXPECT_EQ(processor.routingMode.load(), RoVaAudioApplication::routingModeFor(
                                                    program.findMetadata(RoVaMetadata::routingKey)->value.getString()));
        cabinets.insert(processor.amplifier1.getCabinetSimulator().getModelIndex());
    }
    // Voiced through different cabinets, not one for all.
    EXPECT_GE(cabinets.size(), 6u);
}

// The shipped bank installed and a processor prepared at 48 kHz, on it.
class PlayedFactoryBank : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearBanksFolder();
        installFactoryBank();
        processorHolder = std::make_unique<RoVaAudioApplication>();
        processorHolder->prepareToPlay(rate, block);
    }

    std::unique_ptr<RoVaAudioApplication> processorHolder;
};

// Stepping through the bank keeps the loudness: every program's integrated
// loudness (both channels) on the render tool's phrase (a plucked low E, a
// strummed chord and a palm-muted riff, each peaking at -12 dBFS) lies
// within 1 LU of the bank's mean, and no signal peaks above -1 dBFS.
TEST_F(PlayedFactoryBank, EveryProgramIsAsLoudAsTheBankAndPeaksUnderMinusOneDecibel)
{
    RoVaAudioApplication& processor = *processorHolder;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    const std::vector<float> phrase = quarnet_test::guitarTestPhrase(rate);
    std::vector<double> loudness;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        processor.selectProgram(p, true);
        const std::string name = textOf(bank.programs[p]->getName());
        SCOPED_TRACE(name);
        const Output out = render(processor, phrase);
        EXPECT_TRUE(out.finite);
        loudness.push_back(sound_measures::integratedLoudness({out.left, out.right}, rate));
        std::printf("%-22s %6.2f LUFS, peak %6.2f dBFS\n", name.c_str(), loudness.back(), out.peakDb());
        EXPECT_LE(out.peakDb(), -1.0);
        EXPECT_GE(out.peakDb(), -24.0);
    }
    double mean = 0.0;
    for (double l : loudness)
        mean += l;
    mean /= static_cast<double>(loudness.size());
    for (int p = 0; p < bank.programs.getSize(); ++p)
        EXPECT_NEAR(loudness[static_cast<size_t>(p)], mean, 1.0) << textOf(bank.programs[p]->getName());
}

// No two programs sound alike: for every pair, some third-octave band from
// 80 Hz to 8 kHz differs by more than 2 dB in its share of the program's
// power (the band balance on the phrase, so the overall level drops out).
TEST_F(PlayedFactoryBank, EveryPairOfProgramsDiffersClearlyInSomeBand)
{
    RoVaAudioApplication& processor = *processorHolder;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    const std::vector<float> phrase = quarnet_test::guitarTestPhrase(rate);
    std::vector<std::vector<double>> balances;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        processor.selectProgram(p, true);
        const Output out = render(processor, phrase);
        balances.push_back(sound_measures::thirdOctaveBalance({out.left, out.right}, rate));
    }
    for (size_t a = 0; a < balances.size(); ++a)
        for (size_t b = a + 1; b < balances.size(); ++b)
            EXPECT_GT(sound_measures::largestBandDifference(balances[a], balances[b]), 2.0)
                << textOf(bank.programs[static_cast<int>(a)]->getName()) << " and "
                << textOf(bank.programs[static_cast<int>(b)]->getName());
}

// Aliasing as shipped: a sine at -6 dBFS on the odd FFT bin nearest 1, 3 and
// 5 kHz through the whole processor at the program's own settings; the
// energy at no harmonic from 20 Hz to 20 kHz stays 50, 57 and 45 dB under
// the fundamental, on every program (the high-gain ones are the test).
TEST_F(PlayedFactoryBank, EveryProgramKeepsItsAliasingUnderTheLimits)
{
    RoVaAudioApplication& processor = *processorHolder;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    const struct
    {
        double frequency, limit;
    } tones[] = {{1000.0, -50.0}, {3000.0, -57.0}, {5000.0, -45.0}};
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        processor.selectProgram(p, true);
        const std::string name = textOf(bank.programs[p]->getName());
        SCOPED_TRACE(name);
        std::printf("%-22s", name.c_str());
        for (const auto& tone : tones)
        {
            const int bin = sound_measures::aliasingBin(tone.frequency, rate);
            const std::vector<double> x = sound_measures::aliasingSine(bin, rate, -6.0, 1.0);
            const Output out = render(processor, std::vector<float>(x.begin(), x.end()));
            const double aliasing = sound_measures::measureAliasing(out.left, bin, rate).relativeDb;
            std::printf("  %4.0f Hz %6.1f dB", tone.frequency, aliasing);
            EXPECT_LE(aliasing, tone.limit) << tone.frequency << " Hz";
        }
        std::printf("\n");
    }
}

// Each program measured against what its name promises. Band levels are the
// program's level in a band against the dry phrase's (so the guitar's own
// spectrum drops out): "deep" 40-100 Hz, "low" 100-250 Hz, "mid" 400-1200 Hz,
// "presence" 1.2-3 kHz, "top" 5-10 kHz; fizz is the output's own level from 6
// to 12 kHz against 0.5 to 2 kHz. Distortion is the head's alone, on a 196 Hz
// tone plucked at -36, -24 and -12 dBFS.
//   clean: the deep lows within 6 dB of the body, the body from 3 dB under to
//          8 dB over the mids and no more than 8 dB under the presence (a
//          cabinet's roll-off, not a thin or honky amp); under 1 % distortion
//          for a soft pluck, under 2 % for a full one.
//   bright clean: as clean, with the top within 6 dB of the presence.
//   edge of break-up: the deep lows within 6 dB of the body, the body no more
//          than 6 dB under the mids and 8 dB under the presence; under 3 %
//          soft, over 5 % when dug in.
//   crunch: the mids at least 3 dB over the body; over 10 % on a soft pluck.
//   body crunch: as crunch, with the deep lows within 6 dB of the body (the
//          chords keep their low end).
//   roar: the mids at least level with the body, the deep lows within 6 dB
//          of it and the body no more than 8 dB under the presence (thick,
//          not thin); over 10 % on a soft pluck.
//   high gain: the deep lows at least 10 dB under the body (tight palm mutes);
//          over 20 % even at -36 dBFS; fizz at least 22 dB down.
//   lead: as high gain, with the mids within 3 dB of the presence (forward).
//   metal: as high gain, with the mids 3 to 12 dB under the body (scooped,
//          not hollow).
//   every program but the bright clean: the top at least 6 dB under the
//          presence.
TEST_F(PlayedFactoryBank, EachProgramSoundsAsItsNamePromises)
{
    RoVaAudioApplication& processor = *processorHolder;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    std::printf("%-22s %9s %9s %9s %9s %9s %6s %8s %8s %8s\n", "program", "deep-low", "low-mid", "low-pres", "top-pres",
                "mid-pres", "fizz", "thd-36", "thd-24", "thd-12");
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        const std::string name = textOf(bank.programs[p]->getName());
        SCOPED_TRACE(name);
        const auto style = styles.find(name);
        ASSERT_NE(style, styles.end()) << "a factory program of no known style";
        const Sound s = measure(processor, p);
        std::printf("%-22s %+9.1f %+9.1f %+9.1f %+9.1f %+9.1f %+6.1f %7.1f%% %7.1f%% %7.1f%%\n", name.c_str(),
                    s.deepVsLow, s.lowVsMid, s.lowVsPresence, s.topVsPresence, s.midVsPresence, s.fizz,
                    100.0 * s.thdQuiet, 100.0 * s.thdSoft, 100.0 * s.thdFull);
        if (style->second == Style::brightClean)
        {
            EXPECT_GE(s.topVsPresence, -6.0);
        }
        else
        {
            EXPECT_LE(s.topVsPresence, -6.0);
        }
        switch (style->second)
        {
            case Style::clean:
            case Style::brightClean:
                EXPECT_NEAR(s.deepVsLow, 0.0, 6.0);
                EXPECT_GE(s.lowVsMid, -3.0);
                EXPECT_LE(s.lowVsMid, 8.0);
                EXPECT_GE(s.lowVsPresence, -8.0);
                EXPECT_LT(s.thdSoft, 0.01);
                EXPECT_LT(s.thdFull, 0.02);
                break;
            case Style::edgeOfBreakUp:
                EXPECT_NEAR(s.deepVsLow, 0.0, 6.0);
                EXPECT_GE(s.lowVsMid, -6.0);
                EXPECT_GE(s.lowVsPresence, -8.0);
                EXPECT_LT(s.thdSoft, 0.03);
                EXPECT_GT(s.thdFull, 0.05);
                break;
            case Style::crunch:
            case Style::bodyCrunch:
                EXPECT_LE(s.lowVsMid, -3.0);
                EXPECT_GT(s.thdSoft, 0.10);
                if (style->second == Style::bodyCrunch)
                {
                    EXPECT_NEAR(s.deepVsLow, 0.0, 6.0);
                }
                break;
            case Style::roar:
                EXPECT_LE(s.lowVsMid, 0.0);
                EXPECT_NEAR(s.deepVsLow, 0.0, 6.0);
                EXPECT_GE(s.lowVsPresence, -8.0);
                EXPECT_GT(s.thdSoft, 0.10);
                break;
            case Style::highGain:
            case Style::lead:
            case Style::metal:
                EXPECT_LE(s.deepVsLow, -10.0);
                EXPECT_GT(s.thdQuiet, 0.20);
                EXPECT_LE(s.fizz, -22.0);
                if (style->second == Style::lead)
                {
                    EXPECT_GE(s.midVsPresence, -3.0);
                }
                if (style->second == Style::metal)
                {
                    EXPECT_GE(s.lowVsMid, 3.0);
                    EXPECT_LE(s.lowVsMid, 12.0);
                }
                break;
        }
    }
}

// Hiss of -80 dBFS under the palm-muted riff and after it: a program with a
// gate silences the hiss once the riff stops (at least 40 dB under the notes,
// where the high-gain programs without it leave the hiss only 10 dB under)
// and lets every note through as it is (within 0.5 dB of the same program
// ungated). The high-gain programs all have their gate set.
TEST_F(PlayedFactoryBank, GatedProgramsSilenceHissBetweenRiffsAndKeepTheNotes)
{
    RoVaAudioApplication& processor = *processorHolder;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    const std::vector<float> riff = quarnet_test::palmMutedRiff(rate);
    const double riffEnd = static_cast<double>(riff.size()) / rate;
    const std::vector<float> hissy = withHiss(riff, static_cast<size_t>(0.6 * rate));
    const double eighth = 60.0 / 140.0 / 2.0;
    // The six palm mutes, each while it sounds.
    auto notesDb = [&](const std::vector<double>& y)
    {
        double sum = 0.0;
        for (int i = 0; i < 6; ++i)
            sum += std::pow(10.0, rmsDb(y, eighth * i, eighth * (i + 0.7)) / 10.0);
        return 10.0 * std::log10(sum / 6.0);
    };
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        const std::string name = textOf(bank.programs[p]->getName());
        SCOPED_TRACE(name);
        processor.selectProgram(p, true);
        const float threshold = bank.programs[p]->parameters[1]->value.load();
        const auto style = styles.find(name);
        ASSERT_NE(style, styles.end());
        if (isHighGain(style->second))
        {
            EXPECT_GT(threshold, 0.0f) << "no gate";
        }
        if (threshold <= 0.0f)
            continue;
        const std::vector<double> gated = render(processor, hissy).left;
        setParameter(processor, 1, 0.0f);
        const std::vector<double> open = render(processor, hissy).left;
        processor.selectProgram(p, true);
        const double notes = notesDb(gated);
        const double tail = rmsDb(gated, riffEnd + 0.1, riffEnd + 0.5) - notes;
        std::printf("%-22s hiss after the riff %6.1f dB under the notes (%5.1f dB ungated)\n", name.c_str(), -tail,
                    notesDb(open) - rmsDb(open, riffEnd + 0.1, riffEnd + 0.5));
        EXPECT_LE(tail, -40.0);
        EXPECT_NEAR(notes, notesDb(open), 0.5);
    }
}

} // namespace factory_bank_test
