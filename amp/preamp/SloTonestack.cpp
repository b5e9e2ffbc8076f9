/*
 * Turns the tone stack's knob positions into the third-order analog transfer function of its
 * passive network, then has the base filter rebuild its coefficients. The constructor and every
 * parameter change both run parametersChanged. It maps the knobs through their tapers, splits each
 * pot into the resistances on either side of its wiper, and combines them with the fixed parts
 * into closed-form polynomial coefficients. The numerator and denominator arrays and
 * updateCoefficients belong to the inherited filter.
 */
#include "amp/preamp/SloTonestack.h"

#include "amp/KnobTaper.h"

namespace Vantor
{

namespace
{

// Fixed parts of the network (ohms, farads).
constexpr double trebleCapacitor = 4.7e-10;
constexpr double bassCapacitor = 2.2e-8;
constexpr double middleCapacitor = 2.2e-8;
constexpr double slopeResistor = 47000.01;
constexpr double loadResistor = 1000000.01;
// Track values of the pots: each knob fraction splits a track into two parts whose sum stays at
// the full value.
constexpr double treblePot = 250000.0;
constexpr double bassPot = 1000000.0;
constexpr double middlePot = 25000.0;
constexpr double volumePot = 1000000.0;

} // namespace

SloTonestack::SloTonestack(float sampleRate, double sourceResistance)
    : ParametricIIRFilter(sampleRate), sourceResistance(sourceResistance)
{
    // Fills the coefficients at construction from the current parameter values, so the filter has
    // them before any parameter changes.
    parametersChanged();
}

void SloTonestack::parametersChanged()
{
    // Each mapped position scales a pot track below as a fraction, with one minus it for the
    // track's other part.
    const double t = linearKnob(parameters[treble]);
    const double m = linearKnob(parameters[middle]);
    const double b = logarithmicKnob(parameters[bass]);
    const double v = logarithmicKnob(parameters[volume]);

    // Treble wiper between Rt2 (towards the treble capacitor) and Rt1; the
    // bass pot in series with the middle pot's upper part; the middle wiper
    // over Rm to ground; the volume wiper between Rv2 and Rv1.
    const double Rt1 = t * treblePot;
    const double Rt2 = (1.0 - t) * treblePot;
    // With m = 0.4, Rm = 10000 and the middle pot adds 15000 here; if b came out as 0.1, Rb =
    // 100000 + 15000 = 115000.
    const double Rb = b * bassPot + (1.0 - m) * middlePot;
    const double Rm = m * middlePot;
    const double Rv1 = v * volumePot;
    // Rv1 and Rv2 add up to 1000000 at any v; at v = 0, Rv1 = 0, so the gain below and the whole
    // numerator become zero.
    const double Rv2 = (1.0 - v) * volumePot;
    const double Rs = sourceResistance;
    const double Rslope = slopeResistor;
    const double RL = loadResistor;
    const double C1 = trebleCapacitor;
    const double C2 = bassCapacitor;
    const double C3 = middleCapacitor;

    // The volume track loads the treble wiper in parallel with RL.
    const double Rv = Rv1 + Rv2;

    // Dk = RL*Rv*Ak + (RL + Rv)*Bk and Nk = RL*Rv1*Ek, from tools/tone_stack/derive.py.
    const double B0 = Rb + Rm + Rt1;
    const double A1 = C1 * (Rb + Rm + Rs + Rt1 + Rt2) + C2 * (Rb + Rm + Rs + Rslope) + C3 * (Rm + Rs + Rslope);
    const double B1 =
        C1 * (Rs + Rt2) * (Rb + Rm + Rt1) +
        C2 * (Rb * Rs + Rb * Rslope + Rb * Rt1 + Rm * Rs + Rm * Rslope + Rm * Rt1 + Rs * Rt1 + Rslope * Rt1) +
        C3 * (Rb * Rm + Rb * Rs + Rb * Rslope + Rm * Rs + Rm * Rslope + Rm * Rt1 + Rs * Rt1 + Rslope * Rt1);
    const double A2 = C1 * C2 *
                          (Rb * Rslope + Rb * Rt1 + Rb * Rt2 + Rm * Rslope + Rm * Rt1 + Rm * Rt2 + Rs * Rslope +
                           Rs * Rt1 + Rs * Rt2 + Rslope * Rt1 + Rslope * Rt2) +
                      C1 * C3 *
                          (Rb * Rm + Rb * Rs + Rb * Rslope + Rm * Rslope + Rm * Rt1 + Rm * Rt2 + Rs * Rslope +
                           Rs * Rt1 + Rs * Rt2 + Rslope * Rt1 + Rslope * Rt2) +
                      C2 * C3 * Rb * (Rm + Rs + Rslope);
    const double B2 = C1 * C2 *
                          (Rb * Rs * Rslope + Rb * Rs * Rt1 + Rb * Rs * Rt2 + Rb * Rslope * Rt2 + Rb * Rt1 * Rt2 +
                           Rm * Rs * Rslope + Rm * Rs * Rt1 + Rm * Rs * Rt2 + Rm * Rslope * Rt2 + Rm * Rt1 * Rt2 +
                           Rs * Rslope * Rt1 + Rs * Rt1 * Rt2 + Rslope * Rt1 * Rt2) +
                      C1 * C3 *
                          (Rb * Rm * Rs + Rb * Rm * Rt2 + Rb * Rs * Rslope + Rb * Rs * Rt2 + Rb * Rslope * Rt2 +
                           Rm * Rs * Rslope + Rm * Rs * Rt1 + Rm * Rs * Rt2 + Rm * Rslope * Rt2 + Rm * Rt1 * Rt2 +
                           Rs * Rslope * Rt1 + Rs * Rt1 * Rt2 + Rslope * Rt1 * Rt2) +
                      C2 * C3 * Rb * (Rm * Rs + Rm * Rslope + Rm * Rt1 + Rs * Rt1 + Rslope * Rt1);
    const double A3 =
        C1 * C2 * C3 * Rb *
        (Rm * Rslope + Rm * Rt1 + Rm * Rt2 + Rs * Rslope + Rs * Rt1 + Rs * Rt2 + Rslope * Rt1 + Rslope * Rt2);
    const double B3 = C1 * C2 * C3 * Rb *
                      (Rm * Rs * Rslope + Rm * Rs * Rt1 + Rm * Rs * Rt2 + Rm * Rslope * Rt2 + Rm * Rt1 * Rt2 +
                       Rs * Rslope * Rt1 + Rs * Rt1 * Rt2 + Rslope * Rt1 * Rt2);
    const double E1 = C1 * (Rb + Rm + Rt1) + C2 * (Rb + Rm) + C3 * Rm;
    const double E2 = C1 * C2 * (Rb * Rslope + Rb * Rt1 + Rb * Rt2 + Rm * Rslope + Rm * Rt1 + Rm * Rt2 + Rslope * Rt1) +
                      C1 * C3 * (Rb * Rm + Rb * Rslope + Rm * Rslope + Rm * Rt1 + Rm * Rt2 + Rslope * Rt1) +
                      C2 * C3 * Rb * Rm;
    const double E3 = C1 * C2 * C3 * Rb * (Rm * Rslope + Rm * Rt1 + Rm * Rt2 + Rslope * Rt1);

    const double parallel = RL * Rv;
    const double sum = RL + Rv;
    // B0 has no A0 partner, which is the same as taking A0 as 1: D0 = RL*Rv + (RL + Rv)*B0. Index
    // k holds the coefficient of s to the power k.
    analogDenominator[0] = parallel + sum * B0;
    analogDenominator[1] = parallel * A1 + sum * B1;
    analogDenominator[2] = parallel * A2 + sum * B2;
    analogDenominator[3] = parallel * A3 + sum * B3;

    const double gain = RL * Rv1;
    // With no constant term, the response is zero at DC.
    analogNumerator[0] = 0.0;
    analogNumerator[1] = gain * E1;
    analogNumerator[2] = gain * E2;
    analogNumerator[3] = gain * E3;

    // Must come after both arrays are filled; otherwise the filter would be built from the
    // previous coefficients.
    updateCoefficients();
}

} // namespace Vantor
