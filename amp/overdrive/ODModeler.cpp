/*
 * Models the overdrive in three passes over each block, running in place after the first. The
 * first pass is a one-pole high-pass into the drive clipper, then a one-pole low-pass, with the
 * dry input added. The second is the tone and level network. The third is the output clipper.
 * parameterChanged converts each knob position into coefficients, clipper settings or a network
 * parameter. updateSampleRate recovers both corner frequencies from the stored coefficients and
 * redesigns them at the new rate. The constructor applies every parameter once, so coefficients
 * match the defaults before the first block.
 */
#include "amp/overdrive/ODModeler.h"

#include "amp/KnobTaper.h"

#include <cmath>

namespace Vantor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
// The feedback capacitor that sets the low-pass corner with the drive resistance.
constexpr double feedbackCapacitor = 5.1e-11;
// The resistor that sets the drive gain with the drive resistance.
constexpr double gainResistor = 4700.0;

// Keeps a clipper's limit away from 0 and from the end of its range.
float limitSaturation(float s)
{
    // For example, a plain 3.0 becomes 2.995 and 0 becomes 0.005. This keeps the limits nonzero
    // for the inverses that updateDerived takes.
    s = s > 2.995f ? 2.995f : s;
    return s < 0.005f ? 0.005f : s;
}

} // namespace

ODModeler::KneeClipper::KneeClipper(double kp, double kn, double o, double g, double Lp, double Ln, double m)
    : kp(kp), kn(kn), o(o), g(g), Lp(Lp), Ln(Ln), m(m)
{
    updateDerived();
}

void ODModeler::KneeClipper::setKnees(double positive, double negative)
{
    kp = positive;
    kn = negative;
    updateDerived();
}

void ODModeler::KneeClipper::setNegativeKnee(double negative)
{
    kn = negative;
    updateDerived();
}

void ODModeler::KneeClipper::setLimits(double positive, double negative)
{
    Lp = positive;
    Ln = negative;
    updateDerived();
}

void ODModeler::KneeClipper::setNegativeLimit(double negative)
{
    Ln = negative;
    updateDerived();
}

void ODModeler::KneeClipper::setGain(double gain)
{
    g = gain;
    updateDerived();
}

void ODModeler::KneeClipper::updateDerived()
{
    // Precomputes what Shape::apply needs, so each sample costs at most one division. Example:
    // knee 0.85 and limit 0.45 give a threshold of 0.3825, kpSquared 0.7225 and oneMinusTwoKp
    // -0.7. An input of 0.5 then yields (0.5 - 0.325125) / (0.5 / 0.45 - 0.7) ≈ 0.425, below the
    // 0.45 limit. At the threshold the curve meets the line at slope 1.
    const double p = kp.load(), n = kn.load(), lp = Lp.load(), ln = Ln.load();
    kpSquared = p * p;
    oneMinusTwoKp = 1.0 - 2.0 * p;
    knSquared = n * n;
    oneMinusTwoKn = 1.0 - 2.0 * n;
    inverseLp = 1.0 / lp;
    inverseLn = 1.0 / ln;
    positiveThreshold = lp * p;
    negativeThreshold = ln * n;
}

// A plain copy, so a block reads one set of values through its whole loop.
ODModeler::KneeClipper::Shape ODModeler::KneeClipper::getShape() const
{
    return {kp,
            kn,
            o,
            g,
            Lp,
            Ln,
            kpSquared,
            oneMinusTwoKp,
            knSquared,
            oneMinusTwoKn,
            inverseLp,
            inverseLn,
            positiveThreshold,
            negativeThreshold,
            m};
}

