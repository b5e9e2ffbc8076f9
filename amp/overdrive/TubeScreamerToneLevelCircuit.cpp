/*
 * Builds the analog transfer function of the tone and level network from two knob positions, then
 * hands it to the IIR base to discretise. Each potentiometer is split by its tapered position into
 * two legs around fixed resistors and one capacitor. The constructor feeds every stored parameter
 * through parameterChanging before one redesign.
 */
#include "amp/overdrive/TubeScreamerToneLevelCircuit.h"

#include "amp/KnobTaper.h"

namespace Vantor
{

TubeScreamerToneLevelCircuit::TubeScreamerToneLevelCircuit(float sampleRate) : ParametricIIRFilter(sampleRate)
{
    for (int i = 0; i < numParameters; ++i)
        parameterChanging(i, parameters[i]);
    parametersChanged();
}

void TubeScreamerToneLevelCircuit::parametersChanged()
{
    // A negative law converts to a large unsigned one, which leaves the position untapered.
    const double T = taperedKnob(parameters[tone], static_cast<unsigned>(toneTaperLaw));
    // Example: a tapered tone of 0.25 gives legs of 5 kOhm and 15 kOhm; the two legs always sum to
    // 20 kOhm.
    const double Ra = 20000.0 * T;
    const double Rb = 20000.0 * (1.0 - T);
    const double L = taperedKnob(parameters[level], static_cast<unsigned>(levelTaperLaw));
    const double La = 100000.0 * L;
    const double Lb = 100000.0 * (1.0 - L);

    constexpr double Rs = 1000.0;
    constexpr double R1 = 510000.0;
    constexpr double R2 = 10000.0;
    constexpr double R3 = 220.0;
    constexpr double R4 = 1000.0;
    constexpr double C = 2.2e-7;

    const double P = La * Lb + R1 * (La + Lb);
    const double Q = Ra * Rb + R3 * (Ra + Rb);

    // The s² term of the numerator is zero. The (Ra + Rb) factor in both constant terms cancels,
    // so their ratio depends on the level alone.
    analogNumerator[0] = R1 * R2 * La * (Ra + Rb);
    analogNumerator[1] = C * R1 * R2 * La * (R4 * Ra + Q);
    analogNumerator[2] = 0.0;
    analogDenominator[0] = (R2 + Rs) * P * (Ra + Rb);
    analogDenominator[1] = C * P * ((R2 + Rs) * Q + Rs * R2 * (Ra + 2.0 * Rb));
    analogDenominator[2] = C * C * Rs * R2 * P * Q;

    // Called once, after all six coefficients are written.
    updateCoefficients();
}

} // namespace Vantor
