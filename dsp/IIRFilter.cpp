/*
 * Gives the speaker-resonance filter its fixed fourth-order analog prototype and explicitly
 * instantiates the IIR filter templates, in float and double, that the header declares extern.
 */
#include "dsp/IIRFilter.h"

namespace Vantor
{

namespace
{

// Speaker-resonance prototype, index = power of s.
constexpr double speakerResonanceDenominator[5] = {-450228.51684929966, -2426.259410312306, -5.113368535823665,
                                                   -0.008161523760950525, -3.2965550730270195e-07};
constexpr double speakerResonanceNumerator[5] = {-380933.882858662, -3345.4420106879443, -8.127164004165037,
                                                 -0.008201245504436263, -6.546327052622022e-07};

} // namespace

// Copies the double prototype, cast to T, over the analog coefficients, which the base constructor
// left zero, then designs the filter at the given rate.
template <typename T>
SpeakerResonanceFilter<T>::SpeakerResonanceFilter(float sampleRate) : IIRFilter<T, 4, TDFII, 0>(sampleRate)
{
    for (int k = 0; k <= 4; ++k)
    {
        this->analogDenominator[k] = static_cast<T>(speakerResonanceDenominator[k]);
        this->analogNumerator[k] = static_cast<T>(speakerResonanceNumerator[k]);
    }
    // Until this runs the digital coefficients are all zero, so the filter would output only
    // zeros.
    this->updateCoefficients();
}

// Every type the header declares extern must be instantiated here, or code that includes the
// header fails to link.
template class BaseIIRFilter<float>;
template class BaseIIRFilter<double>;
template class TDFII<float>;
template class TDFII<double>;
template class IIRFilter<double, 2, TDFII, 0>;
template class IIRFilter<double, 3, TDFII, 0>;
template class IIRFilter<double, 4, TDFII, 0>;
template class IIRFilter<double, 5, TDFII, 0>;
template class IIRFilter<float, 4, TDFII, 0>;
template class ParametricIIRFilter<double, 2, 2, TDFII, 0>;
template class ParametricIIRFilter<double, 3, 4, TDFII, 0>;
template class ParametricIIRFilter<double, 4, 4, TDFII, 0>;
template class ParametricIIRFilter<double, 5, 1, TDFII, 0>;
template class SpeakerResonanceFilter<float>;
template class SpeakerResonanceFilter<double>;

} // namespace Vantor
