// Plays the factory bank through the built plug-in, as a host does (see
// ProgramHost.h): each program is fed a plucked low E, a strummed chord and a
// palm-muted riff (each at -12 dBFS peak, 48 kHz, half a second apart).
//
//     quarnet_render_programs [--factor N] <Quarnet.vst3> <bank file> <output folder> [<figures file>]
//
// writes one stereo WAV per program (and the dry signal) and prints each
// program's integrated loudness (both channels), peak and band balance in
// third-octave bands from 80 Hz to 8 kHz, with the bank's loudness spread and
// the closest pair of programs; the figures file (tab-separated) keeps them
// for the bank's documentation. Exit status 1 when a program's output is not
// finite or peaks above -1 dBFS. With --factor every program plays at that
// oversampling factor (2, 4 or 8) instead of its own: two builds' renders at
// each factor show how far a change moves the sound.
//
//     quarnet_render_programs --cost <Quarnet.vst3> <bank file> <cost file>
//
// times every program on the phrase (the best of five passes, CPU time of
// this thread) and writes its real-time factor, seconds of audio per second
// of CPU, with its oversampling factor. Run it from a Release build on one
// otherwise idle core (tools/render/measure_cost.sh).

#include "tests/support/PluckedString.h"
#include "tools/measure/SoundMeasures.h"
#include "tools/render/ProgramHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using program_host::oversamplingOf;
using program_host::rate;
using program_host::threadSeconds;

namespace
{

// 32-bit float: two builds' renders compare sample for sample
// (scripts/lib/renders.py).
bool writeWav(const juce::File& file, const std::vector<std::vector<double>>& channels)
{
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels.size()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const int length = static_cast<int>(channels[0].size());
    juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()), length);
    for (size_t c = 0; c < channels.size(); ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(static_cast<int>(c), i, static_cast<float>(channels[c][static_cast<size_t>(i)]));
    return writer->writeFromAudioSampleBuffer(buffer, 0, length);
}

std::string fileNameFor(const std::string& programName)
{
    std::string name;
    for (char c : programName)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? static_cast<char>(std::tolower(c)) : '-';
    return name;
}

struct Figures
{
    std::string name;
    double loudness = 0.0;
    double peak = 0.0;
    std::vector<double> balance;
};

