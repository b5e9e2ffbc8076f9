// Prints the analog prototypes of the tone stack and the power-amplifier
// filter at the knob settings of the pictures, one line per setting:
// name, knob that sweeps, its position, then the denominator and the
// numerator coefficients (index = power of s). plot.py compiles and runs it
// against a built tree, so the pictures show what the code computes.

#include "amp/poweramp/KRV1Filter.h"
#include "amp/preamp/SloTonestack.h"

#include <cstdio>

namespace
{

template <typename Filter>
void print(const char* name, const char* knob, float position, const Filter& filter)
{
    std::printf("%s %s %.3f", name, knob, static_cast<double>(position));
    for (int k = 0; k <= Filter::order; ++k)
        std::printf(" %.17g", filter.analogDenominator[k]);
    for (int k = 0; k <= Filter::order; ++k)
        std::printf(" %.17g", filter.analogNumerator[k]);
    std::printf("\n");
}

template <typename Filter, typename Make>
void sweep(const char* name, const char* knob, int index, Make make)
{
    for (float position : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        Filter filter = make();
        filter.setParameter(index, position, true);
        print(name, knob, position, filter);
    }
}

} // namespace

int main()
{
    // The tone stack with every knob at the middle and the volume full up.
    auto tonestack = []
    {
        Vantor::SloTonestack f(44100.0f, 2887.243546690913);
        f.setParameter(Vantor::SloTonestack::volume, 1.0f, true);
        return f;
    };
    sweep<Vantor::SloTonestack>("tonestack", "bass", Vantor::SloTonestack::bass, tonestack);
    sweep<Vantor::SloTonestack>("tonestack", "middle", Vantor::SloTonestack::middle, tonestack);
    sweep<Vantor::SloTonestack>("tonestack", "treble", Vantor::SloTonestack::treble, tonestack);

    auto powerAmp = [] { return Vantor::KRV1Filter(44100.0f); };
    sweep<Vantor::KRV1Filter>("poweramp", "depth", Vantor::KRV1Filter::depth, powerAmp);
    sweep<Vantor::KRV1Filter>("poweramp", "presence", Vantor::KRV1Filter::presence, powerAmp);
    return 0;
}
