// Measures every factory program's aliasing through the built plug-in, as a
// host plays it (tools/render/ProgramHost.h): a sine at -6 dBFS on the odd
// FFT bin nearest 1, 3 and 5 kHz at 48 kHz, one second to settle, then 2^16
// points of the left output under a Blackman-Harris window; aliasing is the
// energy from 20 Hz to 20 kHz at no harmonic, against the fundamental
// (tools/measure/SoundMeasures.h).
//
//     quarnet_measure_aliasing <Quarnet.vst3> <bank file> <figures file> [<spectra folder>]
//
// prints and writes (tab-separated) each program's figures with its
// oversampling factor; the spectra folder receives each spectrum, in dB
// against the fundamental, for tools/measure/plot_aliasing.py. Exit status 1
// when a program measures above the limits the bank is held to: -50 dB at
// 1 kHz, -57 dB at 3 kHz, -45 dB at 5 kHz.

#include "tools/measure/SoundMeasures.h"
#include "tools/render/ProgramHost.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using program_host::rate;

namespace
{

struct Tone
{
    double target; // Hz
    double limit;  // dB
};

const Tone tones[] = {{1000.0, -50.0}, {3000.0, -57.0}, {5000.0, -45.0}};

std::string fileNameFor(const std::string& programName)
{
    std::string name;
    for (char c : programName)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? static_cast<char>(std::tolower(c)) : '-';
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf(stderr, "usage: %s <Quarnet.vst3> <bank file> <figures file> [<spectra folder>]\n", argv[0]);
        return 2;
    }
    const std::string home = program_host::makeHome();
    if (home.empty())
        return 1;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    program_host::ProgramHost host(home);
    if (!host.open(argv[1], argv[2]))
        return 1;
    juce::File spectra;
    if (argc == 5)
    {
        spectra = juce::File::getCurrentWorkingDirectory().getChildFile(argv[4]);
        spectra.createDirectory();
    }

    std::ofstream out(argv[3]);
    out << "program\toversampling";
    for (const Tone& tone : tones)
        out << "\t" << static_cast<int>(tone.target) << " Hz";
    out << "\n";
    int failures = 0;
    for (int p = 0; p < host.numPrograms(); ++p)
    {
        const std::string name = host.programName(p);
        const float value = static_cast<float>(host.programValue(p, "Parameter 23", 0.5));
        const int factor = 2 << std::min(2, std::max(0, static_cast<int>(value * 3.0f)));
        std::printf("%-22s %dx", name.c_str(), factor);
        out << name << "\t" << factor << "x";
        for (const Tone& tone : tones)
        {
            std::unique_ptr<juce::AudioPluginInstance> instance = host.start(p);
            if (instance == nullptr)
                return 1;
            const int bin = sound_measures::aliasingBin(tone.target, rate);
            const std::vector<double> x = sound_measures::aliasingSine(bin, rate, -6.0, 1.0);
            const std::vector<float> input(x.begin(), x.end());
            const std::vector<std::vector<double>> y = program_host::ProgramHost::play(*instance, input);
            const sound_measures::Aliasing a = sound_measures::measureAliasing(y[0], bin, rate);
            const bool ok = a.relativeDb <= tone.limit;
            failures += ok ? 0 : 1;
            std::printf("  %5.0f Hz %6.1f dB%s", sound_measures::aliasingFrequency(bin, rate), a.relativeDb,
                        ok ? "" : " (over)");
            char text[32];
            std::snprintf(text, sizeof text, "\t%.1f", a.relativeDb);
            out << text;
            if (argc == 5)
            {
                const std::vector<double> power = sound_measures::aliasingSpectrum(y[0]);
                std::ofstream s(
                    spectra
                        .getChildFile(fileNameFor(name) + "-" + std::to_string(static_cast<int>(tone.target)) + ".txt")
                        .getFullPathName()
                        .toStdString());
                s << "# " << name << "\t" << factor << "x\t" << bin << "\t" << a.relativeDb << "\n";
                for (double v : power)
                {
                    std::snprintf(text, sizeof text, "%.2f\n",
                                  10.0 * std::log10(std::max(v, 1e-300)) - a.fundamentalDb);
                    s << text;
                }
            }
        }
        std::printf("\n");
        std::fflush(stdout);
        out << "\n";
    }
    return failures == 0 ? 0 : 1;
}