int render(program_host::ProgramHost& host, const char* folderPath, const char* figuresPath, int factor)
{
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(folderPath));
    folder.createDirectory();
    const std::vector<float> signal = quarnet_test::guitarTestPhrase(rate);
    const std::vector<double> dry(signal.begin(), signal.end());
    writeWav(folder.getChildFile("dry.wav"), {dry});
    const std::vector<double> centres = sound_measures::thirdOctaveCentres();

    std::vector<Figures> all;
    int failures = 0;
    std::printf("%-22s %8s %8s  band balance 80 Hz .. 8 kHz (dB of the whole)\n", "program", "LUFS", "peak");
    for (int p = 0; p < host.numPrograms(); ++p)
    {
        std::unique_ptr<juce::AudioPluginInstance> instance = host.start(p);
        if (instance == nullptr)
            return 1;
        if (factor != 0)
        {
            instance->getParameters()[program_host::oversamplingParameter]->setValueNotifyingHost(
                program_host::oversamplingValue(factor));
            program_host::warmUp(*instance, program_host::renderBlock);
        }
        const std::vector<std::vector<double>> wet = program_host::ProgramHost::play(*instance, signal);
        instance->releaseResources();
        bool finite = true;
        for (const std::vector<double>& channel : wet)
            for (double v : channel)
                finite = finite && std::isfinite(v);

        Figures f;
        f.name = host.programName(p);
        f.loudness = sound_measures::integratedLoudness(wet, rate);
        f.peak = sound_measures::peakDb(wet);
        f.balance = sound_measures::thirdOctaveBalance(wet, rate);
        const bool ok = finite && f.peak <= -1.0;
        failures += ok ? 0 : 1;
        std::printf("%-22s %8.2f %8.2f ", f.name.c_str(), f.loudness, f.peak);
        for (double b : f.balance)
            std::printf(" %5.1f", b);
        std::printf("%s\n", finite ? (ok ? "" : "  PEAK ABOVE -1 dBFS") : "  NOT FINITE");
        writeWav(folder.getChildFile(fileNameFor(f.name) + ".wav"), wet);
        all.push_back(f);
    }

    double mean = 0.0;
    for (const Figures& f : all)
        mean += f.loudness;
    mean /= static_cast<double>(all.size());
    double lowest = all[0].loudness, highest = all[0].loudness;
    for (const Figures& f : all)
    {
        lowest = std::min(lowest, f.loudness);
        highest = std::max(highest, f.loudness);
    }
    double closest = 1e9;
    std::string pair;
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = a + 1; b < all.size(); ++b)
        {
            const double d = sound_measures::largestBandDifference(all[a].balance, all[b].balance);
            if (d < closest)
            {
                closest = d;
                pair = all[a].name + " / " + all[b].name;
            }
        }
    std::printf("loudness: mean %.2f LUFS, from %+.2f to %+.2f LU about it (spread %.2f LU)\n", mean, lowest - mean,
                highest - mean, highest - lowest);
    std::printf("closest pair: %s, largest band difference %.2f dB\n", pair.c_str(), closest);

    if (figuresPath != nullptr)
    {
        std::ofstream out(figuresPath);
        out << "program\tloudness LUFS\tpeak dBFS";
        for (double c : centres)
            out << "\t" << static_cast<long>(std::lround(c)) << " Hz";
        out << "\n";
        char text[64];
        // The guitar itself, for reference: the comment line holds its figures.
        Figures guitar;
        guitar.name = "# dry phrase";
        guitar.loudness = sound_measures::integratedLoudness(dry, rate);
        guitar.peak = sound_measures::peakDb({dry});
        guitar.balance = sound_measures::thirdOctaveBalance({dry}, rate);
        all.insert(all.begin(), guitar);
        for (const Figures& f : all)
        {
            out << f.name;
            std::snprintf(text, sizeof text, "\t%.2f\t%.1f", f.loudness, f.peak);
            out << text;
            for (double b : f.balance)
            {
                std::snprintf(text, sizeof text, "\t%.1f", b);
                out << text;
            }
            out << "\n";
        }
    }
    return failures == 0 ? 0 : 1;
}

int cost(program_host::ProgramHost& host, const char* costPath)
{
    const std::vector<float> signal = quarnet_test::guitarTestPhrase(rate);
    const double seconds = static_cast<double>(signal.size()) / rate;
    std::ofstream out(costPath);
    out << "program\toversampling\treal-time factor\n";
    for (int p = 0; p < host.numPrograms(); ++p)
    {
        std::unique_ptr<juce::AudioPluginInstance> instance = host.start(p);
        if (instance == nullptr)
            return 1;
        double best = 1e9;
        for (int pass = 0; pass < 5; ++pass)
        {
            const double before = threadSeconds();
            program_host::ProgramHost::play(*instance, signal);
            best = std::min(best, threadSeconds() - before);
        }
        instance->releaseResources();
        const int factor = oversamplingOf(host.programValue(p, "Parameter 23", 0.5));
        std::printf("%-22s %dx  %6.1f x real time\n", host.programName(p).c_str(), factor, seconds / best);
        char text[64];
        std::snprintf(text, sizeof text, "\t%dx\t%.0f\n", factor, seconds / best);
        out << host.programName(p) << text;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int factor = 0;
    if (argc > 2 && std::string(argv[1]) == "--factor")
    {
        factor = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    const bool costing = argc == 5 && std::string(argv[1]) == "--cost";
    if ((!costing && argc != 4 && argc != 5) || (factor != 0 && (costing || (factor != 2 && factor != 4 && factor != 8))))
    {
        std::fprintf(stderr,
                     "usage: %s [--factor 2|4|8] <Quarnet.vst3> <bank file> <output folder> [<figures file>]\n"
                     "       %s --cost <Quarnet.vst3> <bank file> <cost file>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const int first = costing ? 2 : 1;
    const std::string home = program_host::makeHome();
    if (home.empty())
        return 1;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    program_host::ProgramHost host(home);
    if (!host.open(argv[first], argv[first + 1]))
        return 1;
    if (costing)
        return cost(host, argv[4]);
    return render(host, argv[3], argc == 5 ? argv[4] : nullptr, factor);
}
