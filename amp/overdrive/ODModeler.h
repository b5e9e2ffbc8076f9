#pragma once

#include "amp/overdrive/TubeScreamerToneLevelCircuit.h"
#include "core/RelaxedAtomic.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// An op-amp overdrive with its clipping element in the feedback path, per
// sample in double precision: input high-pass, drive gain into a soft knee
// clipper, a one-pole low-pass for the feedback capacitor, the dry path added,
// the tone and level network, and an asymmetric output clipper.
//
// Parameter hooks run on the thread that sets a parameter and publish the
// coefficients as relaxed atomics; the audio thread reads them once per block.
class ODModeler final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        status = 0,
        drive = 1,
        tone = 2,
        level = 3,
        lpfFactor = 4,
        hpfFrequency = 5,
        dryLevel = 6,
        saturation = 7,
        knee = 8,
        outputGain = 9,
        outputSaturation = 10,
        outputKnee = 11,
        numParameters = 12
    };

    // A clipper that is linear between the thresholds Lp·kp and Ln·kn and
    // beyond them bends with unit slope toward m·Lp (above) or m·Ln (below).
    // A knee of 1 clips hard at the limit; a knee of 0 curves every value.
    class KneeClipper
    {
    public:
        // What processing reads, taken as one plain record per block.
        struct Shape
        {
            double kp, kn, o, g, Lp, Ln;
            double kpSquared, oneMinusTwoKp, knSquared, oneMinusTwoKn, inverseLp, inverseLn;
            double positiveThreshold, negativeThreshold, m;

            double apply(double x) const
            {
                const double u = g * x;
                double y;
                if (u < negativeThreshold)
                    y = m * (u - knSquared * Ln) / (u * inverseLn + oneMinusTwoKn);
                else if (u > positiveThreshold)
                    y = m * (u - kpSquared * Lp) / (u * inverseLp + oneMinusTwoKp);
                else
                    y = m * u;
                return y + o;
            }
        };

        KneeClipper(double kp, double kn, double o, double g, double Lp, double Ln, double m);

        // Each setter recomputes the derived values.
        void setKnees(double positive, double negative);
        void setNegativeKnee(double negative);
        void setLimits(double positive, double negative);
        void setNegativeLimit(double negative);
        void setGain(double gain);

        Shape getShape() const;

    private:
        void updateDerived();

        RelaxedAtomic<double> kp, kn, o, g, Lp, Ln;
        RelaxedAtomic<double> kpSquared, oneMinusTwoKp, knSquared, oneMinusTwoKn, inverseLp, inverseLn;
        RelaxedAtomic<double> positiveThreshold, negativeThreshold, m;
    };

    ODModeler(const String& name, float sampleRate);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

    TubeScreamerToneLevelCircuit& getNetwork() noexcept { return network; }
    double getHighPassCoefficient() const noexcept { return highPassCoefficient.load(); }
    double getLowPassCoefficient() const noexcept { return lowPassCoefficient.load(); }
    double getDryLevel() const noexcept { return dryLevelGain.load(); }
    KneeClipper::Shape getDriveClipper() const { return driveClipper.getShape(); }
    KneeClipper::Shape getOutputClipper() const { return outputClipper.getShape(); }

    // Fields an owning pedal writes directly; they take effect the next time
    // "Drive" or "LPF Factor" is applied. Control thread only.
    double drivePotResistance = 500000.0;
    double seriesResistance = 51000.0;
    int driveTaperLaw = 1;

protected:
    void updateSampleRate(float rate) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    // The plain value of a parameter at a normalised value limited to 0..1.
    float plainValue(int index, float value);
    void setLowPassFromResistance(double resistance);

    TubeScreamerToneLevelCircuit network;

    // Coefficients are written by the parameter hooks and read by the audio
    // thread; each one-pole filter's own rate is written when the host
    // changes the rate and read by the parameter hooks.
    RelaxedAtomic<double> highPassCoefficient{1.0};
    double highPassPreviousInput = 0.0;
    double highPassPreviousOutput = 0.0;
    RelaxedAtomic<float> highPassRate{44100.0f};

    RelaxedAtomic<double> lowPassCoefficient{0.5};
    RelaxedAtomic<double> lowPassComplement{0.5};
    double lowPassPreviousOutput = 0.0;
    RelaxedAtomic<float> lowPassRate{44100.0f};

    RelaxedAtomic<double> dryLevelGain{1.0};
    KneeClipper driveClipper{0.25, 0.25, 0.0, 1.0, 0.45, -0.45, 1.0};
    KneeClipper outputClipper{0.05, 0.0, 0.0, 1.0, 10.0, -0.5, 1.0};
};

} // namespace Vantor
