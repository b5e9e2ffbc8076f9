// A start or a re-activation plays its input from the first sample: the valves
// settle while the host prepares, not under the first notes. A plucked chord
// from sample 0, through a fresh instance or one re-activated after it played,
// sounds as the same chord after two seconds of silence: in both formats as
// their hosts drive them (the VST3 through JUCE's VST3 hosting, the LV2
// through lilv, each with its oversampling factor chosen before its
// activation, as a host restoring a session does), at every factor and at
// 44.1, 48 and 96 kHz. Each case prints the largest difference over the
// first 0.3 s relative to the chord's RMS there. (What remains is round-off:
// the cabinet's partitioned convolution meets the chord at another place in
// its partitions after the two seconds.)

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "support/PluckedString.h"
#include "support/QuarnetPluginFormats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace first_note_test
{

using namespace processor_test;

namespace
{

constexpr int block = 256;
constexpr double comparedSeconds = 0.3;
constexpr double boundDb = -60.0;

enum class Start
{
    fresh,
    // Played the chord for half a second, then deactivated and activated.
    reactivated
};

struct Case
{
    const char* format; // "VST3" or "LV2"
    double rate;
    int factor;
    Start start;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.format << " " << c.rate << " Hz " << c.factor << "x"
              << (c.start == Start::fresh ? " fresh" : " reactivated");
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(c.format) + "At" + std::to_string(static_cast<int>(c.rate)) + "HzAt" +
           std::to_string(c.factor) + "x" + (c.start == Start::fresh ? "Fresh" : "Reactivated");
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const char* format : {"VST3", "LV2"})
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int factor : {2, 4, 8})
                for (Start start : {Start::fresh, Start::reactivated})
                    cases.push_back({format, rate, factor, start});
    return cases;
}

// Parameter 23's value for the factor.
float factorValue(int factor)
{
    return factor == 2 ? 0.0f : (factor == 4 ? 0.5f : 1.0f);
}

using Output = std::array<std::vector<float>, 2>;

// One instance as its format's host drives it, on the factory bank's first
// program ("American Clean", whose "Mono/Stereo" routing runs the right
// side's delay and cabinet too) with its factor chosen before it is
// activated.
class Host
{
public:
    virtual ~Host() = default;
    // The input on both inputs, in blocks; each output's samples appended
    // to `out`.
    virtual void play(const std::vector<float>& input, Output& out) = 0;
    virtual void reactivate() = 0;
    explicit operator bool() const { return ready; }

protected:
    bool ready = false;
};

class Vst3Host final : public Host
{
public:
    Vst3Host(double rate, int factor) : rate(rate)
    {
        const auto& formats = quarnet_test::pluginFormats();
        const auto vst3 = std::find_if(formats.begin(), formats.end(), [](const quarnet_test::PluginFormat& f)
                                       { return std::string(f.name) == "VST3"; });
        instance = vst3->load(rate, block);
        if (instance == nullptr)
            return;
        quarnet_test::processorParameters(*instance)[RoVaAudioApplication::oversamplingParameter]
            ->setValueNotifyingHost(factorValue(factor));
        instance->prepareToPlay(rate, block);
        ready = true;
    }
    ~Vst3Host() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    void play(const std::vector<float>& input, Output& out) override
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (size_t at = 0; at < input.size(); at += block)
        {
            const int n = static_cast<int>(std::min<size_t>(block, input.size() - at));
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom(ch, 0, input.data() + at, n);
            instance->processBlock(view, midi);
            for (int ch = 0; ch < 2; ++ch)
                out[static_cast<size_t>(ch)].insert(out[static_cast<size_t>(ch)].end(), view.getReadPointer(ch),
                                                    view.getReadPointer(ch) + n);
        }
    }

    void reactivate() override
    {
        instance->releaseResources();
        instance->prepareToPlay(rate, block);
    }

private:
    double rate;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

class Lv2Host final : public Host
{
public:
    Lv2Host(double rate, int factor)
        : instance(block, block, true, rate,
                   [factor](lv2_test::Instance& i)
                   {
                       // The port's own range (the normalised value mapped onto it).
                       const uint32_t ports = lilv_plugin_get_num_ports(lv2_test::Bundle::get().plugin);
                       std::vector<float> minimum(ports), maximum(ports);
                       lilv_plugin_get_port_ranges_float(lv2_test::Bundle::get().plugin, minimum.data(),
                                                         maximum.data(), nullptr);
                       const uint32_t port =
                           lv2_test::firstParameterPort + RoVaAudioApplication::oversamplingParameter;
                       i.parameterPort(RoVaAudioApplication::oversamplingParameter) =
                           minimum[port] + factorValue(factor) * (maximum[port] - minimum[port]);
                   })
    {
        ready = static_cast<bool>(instance);
    }