ODModeler::ODModeler(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, numParameters), network(sampleRate)
{
    defineParameter(status, "Status", 1.0f, ParameterRange{0.0f, 1.0f});
    defineParameter(drive, "Drive", 0.0f, ParameterRange{0.0f, 1.0f});
    defineParameter(tone, "Tone", 0.5f, ParameterRange{0.0f, 1.0f});
    defineParameter(level, "Level", 0.5f, ParameterRange{0.0f, 1.0f});
    defineParameter(lpfFactor, "LPF Factor", 0.5f, ParameterRange{0.1f, 10.0f});
    defineParameter(hpfFrequency, "HPF Frequency", 0.5f, ParameterRange{200.0f, 1000.0f});
    defineParameter(dryLevel, "Dry Level", 0.5f, ParameterRange{0.0f, 2.0f});
    defineParameter(saturation, "Saturation", 0.45f, ParameterRange{0.0f, 3.0f});
    defineParameter(knee, "Knee", 0.25f, ParameterRange{0.0f, 1.0f});
    defineParameter(outputGain, "Output Gain", 0.5f, ParameterRange{-12.0f, 12.0f});
    defineParameter(outputSaturation, "Output Saturation", 1.0f, ParameterRange{0.0f, 3.0f});
    defineParameter(outputKnee, "Output Knee", 0.25f, ParameterRange{0.0f, 1.0f});
    applyCurrentValues();
}

float ODModeler::plainValue(int index, float value)
{
    return ParametricComponent::plainFromNormalised(getParameterRange(index), limitKnobPosition(value));
}

void ODModeler::setLowPassFromResistance(double resistance)
{
    // Reads LPF Factor's stored position whichever parameter triggered this call, so a new drive
    // resistance always combines with the current factor.
    const float P = plainValue(lpfFactor, getParameterValue(lpfFactor));
    // fc = P / (2π R C). With P = 1.85 and R = 551 kOhm (pot at full plus 51 kOhm) this is about
    // 10.5 kHz.
    const float fc = static_cast<float>(static_cast<double>(P) * (1.0 / (resistance * twoPi * feedbackCapacitor)));
    const double w = (twoPi / static_cast<double>(lowPassRate.load())) * static_cast<double>(fc);
    // b = w / (w + 1). At 44100 Hz the 10.5 kHz corner gives w ≈ 1.493 and b ≈ 0.599.
    const double b = w / (w + 1.0);
    lowPassCoefficient = b;
    lowPassComplement = 1.0 - b;
}

void ODModeler::parameterChanged(int index, float value)
{
    // Positions from outside 0..1 (a NaN counting as 0) are limited first: a
    // drive below 0 could make the drive resistance 0 and the low-pass NaN,
    // a knee above 1 a clipper curve with a pole.
    const float v = limitKnobPosition(value);
    switch (index)
    {
        case status:
            // A NaN counts as below 0.5.
            changeStatus(value >= 0.5f ? active : bypassed);
            break;
        case drive:
        {
            // The taper shapes the knob position before it scales the pot. The series resistance
            // sets the floor, so the gain R / 4700 never falls below about 10.9 at the default 51
            // kOhm.
            const float t = applyTaper(v, static_cast<unsigned>(driveTaperLaw), 5.5f);
            const double R = static_cast<double>(t) * drivePotResistance + seriesResistance;
            driveClipper.setGain(R / gainResistor);
            setLowPassFromResistance(R);
            break;
        }
        case tone:
            network.setParameter(TubeScreamerToneLevelCircuit::tone, value, true);
            break;
        case level:
            network.setParameter(TubeScreamerToneLevelCircuit::level, value, true);
            break;
        case lpfFactor:
        {
            // The untapered drive position, unlike "Drive" itself.
            const float position = limitKnobPosition(getParameterValue(drive));
            setLowPassFromResistance(static_cast<double>(position) * drivePotResistance + seriesResistance);
            break;
        }
        case hpfFrequency:
            // a = 1 / (2π f / rate + 1). For example, 700 Hz at 44100 Hz gives a ≈ 0.909.
            highPassCoefficient =
                1.0 /
                ((twoPi / static_cast<double>(highPassRate.load())) * static_cast<double>(plainValue(index, v)) + 1.0);
            break;
        case dryLevel:
            dryLevelGain = static_cast<double>(plainValue(index, v));
            break;
        case saturation:
        {
            // Symmetric: the same limit above and below zero.
            const double s = limitSaturation(plainValue(index, v));
            driveClipper.setLimits(s, -s);
            break;
        }
        case knee:
            driveClipper.setKnees(v, v);
            break;
        case outputGain:
            // The plain value is in dB, converted to amplitude: +12 dB is about 3.98 and 0 dB is
            // 1.
            outputClipper.setGain(std::pow(10.0f, plainValue(index, v) * 0.05f));
            break;
        case outputSaturation:
            // Only the negative side changes; the positive limit stays at 10 from construction, so
            // the clipper stays asymmetric.
            outputClipper.setNegativeLimit(-static_cast<double>(limitSaturation(plainValue(index, v))));
            break;
        case outputKnee:
            outputClipper.setNegativeKnee(v);
            break;
        default:
            break;
    }
}

