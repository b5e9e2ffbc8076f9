#include "amp/poweramp/KRV1.h"

#include "amp/KnobTaper.h"
#include "dsp/KernelDispatch.h"
#include "dsp/PerSampleBlock.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{

namespace
{

constexpr float levelRangeDb = 18.0f;

} // namespace

KRV1::KRV1(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, numParameters),
      filter(new KRV1Filter(sampleRate), sampleRate),
      stage(static_cast<double>(sampleRate)),
      compressor(sagThresholdDb, sagInitialMs, sagInitialMs, sampleRate, 1.0, sagKneeDb)
{
    // The resonance filter is built for 44.1 kHz; a power amplifier built for
    // another rate takes it along at once rather than at its first rate change.
    resonanceFilter.setSampleRate(sampleRate);

    const ParameterRange unit;
    const ParameterRange decibels{-levelRangeDb, levelRangeDb};
    defineParameter(power, "Power", 1.0f, unit);
    defineParameter(inputGain, "Input Gain", 0.833f, decibels);
    defineParameter(volume, "Volume", 0.5f, unit);
    defineParameter(depth, "Depth", 0.5f, unit);
    defineParameter(presence, "Presence", 0.5f, unit);
    defineParameter(feedback, "Feedback", 1.0f, unit);
    defineParameter(sag, "Sag", 0.0f, unit);
    defineParameter(resonance, "Resonance", 0.0f, unit);
    defineParameter(bias, "Bias", 0.0f, unit);
    defineParameter(tubesType, "TubesType", 0.0f, unit);
    defineParameter(outputLevel, "Output Level", 0.5f, decibels);
    applyCurrentValues();
    // The pairs were built resting at the holder's initial bias: bring them to
    // rest at the bias just applied, so silence gives silence from the start.
    stage.reset();
}

int KRV1::valveTypeFor(float value) noexcept
{
    if (!std::isfinite(value))
        return -1;
    return switchPosition(std::clamp(value, 0.0f, 1.0f), KRV1Stage::typeCount);
}

double KRV1::gainFromDecibels(float dB) noexcept
{
    return static_cast<double>(std::pow(10.0f, dB * 0.05f));
}

void KRV1::parameterChanged(int index, float value)
{
    if (!std::isfinite(value))
        return;
    // Positions from outside are held to the knob's travel, so no gain,
    // slope or time can leave its range.
    const float v = limitKnobPosition(value);
    switch (index)
    {
        case power:
            changeStatus(value >= 0.5f ? active : bypassed);
            break;
        case inputGain:
            inputGainFactor = gainFromDecibels(ParametricComponent::plainFromNormalised(getParameterRange(index), v));
            break;
        case volume:
        case depth:
        case presence:
        case feedback:
            filter.setTarget(index - volume, v);
            break;
        case sag:
        {
            // Slope 1 (no sag) down to 0.8; attack and release 44 to 66 ms.
            const double s = static_cast<double>(v);
            compressor.setRatio(1.0 / (s * 0.25 + 1.0));
            const double ms = ((s * 100.0 + 200.0) * 0.00022) * 1000.0;
            compressor.setAttackAndRelease(ms, ms);
            break;
        }
        case resonance:
            resonanceMix = static_cast<double>(v);
            break;
        case bias:
            stage.setBias(static_cast<double>(v) * 30.0 - 60.0);
            break;
        case tubesType:
            stage.setIndex(valveTypeFor(value));
            break;
        case outputLevel:
            outputGainFactor = gainFromDecibels(ParametricComponent::plainFromNormalised(getParameterRange(index), v));
            break;
        default:
            break;
    }
}

void KRV1::updateSampleRate(float rate)
{
    // A rate that is no rate is ignored: everything keeps the rate it had.
    if (!(std::isfinite(rate) && rate > 0.0f))
        return;
    stage.setSampleRate(static_cast<double>(rate));
    filter.setSampleRate(rate);
    compressor.setSampleRate(rate);
    resonanceFilter.setSampleRate(rate);
}

void KRV1::resetState()
{
    // Every pair back to rest at the current bias.
    stage.reset();
    filter.reset();
    compressor.reset();
    resonanceFilter.reset();
}

// The power amplifier in two chains of stations for the skewed block loop,
// with the filters, the push-pull pair, the compressor and the settings in
// plain values for the block: first the network and the pair, then, once the
// compressor's input levels of the piece are known, the sag and the
// resonance. The logarithms of those levels run in a loop of their own
// between the two: a call inside a chain would move every value of the chain
// out of the registers and back for each sample.
struct KRV1::FrontChain
{
    static constexpr int stations = 2;

    using Filter = ParametricIIRFilter<double, 4, 4, TDFII, 0>;

    KRV1& amp;
    Filter::Kernel network;
    FilterSmoother::GlideCursor glide;
    double drive;
    PushPullStep pair;

    explicit FrontChain(KRV1& a)
        : amp(a),
          network(a.filter.getFilter().beginKernel()),
          glide(a.filter.beginGlide()),
          drive(a.inputGainFactor.load()),
          pair(a.stage.beginBlock())
    {
    }

    void finish()
    {
        amp.filter.getFilter().endKernel(network);
        amp.filter.endGlide(glide);
        amp.stage.endBlock(pair);
    }

    template <int k>
    double station(double x)
    {
        if constexpr (k == 0)
        {
            if (amp.filter.advanceGlide(glide))
                amp.filter.getFilter().loadCoefficients(network);
            return network.process(x);
        }
        else
            return pair.process(x * drive);
    }
};

struct KRV1::BackChain
{
    static constexpr int stations = 2;

    using Resonance = IIRFilter<double, 4, TDFII, 0>;

    KRV1& amp;
    const double* levels; // the compressor's input level of each sample, in order
    SoftKneeCompressor<double>::Step sagStep;
    Resonance::Kernel speaker;
    double mix;    // share of the resonance-filtered signal
    double keep;   // share of the amplifier signal
    double output; // output gain times the output scale

    BackChain(KRV1& a, const double* inputLevels)
        : amp(a),
          levels(inputLevels),
          sagStep(a.compressor.beginBlock()),
          speaker(a.resonanceFilter.beginKernel()),
          mix(a.resonanceMix.load()),
          keep(1.0 - mix),
          output(a.outputGainFactor.load() * outputScale)
    {
    }

    void finish()
    {
        amp.compressor.endBlock(sagStep);
        amp.resonanceFilter.endKernel(speaker);
    }

    template <int k>
    double station(double x)
    {
        if constexpr (k == 0)
            return sagStep.process(x, *levels++);
        else
            return (keep * x + mix * speaker.process(x)) * output;
    }
};

void KRV1::processActive(double* input, double* output, int numSamples)
{
    runDispatched(
        [&]() VANTOR_KERNEL_BODY
        {
            double levels[piece];
            for (int done = 0; done < numSamples; done += piece)
            {
                const int n = std::min(piece, numSamples - done);
                double* const out = output + done;
                FrontChain front(*this);
                runSkewed(front, input + done, out, n);
                front.finish();
                for (int i = 0; i < n; ++i)
                    levels[i] = SoftKneeCompressor<double>::Step::levelOf(out[i]);
                BackChain back(*this, levels);
                runSkewed(back, out, out, n);
                back.finish();
            }
        });
}

} // namespace Vantor
