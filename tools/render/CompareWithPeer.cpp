// Times Quarnet against a peer amplifier plug-in, both hosted the same way
// (JUCE's hosting, see ProgramHost.h), alternately in one thread:
//
//     quarnet_compare_with_peer [--seconds S] [--rounds N] [--blocks 1,8,...] [--factors 2,4,8]
//                               [--prepared N] [--program NAME]
//                               <Quarnet.vst3|Quarnet.lv2> <bank file> [<peer LV2 bundle>]
//
// Without a peer it times Quarnet alone: so the Windows build of the tool
// (no LV2 there) times the Windows VST3 under Wine, against the Linux
// build's figures on the same core (tools/render/compare_with_windows.sh).
//
// Quarnet plays the bank's program (default "American Clean", with its own
// routing) at each oversampling factor, the peer its default settings. For
// every block size and factor both get a fresh instance, prepared for the
// block size (Quarnet for --prepared frames where given) at 48 kHz and past a
// warm-up in that block size, then
// play S seconds (default 60) of plucked low E notes, one every 1.5 s, in
// blocks of that size (rounded up to whole blocks), N rounds (default 5),
// Quarnet then the peer in each
// round. Prints each one's real-time factor (seconds of audio per second of
// this thread's CPU time; the median, with the lowest and highest round) and
// the ratio of the medians, Quarnet over the peer, and Quarnet's cost per
// sample at each block size relative to its cost at the largest. Run it from
// a Release build on one otherwise idle core
// (tools/render/compare_with_peer.sh).

#include "tests/support/PluckedString.h"
#include "tools/render/ProgramHost.h"

#if JUCE_PLUGINHOST_LV2
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

using program_host::rate;