void ODModeler::updateSampleRate(float rate)
{
    const double newRate = static_cast<double>(rate);

    // Both corners are recovered from their coefficients at the old rate and
    // kept; the guards keep them finite.
    double a = highPassCoefficient.load();
    // This also catches a NaN or 0 coefficient, which would otherwise make the corner infinite or
    // NaN.
    if (!(a > 0.0))
        a = 1e-6;
    // Inverts a = 1 / (w + 1) using the old rate, so highPassRate must be read before it is
    // overwritten. Example: 0.909 at 44100 Hz recovers 700 Hz, which becomes a ≈ 0.916 at 48000
    // Hz.
    const float highPassCorner = static_cast<float>((1.0 - a) / (a * twoPi / static_cast<double>(highPassRate.load())));
    highPassRate = rate;
    highPassCoefficient = 1.0 / (static_cast<double>(highPassCorner) * (twoPi / newRate) + 1.0);

    double b = lowPassCoefficient.load();
    if (!(b < 1.0))
        b = 0.999999;
    // Inverts b = w / (w + 1) as w = b / (1 - b). The guard keeps 1 - b from reaching 0.
    const float lowPassCorner = static_cast<float>(b / ((1.0 - b) * twoPi / static_cast<double>(lowPassRate.load())));
    lowPassRate = rate;
    const double w = static_cast<double>(lowPassCorner) * (twoPi / newRate);
    const double newB = w / (w + 1.0);
    lowPassCoefficient = newB;
    lowPassComplement = 1.0 - newB;

    network.setSampleRate(rate);
}

void ODModeler::resetState()
{
    // Only the filter memories are cleared; coefficients and clipper settings stay as they are.
    highPassPreviousInput = 0.0;
    highPassPreviousOutput = 0.0;
    lowPassPreviousOutput = 0.0;
    network.reset();
}

void ODModeler::processActive(double* input, double* output, int numSamples)
{
    // Three passes over the block (the network is linear and nothing feeds
    // back), each with its coefficients and state in locals.
    const double a = highPassCoefficient.load();
    const double b = lowPassCoefficient.load();
    const double oneMinusB = lowPassComplement.load();
    const double dry = dryLevelGain.load();
    const KneeClipper::Shape driveShape = driveClipper.getShape();
    double previousInput = highPassPreviousInput;
    double previousOutput = highPassPreviousOutput;
    double lowPass = lowPassPreviousOutput;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = input[i];
        const double h = a * (previousOutput + x - previousInput);
        previousInput = x;
        previousOutput = h;
        lowPass = b * driveShape.apply(h) + oneMinusB * lowPass;
        // The dry path adds the raw input, not the high-passed signal.
        output[i] = dry * x + lowPass;
    }
    // The state is written back so the next block continues the filters without a step.
    highPassPreviousInput = previousInput;
    highPassPreviousOutput = previousOutput;
    lowPassPreviousOutput = lowPass;

    network.processBlock(output, output, numSamples);

    // Taken after the network has run, so a change made during the network pass still reaches this
    // block's output clipper.
    const KneeClipper::Shape outputShape = outputClipper.getShape();
    for (int i = 0; i < numSamples; ++i)
        output[i] = outputShape.apply(output[i]);
}

} // namespace Vantor
