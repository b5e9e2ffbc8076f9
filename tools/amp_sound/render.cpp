// Renders test signals through the preamplifier and the whole head at four
// times 44.1 kHz and prints what plot.py draws, one record per line:
//   levels <model> <gain> <input dBFS> <output fundamental dBFS>   (1 kHz sine)
//   harmonics <model> <gain> <h1> .. <h20>   (amplitudes, 1 kHz at -40 dBFS)
//   sine <model> <gain> <samples>            (three periods of that sine)
//   phrase <model> <samples>                 (the guitar phrase, every 16th sample)
//   phraseInput <samples>
// plot.py compiles and runs it against a built tree, so the pictures show what
// the code computes.

#include "amp/GuitarSignals.h"
#include "amp/head/RovaAmplifier.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

using namespace Vantor;
namespace gs = guitar_signals;

constexpr float rate = 176400.0f;
constexpr int block = 2048;

// The preamplifier alone, or the head at its defaults, with "Preamp Gain" set.
struct Model
{
    std::unique_ptr<SloPreamp> preamp;
    std::unique_ptr<RovaAmplifier> head;

    Model(bool whole, float gain)
    {
        if (whole)
        {
            head = std::make_unique<RovaAmplifier>("Kelm Audio ROVA Amplifier", 44100.0f);
            head->setSampleRate(rate);
            head->setBlockSize(block);
            head->setParameter(RovaAmplifier::preampGain, gain);
        }
        else
        {
            preamp = std::make_unique<SloPreamp>(rate);
            preamp->setBlockSize(block);
            preamp->setParameter(SloPreamp::gain, gain);
        }
    }

    std::vector<double> render(const std::vector<double>& x)
    {
        return head ? gs::render(*head, x, block) : gs::render(*preamp, x, block);
    }
};

void print(const char* tag, const char* model, const std::vector<double>& values, size_t first, size_t count,
           size_t step, float gain = -1.0f)
{
    std::printf("%s %s", tag, model);
    if (gain >= 0.0f)
        std::printf(" %.2f", static_cast<double>(gain));
    for (size_t i = first; i < first + count && i < values.size(); i += step)
        std::printf(" %.9g", values[i]);
    std::printf("\n");
}

} // namespace

int main()
{
    const float gains[] = {0.0f, 0.5f, 1.0f};
    for (bool whole : {false, true})
    {
        const char* name = whole ? "head" : "preamp";
        for (float gain : gains)
        {
            for (int dB = -70; dB <= 0; dB += 2)
            {
                Model m(whole, gain);
                const std::vector<double> y = m.render(gs::sine(rate, 1000.0, std::pow(10.0, dB / 20.0), 0.3));
                const double h1 = gs::harmonic(y, rate, 1000.0, 1, 0.1);
                std::printf("levels %s %.2f %d %.6f\n", name, static_cast<double>(gain), dB, 20.0 * std::log10(h1));
            }
            Model m(whole, gain);
            const std::vector<double> y = m.render(gs::sine(rate, 1000.0, 0.01, 0.5));
            std::vector<double> h;
            for (int k = 1; k <= 20; ++k)
                h.push_back(gs::harmonic(y, rate, 1000.0, k, 0.2));
            print("harmonics", name, h, 0, h.size(), 1, gain);
            // Three periods, starting at an upward zero crossing of the input.
            const size_t period = static_cast<size_t>(rate / 1000.0f);
            print("sine", name, y, y.size() - 3 * period * 10, 3 * period, 1, gain);
        }
        Model m(whole, 0.5f);
        const std::vector<double> x = gs::guitarPhrase(rate, 0.25);
        print("phrase", name, m.render(x), 0, x.size(), 16);
        if (whole)
            print("phraseInput", "guitar", x, 0, x.size(), 16);
    }
    return 0;
}