    void play(const std::vector<float>& input, Output& out) override
    {
        for (size_t at = 0; at < input.size(); at += block)
        {
            const int n = static_cast<int>(std::min<size_t>(block, input.size() - at));
            instance.run(input.data() + at, input.data() + at, n);
            for (int ch = 0; ch < 2; ++ch)
            {
                const std::vector<float>& played = instance.lastAudio(2 + ch);
                out[static_cast<size_t>(ch)].insert(out[static_cast<size_t>(ch)].end(), played.begin(),
                                                    played.begin() + n);
            }
        }
    }

    void reactivate() override
    {
        lilv_instance_deactivate(instance.get());
        lilv_instance_activate(instance.get());
    }

private:
    lv2_test::Instance instance;
};

std::unique_ptr<Host> hostFor(const Case& c)
{
    if (std::string(c.format) == "VST3")
        return std::make_unique<Vst3Host>(c.rate, c.factor);
    return std::make_unique<Lv2Host>(c.rate, c.factor);
}

std::vector<float> chordAt(double rate)
{
    std::vector<float> chord = quarnet_test::strummedChord(rate);
    chord.resize(static_cast<size_t>(std::lround(rate * comparedSeconds)), 0.0f);
    return chord;
}

// The chord after two seconds of silence through a fresh instance: what a
// settled amplifier plays. Once per format, rate and factor.
const Output& settledChord(const Case& c)
{
    static std::map<std::tuple<std::string, double, int>, Output> played;
    const auto key = std::make_tuple(std::string(c.format), c.rate, c.factor);
    const auto found = played.find(key);
    if (found != played.end())
        return found->second;
    Output out;
    const std::unique_ptr<Host> host = hostFor(c);
    EXPECT_TRUE(*host);
    if (*host)
    {
        std::vector<float> input(static_cast<size_t>(std::lround(c.rate * 2.0)), 0.0f);
        const std::vector<float> chord = chordAt(c.rate);
        input.insert(input.end(), chord.begin(), chord.end());
        host->play(input, out);
        for (std::vector<float>& channel : out)
            channel.erase(channel.begin(), channel.end() - static_cast<std::ptrdiff_t>(chord.size()));
    }
    return played.emplace(key, out).first->second;
}

class TheFirstNote : public testing::TestWithParam<Case>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Starts, TheFirstNote, testing::ValuesIn(allCases()), caseName);

TEST_P(TheFirstNote, PlaysAsAfterALongSilence)
{
    const Case c = GetParam();
    clearBanksFolder();
    installFactoryBank();
    const Output& settled = settledChord(c);
    const std::vector<float> chord = chordAt(c.rate);

    Output out;
    const std::unique_ptr<Host> host = hostFor(c);
    ASSERT_TRUE(*host);
    if (c.start == Start::reactivated)
    {
        // Loud history first, which the re-activation must clear.
        Output before;
        host->play(chord, before);
        host->play(chord, before);
        host->reactivate();
    }
    host->play(chord, out);

    double largest = 0.0, sum = 0.0;
    size_t count = 0;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        ASSERT_EQ(out[ch].size(), chord.size());
        ASSERT_EQ(settled[ch].size(), chord.size());
        for (size_t i = 0; i < chord.size(); ++i)
        {
            largest = std::max(largest, std::abs(static_cast<double>(out[ch][i]) - settled[ch][i]));
            sum += static_cast<double>(settled[ch][i]) * settled[ch][i];
            ++count;
        }
    }
    const double rms = std::sqrt(sum / static_cast<double>(count));
    ASSERT_GT(rms, 0.0) << "the settled instance plays the chord";
    const double relativeDb = largest > 0.0 ? 20.0 * std::log10(largest / rms) : -INFINITY;
    std::printf("%s %.0f Hz %dx %s: largest difference %.1f dB relative to the chord's RMS\n", c.format, c.rate,
                c.factor, c.start == Start::fresh ? "fresh" : "reactivated", relativeDb);
    EXPECT_LT(relativeDb, boundDb);
}

} // namespace first_note_test
