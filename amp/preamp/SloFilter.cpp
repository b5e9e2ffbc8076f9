/*
 * Sets the analog prototypes of four preamp filters. SloFilter1, 3 and 4 have fixed coefficients
 * that depend only on the source resistance, computed once in the constructor. SloFilter2
 * recomputes its fifth-order coefficients from one gain knob, tapered and split across a 500 kOhm
 * pot into RA and RB, whenever its parameter changes. Each finishes by passing its analog arrays
 * to updateCoefficients.
 */
#include "amp/preamp/SloFilter.h"

#include "amp/KnobTaper.h"

namespace Vantor
{

namespace
{

// The two-slope gain taper: (g + g) * 0.1 up to the middle, then 1.8 per unit.
constexpr unsigned gainTaperLaw = 5;

} // namespace

SloFilter1::SloFilter1(float sampleRate, double sourceResistance)
    : IIRFilter(sampleRate), sourceResistance(sourceResistance)
{
    // The source resistance enters only the denominator, and only linearly in its higher
    // coefficients; the numerator is fixed.
    const double Rs = sourceResistance;
    analogDenominator[0] = 400534047830.3708;
    analogDenominator[1] = 428.092011888067 * Rs + 390170926.41605;
    analogDenominator[2] = 0.072095619345234 * Rs + 4628.98223789251;
    analogNumerator[0] = 398541341144.575;
    analogNumerator[1] = 387592291.959425;
    analogNumerator[2] = 41.2502367792091;
    updateCoefficients();
}

SloFilter2::SloFilter2(float sampleRate, double sourceResistance)
    : ParametricIIRFilter(sampleRate), sourceResistance(sourceResistance)
{
    // Computes the coefficients from the parameter's current value so the filter is usable at
    // once.
    parametersChanged();
}

void SloFilter2::parametersChanged()
{
    const double t = taperedKnob(parameters[0], gainTaperLaw);
    // RA + RB stays 500000. At t = 0.5 both are 250000, and RARB reaches its largest value of
    // 6.25e10; at either end of the knob RARB is 0.
    const double RA = t * 500000.0;
    const double RB = (1.0 - t) * 500000.0;
    const double Rs = sourceResistance;
    const double RARB = RA * RB;

    // A zero constant term with a nonzero denominator[0] gives zero response at DC.
    analogNumerator[0] = 0.0;
    // Every numerator term carries RA, so at t = 0 the whole numerator is 0.
    analogNumerator[1] = 10953.7573126649 * RA;
    analogNumerator[2] = 19.5648013093199 * RA + 1.09537573126649e-05 * RARB;
    analogNumerator[3] = 0.00871302860886756 * RA + 1.95648013093199e-08 * RARB;
    analogNumerator[4] = 8.04038551336948e-10 * RA + 8.71302860886756e-12 * RARB;
    analogNumerator[5] = 8.04038551336948e-19 * RARB;

    // RA + RB is fixed, so this coefficient does not move with the knob.
    analogDenominator[0] = 660406456470.191 + 345762.539034 * (RA + RB);
    analogDenominator[1] = 6197542724.47717 + 11630.8922128686 * RA + 12243.5012359654 * RB + 14528.9420423442 * Rs +
                           0.000370787372998882 * RARB + 0.007606775858748 * (RA + RB) * Rs;
    analogDenominator[2] = 4982919.19446233 + 20.7353050791037 * RA + 26.4418411647743 * RB + 23.0840869157163 * Rs +
                           1.24914553098204e-05 * RARB + 1.48969678044823e-05 * RA * Rs +
                           2.83743663126113e-05 * RB * Rs + 8.1573222059754e-12 * RARB * Rs;
    analogDenominator[3] = 338.279491643728 + 0.0104605782228377 * RA + 0.0147246869535275 * RB +
                           0.00993753135240695 * Rs + 2.29240577350728e-08 * RARB + 9.35625268920973e-09 * RA * Rs +
                           2.98356086741995e-08 * RB * Rs + 1.63880475361369e-14 * RARB * Rs;
    analogDenominator[4] = 6.20179068013501e-07 * RA + 9.58458559657228e-07 * RB + 6.20179068013501e-07 * Rs +
                           1.17783974064206e-11 * RARB + 1.74849908893479e-12 * RA * Rs +
                           1.03682112577588e-11 * RB * Rs + 1.0271404893676e-17 * RARB * Rs;
    // At t = 0, RA is 0 and only the RB * Rs term remains.
    analogDenominator[5] = 6.20179068013501e-16 * (RARB + RB * Rs) + 1.74849908893479e-21 * RARB * Rs;

    updateCoefficients();
}

SloFilter3::SloFilter3(float sampleRate, double sourceResistance)
    : IIRFilter(sampleRate), sourceResistance(sourceResistance)
{
    const double Rs = sourceResistance;
    analogDenominator[0] = 4107346.45719516;
    analogDenominator[1] = 0.0903616220582936 * Rs + 133159.194461596;
    analogDenominator[2] = 7.20738103077967e-06 * Rs + 9.98396821590579;
    analogDenominator[3] = 1.57919742434664e-11 * Rs + 7.42222805234896e-06;
    // The zero constant term gives zero response at DC.
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 90361.6229619098;
    analogNumerator[2] = 6.59578124235447;
    analogNumerator[3] = 0.0;
    updateCoefficients();
}

SloFilter4::SloFilter4(float sampleRate, double sourceResistance)
    : IIRFilter(sampleRate), sourceResistance(sourceResistance)
{
    const double Rs = sourceResistance;
    analogDenominator[0] = 465763.567159161;
    analogDenominator[1] = 0.0107125620446607 * Rs + 3476.56974360528;
    analogDenominator[2] = 1.52726201935282e-05 * Rs + 3.33575152506629;
    analogDenominator[3] = 4.41927338962244e-09 * Rs + 0.000135141403381616;
    // The only term is Rs, so with a source resistance of 0 the highest denominator coefficient is
    // 0.
    analogDenominator[4] = 1.35141403381616e-13 * Rs;
    // The zero constant term gives zero response at DC, as in SloFilter3.
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 2940.38563224514;
    analogNumerator[2] = 3.21101985135028;
    analogNumerator[3] = 3.74996940685148e-07;
    analogNumerator[4] = 0.0;
    updateCoefficients();
}

} // namespace Vantor
