/*
 * Computes the fourth-order analog prototype of the network from the four knob positions. Each
 * knob goes through its taper to a resistance. The control resistances are multiplied into the
 * eight factors, and the volume pot and Rx into five volume terms. Each table row then adds its
 * factor times its weighted volume terms (denominator) or its constant (numerator) to the
 * coefficient of its power. The numerator is scaled by RvA once at the end, and updateCoefficients
 * takes the finished analog arrays.
 */
#include "amp/poweramp/KRV1Filter.h"

#include "amp/KnobTaper.h"

namespace Vantor
{

namespace
{

// Products of the control resistances that scale a row of coefficients.
enum Factor
{
    one,
    Rd,
    Rf,
    Rp,
    RdRf,
    RdRp,
    RfRp,
    RdRfRp,
    numFactors
};

// One row of a denominator coefficient: the factor times the sum of the
// constants times the five volume terms (RvA + RvB + Rx, RvA Rx, RvA RvB,
// RvB Rx, RvA RvB Rx).
struct DenominatorRow
{
    // Index 0..4 of the analog coefficient this row adds to; several rows share a power, and their
    // contributions are summed.
    int power;
    Factor factor;
    // Weights of the five volume terms, in the same order as volumeTerms in parametersChanged.
    double constants[5];
};

// One row of a numerator coefficient: the factor times the constant times RvA.
struct NumeratorRow
{
    int power;
    Factor factor;
    // Numerator rows carry no volume terms: RvA, common to every row, is applied once after the
    // sum.
    double constant;
};

// clang-format off
constexpr DenominatorRow denominatorRows[] = {
    {0, one,    {-1.37493682065994e+41, -7.39290680797054e+34, -7.39289305860233e+34, -1.37493682065994e+29, -7.39289305860234e+22}},
    {0, Rd,     {-3.52523512998162e+36, -1.89548598892196e+30, -1.89548246368683e+30, -3.52523512998162e+24, -1.89548246368682e+18}},
    {0, Rf,     {-2.46656419046689e+37, -2.13830116804522e+30, -2.13827650240331e+30, -2.46656419046689e+25, -2.13827650240331e+18}},
    {0, RdRf,   {-1.67751570471877e+32, -3.14688380204185e+24, -3.14671605047138e+24, -1.67751570471877e+20, -3146716050471.38}},
    {1, one,    {-3.09884573400618e+34, -8.65731019152128e+30, -8.65731016053283e+30, -3.09884573400618e+22, -8.65731016053282e+18}},
    {1, Rd,     {-6.47014826569584e+32, -5.6943357554462e+26, -5.69432928529793e+26, -6.47014826569585e+20, -569432928529793.0}},
    {1, Rf,     {-1.37624692774453e+34, -7.67080702334523e+27, -7.67079326087594e+27, -1.37624692774452e+22, -7670793260875940.0}},
    {1, Rp,     {-1.37493682065994e+34, -7.39290680797055e+27, -7.39289305860233e+27, -1.37493682065994e+22, -7392893058602330.0}},
    {1, RdRf,   {-4.68715614411918e+29, -2.00186983009605e+23, -2.0018651429399e+23, -4.68715614411918e+17, -200186514293.99}},
    {1, RdRp,   {-3.52523512998163e+29, -1.89548598892195e+23, -1.89548246368683e+23, -3.52523512998162e+17, -189548246368.683}},
    {1, RfRp,   {-2.46656419046689e+30, -2.13830116804522e+23, -2.13827650240331e+23, -2.46656419046689e+18, -213827650240.331}},
    {1, RdRfRp, {-1.67751570471877e+25, -3.14688380204185e+17, -3.14671605047138e+17, -16775157047187.7, -314671.605047138}},
    {2, one,    {-1.55752967320846e+27, -1.33159568726133e+24, -1.3315956857038e+24, -1557529673208460.0, -1331595685703.8}},
    {2, Rd,     {-1.45685683393707e+26, -4.0723499017219e+22, -4.07234988715333e+22, -145685683393707.0, -40723498871.5333}},
    {2, Rf,     {-3.10020743080811e+27, -8.65800900691803e+23, -8.65800897591596e+23, -3100207430808110.0, -865800897591.598}},
    {2, Rp,     {-3.09884573400618e+27, -8.65731019152127e+23, -8.65731016053281e+23, -3098845734006180.0, -865731016053.283}},
    {2, RdRf,   {-6.47630917433913e+25, -5.82505455153754e+19, -5.82504807522837e+19, -64763091743391.3, -58250480.7522838}},
    {2, RdRp,   {-6.47014826569584e+25, -5.6943357554462e+19, -5.69432928529794e+19, -64701482656958.4, -56943292.8529794}},
    {2, RfRp,   {-1.3101070845898e+24, -2.77900215374679e+19, -2.77900202273609e+19, -1310107084589.8, -27790020.2273609}},
    {2, RdRfRp, {-1.16192101413755e+22, -1063838411740920.0, -1063826792530780.0, -11619210141.3756, -1063.82679253078}},
    {3, Rd,     {-7.32038946407977e+18, -6258499730128240.0, -6258499722807850.0, -7320389.46407977, -6258.49972280785}},
    {3, Rf,     {-1.55752967320846e+20, -1.33159568726133e+17, -1.3315956857038e+17, -155752967.320846, -133159.56857038}},
    {3, Rp,     {-1.55752967320846e+20, -1.33159568726133e+17, -1.3315956857038e+17, -155752967.320846, -133159.56857038}},
    {3, RdRf,   {-1.45749683143397e+19, -4072678344958370.0, -4072678330383410.0, -14574968.3143397, -4072.67833038341}},
    {3, RdRp,   {-1.45685683393707e+19, -4072349901721890.0, -4072349887153330.0, -14568568.3393707, -4072.34988715333}},
    {3, RfRp,   {-1.36169680192466e+17, -6988153967665.04, -6988153831495.37, -136169.680192465, -6.98815383149537}},
    {3, RdRfRp, {-6160908643290210.0, -130718796091.346, -130718789930.437, -6160.90864329021, -0.130718789930437}},
    {4, RdRf,   {-732038946407.977, -625849973.012824, -625849972.280785, -0.732038946407976, -0.000625849972280785}},
    {4, RdRp,   {-732038946407.977, -625849973.012824, -625849972.280785, -0.732038946407976, -0.000625849972280785}},
    {4, RdRfRp, {-639997496.904588, -32844.3236480257, -32844.3230080282, -0.000639997496904587, -3.28443230080282e-08}},
};

// When RvA is 0, every numerator coefficient ends up 0 after the final scaling, whatever these
// rows sum to.
constexpr NumeratorRow numeratorRows[] = {
    {0, one,    3.46272059412831e+42},
    {0, Rd,     8.87815650894631e+37},
    {0, Rf,     9.08598421484365e+37},
    {0, RdRf,   7.46592005798763e+31},
    {1, one,    5.23495233474698e+35},
    {1, Rd,     1.62882088184896e+34},
    {1, Rf,     3.46288063103975e+35},
    {1, Rp,     3.46272059412831e+35},
    {1, RdRf,   9.30537444811646e+30},
    {1, RdRp,   8.87815650894631e+30},
    {1, RfRp,   9.08598421484365e+30},
    {1, RdRfRp, 7.46592005798763e+24},
    {2, one,    -1.55752967320846e+27},
    {2, Rd,     2.46038766343566e+27},
    {2, Rf,     5.23481616506679e+28},
    {2, Rp,     5.23495233474698e+28},
    {2, RdRf,   1.62889606514388e+27},
    {2, RdRp,   1.62882088184896e+27},
    {2, RfRp,   1.60036911443789e+24},
    {2, RdRfRp, 4.27217939170144e+22},
    {3, Rd,     -7.32038946407977e+18},
    {3, Rf,     -1.55752967320846e+20},
    {3, Rp,     -1.55752967320846e+20},
    {3, RdRf,   2.46032366368597e+20},
    {3, RdRp,   2.46038766343566e+20},
    {3, RfRp,   -1.36169680192466e+17},
    {3, RdRfRp, 7518329492139910.0},
    {4, RdRf,   -732038946407.977},
    {4, RdRp,   -732038946407.977},
    {4, RdRfRp, -639997496.904588},
};
// clang-format on

} // namespace

KRV1Filter::KRV1Filter(float sampleRate) : ParametricIIRFilter(sampleRate)
{
    // Fills the analog arrays and coefficients from the parameters' current values, so the filter
    // is usable before any parameter change arrives.
    parametersChanged();
}

void KRV1Filter::parametersChanged()
{
    const double v = logarithmicKnob(parameters[volume]);
    const double d = logarithmicKnob(parameters[depth]);
    const double p = linearKnob(parameters[presence]);
    const double f = linearKnob(parameters[feedback]);

    // RvA and RvB split the 500 kOhm pot, so their sum stays 500000 up to rounding; for example, v
    // = 0.2 gives RvA = 100000 and RvB = 400000.
    const double RvA = v * 500000.0;
    const double RvB = (1.0 - v) * 500000.0;
    const double depthResistance = d * 1000000.0;
    // Inverted so the resistance falls as the knob turns up: p = 0 gives 10000 Ohm, p = 1 gives 0.
    const double presenceResistance = (1.0 - p) * 10000.0;
    const double feedbackResistance = f * 5000.0;

    // Each product is computed once here, so each table row costs one lookup instead of a
    // multiplication chain.
    double factors[numFactors];
    factors[one] = 1.0;
    factors[Rd] = depthResistance;
    factors[Rf] = feedbackResistance;
    factors[Rp] = presenceResistance;
    factors[RdRf] = depthResistance * feedbackResistance;
    factors[RdRp] = depthResistance * presenceResistance;
    factors[RfRp] = feedbackResistance * presenceResistance;
    factors[RdRfRp] = depthResistance * feedbackResistance * presenceResistance;

    // The first term is RvA + RvB + Rx, which stays near 501000 whatever the volume, because RvA +
    // RvB is fixed.
    const double volumeTerms[5] = {RvA + RvB + Rx, RvA * Rx, RvA * RvB, RvB * Rx, RvA * RvB * Rx};

    // Each row's five products summed pairwise: independent additions instead
    // of one chain (this runs at every glide step).
    double denominator[5] = {};
    // Every denominator row for power 4 carries Rd, so when depthResistance is 0 the highest
    // denominator coefficient is 0, and so is the highest numerator one.
    for (const DenominatorRow& row : denominatorRows)
    {
        const double* c = row.constants;
        const double sum = (c[0] * volumeTerms[0] + c[1] * volumeTerms[1]) +
                           (c[2] * volumeTerms[2] + c[3] * volumeTerms[3]) + c[4] * volumeTerms[4];
        // Accumulation into the zeroed array means that a power with no rows keeps a coefficient
        // of 0.
        denominator[row.power] += factors[row.factor] * sum;
    }

    double numerator[5] = {};
    for (const NumeratorRow& row : numeratorRows)
        numerator[row.power] += factors[row.factor] * row.constant;

    // Both arrays must be fully written before updateCoefficients, which reads them as a set.
    for (int k = 0; k <= 4; ++k)
    {
        analogDenominator[k] = denominator[k];
        analogNumerator[k] = numerator[k] * RvA;
    }
    // Only after this do the coefficients reflect the new knob positions.
    updateCoefficients();
}

} // namespace Vantor