namespace
{

// The figures' stream: the peer writes its own messages to the standard
// output, which goes to /dev/null while the tool runs.
FILE* report = stdout;

struct Options
{
    double seconds = 60.0;
    int rounds = 5;
    std::vector<int> blocks{1, 8, 16, 32, 128, 512};
    std::vector<int> factors{2, 4, 8};
    int prepared = 0; // 0: each block size
    std::string program = "American Clean";
    const char* quarnet = nullptr;
    const char* bank = nullptr;
    const char* peer = nullptr;
};

std::vector<int> numberList(const char* text)
{
    std::vector<int> list;
    for (const juce::String& item : juce::StringArray::fromTokens(text, ",", ""))
        if (item.getIntValue() > 0)
            list.push_back(item.getIntValue());
    return list;
}

bool parse(int argc, char** argv, Options& o)
{
    int a = 1;
    for (; a + 1 < argc && std::string(argv[a]).rfind("--", 0) == 0; a += 2)
    {
        const std::string flag = argv[a];
        if (flag == "--seconds")
            o.seconds = std::atof(argv[a + 1]);
        else if (flag == "--rounds")
            o.rounds = std::atoi(argv[a + 1]);
        else if (flag == "--blocks")
            o.blocks = numberList(argv[a + 1]);
        else if (flag == "--factors")
            o.factors = numberList(argv[a + 1]);
        else if (flag == "--prepared")
            o.prepared = std::atoi(argv[a + 1]);
        else if (flag == "--program")
            o.program = argv[a + 1];
        else
            return false;
    }
    if ((argc - a != 2 && argc - a != 3) || !(o.seconds > 0.0) || o.rounds < 1 || o.blocks.empty() || o.factors.empty())
        return false;
    for (int b : o.blocks)
        if (o.prepared > 0 && b > o.prepared)
            return false;
    o.quarnet = argv[a];
    o.bank = argv[a + 1];
    o.peer = argc - a == 3 ? argv[a + 2] : nullptr;
#if !JUCE_PLUGINHOST_LV2
    if (o.peer != nullptr)
        return false; // no LV2 hosting in this build
#endif
    return true;
}

// The low E plucked every 1.5 s for `seconds`, at -12 dBFS peak.
std::vector<float> pluckedTone(double seconds)
{
    const std::vector<float> pluck = quarnet_test::pluckedLowE(rate);
    std::vector<float> out(static_cast<size_t>(std::lround(seconds * rate)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = pluck[i % pluck.size()];
    return out;
}

// Seconds of audio per second of CPU for one pass of the signal.
double realTimeFactor(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal, int block)
{
    juce::AudioBuffer<float> audio(signal);
    const double before = program_host::threadSeconds();
    program_host::playInBlocks(instance, audio, block);
    const double spent = program_host::threadSeconds() - before;
    return static_cast<double>(signal.getNumSamples()) / rate / std::max(spent, 1e-9);
}

struct Spread
{
    double median, lowest, highest;
};

Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return {median, v.front(), v.back()};
}

int compare(const Options& o, const std::string& home)
{
    program_host::ProgramHost quarnet(home);
    if (!quarnet.open(o.quarnet, o.bank))
        return 1;
    const int program = quarnet.programNamed(o.program);
    if (program < 0)
    {
        std::fprintf(stderr, "no program \"%s\" in %s\n", o.program.c_str(), o.bank);
        return 1;
    }
    // The peer, when there is one: an LV2 bundle.
    std::unique_ptr<juce::AudioPluginFormat> peerFormat;
    juce::PluginDescription peerFound;
    if (o.peer != nullptr)
    {
        peerFormat = program_host::formatNamed("LV2");
        if (peerFormat == nullptr || !program_host::findPlugin(*peerFormat, o.peer, peerFound))
            return 1;
    }

    // Whole blocks of every size: a shorter last call makes the peer rebuild
    // its convolver, which at times crashes it.
    int whole = 1;
    for (int block : o.blocks)
        whole = std::lcm(whole, block);
    const auto wholeBlocks = (static_cast<long>(o.seconds * rate) + whole - 1) / whole;
    const std::vector<float> tone = pluckedTone(static_cast<double>(wholeBlocks * whole) / rate);
    juce::AudioBuffer<float> signal(2, static_cast<int>(tone.size()));
    for (int c = 0; c < 2; ++c)
        signal.copyFrom(c, 0, tone.data(), static_cast<int>(tone.size()));

    const juce::String prepared =
        o.prepared > 0 ? juce::String(o.prepared) + " frames" : juce::String("the block size");
    if (peerFormat != nullptr)
        std::fprintf(report,
                     "Quarnet \"%s\" against %s, 48 kHz, %.0f s of plucked low E, %d rounds, Quarnet prepared for "
                     "%s, the peer for the block size\n",
                     o.program.c_str(), peerFound.name.toRawUTF8(), o.seconds, o.rounds, prepared.toRawUTF8());
    else
        std::fprintf(report, "Quarnet \"%s\", 48 kHz, %.0f s of plucked low E, %d rounds, prepared for %s\n",
                     o.program.c_str(), o.seconds, o.rounds, prepared.toRawUTF8());
    std::fprintf(report, "real-time factors: median (lowest .. highest round)\n\n");
    if (peerFormat != nullptr)
        std::fprintf(report, "%6s %6s  %-26s %-26s %6s\n", "block", "factor", "Quarnet", "peer", "ratio");
    else
        std::fprintf(report, "%6s %6s  %-26s\n", "block", "factor", "Quarnet");
    std::map<int, std::map<int, double>> quarnetMedians; // factor -> block -> median
    for (int block : o.blocks)
        for (int factor : o.factors)
        {
            const int prepared = o.prepared > 0 ? o.prepared : block;
            std::unique_ptr<juce::AudioPluginInstance> ours = quarnet.start(program, prepared, block);
            // The peer always for the block size: gx_amp's convolver, prepared
            // for more frames than it is called with, rebuilds itself while
            // it runs and at times crashes.
            std::unique_ptr<juce::AudioPluginInstance> theirs =
                peerFormat != nullptr ? program_host::startInstance(*peerFormat, peerFound, block, block) : nullptr;
            if (ours == nullptr || (peerFormat != nullptr && theirs == nullptr))
                return 1;
            juce::AudioProcessorParameter* oversampling =
                ours->getParameters()[program_host::oversamplingParameter];
            oversampling->setValueNotifyingHost(program_host::oversamplingValue(factor));
            if (program_host::oversamplingOf(oversampling->getValue()) != factor)
            {
                std::fprintf(stderr, "Quarnet does not take the factor %d\n", factor);
                return 1;
            }
            // Past the change of factor before timing.
            program_host::warmUp(*ours, block);

            std::vector<double> ourFactors, theirFactors;
            for (int round = 0; round < o.rounds; ++round)
            {
                ourFactors.push_back(realTimeFactor(*ours, signal, block));
                if (theirs != nullptr)
                    theirFactors.push_back(realTimeFactor(*theirs, signal, block));
            }
            const Spread q = spreadOf(ourFactors);
            quarnetMedians[factor][block] = q.median;
            char ourText[64], theirText[64];
            std::snprintf(ourText, sizeof ourText, "%.2fx (%.2f .. %.2f)", q.median, q.lowest, q.highest);
            if (theirs != nullptr)
            {
                const Spread p = spreadOf(theirFactors);
                std::snprintf(theirText, sizeof theirText, "%.2fx (%.2f .. %.2f)", p.median, p.lowest, p.highest);
                std::fprintf(report, "%6d %5dx  %-26s %-26s %6.2f\n", block, factor, ourText, theirText,
                             q.median / p.median);
                theirs->releaseResources();
            }
            else
                std::fprintf(report, "%6d %5dx  %-26s\n", block, factor, ourText);
            std::fflush(report);
            ours->releaseResources();
        }

    const int largest = *std::max_element(o.blocks.begin(), o.blocks.end());
    std::fprintf(report, "\nQuarnet's cost per sample relative to block %d\n%6s", largest, "block");
    for (int factor : o.factors)
        std::fprintf(report, " %6dx", factor);
    std::fprintf(report, "\n");
    for (int block : o.blocks)
    {
        std::fprintf(report, "%6d", block);
        for (int factor : o.factors)
            std::fprintf(report, " %7.2f", quarnetMedians[factor][largest] / quarnetMedians[factor][block]);
        std::fprintf(report, "\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--rounds N] [--blocks 1,8,...] [--factors 2,4,8] [--prepared N]\n"
                     "       [--program NAME] <Quarnet.vst3|Quarnet.lv2> <bank file> [<peer LV2 bundle>]\n",
                     argv[0]);
        return 2;
    }
    const std::string home = program_host::makeHome();
    if (home.empty())
        return 1;
#if JUCE_PLUGINHOST_LV2
    if (options.peer != nullptr)
    {
        const int nothing = ::open("/dev/null", O_WRONLY);
        FILE* const figures = ::fdopen(::dup(STDOUT_FILENO), "w");
        if (nothing >= 0 && figures != nullptr && ::dup2(nothing, STDOUT_FILENO) >= 0)
            report = figures;
    }
#endif
    const juce::ScopedJuceInitialiser_GUI juceStarted;
    return compare(options, home);
}
