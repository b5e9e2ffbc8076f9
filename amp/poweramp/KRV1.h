#pragma once

#include "amp/poweramp/KRV1Filter.h"
#include "amp/poweramp/PushPullCoupledStages.h"
#include "dsp/DynamicProcessor.h"
#include "dsp/FilterParameterChangeSmoother.h"
#include "dsp/IIRFilter.h"
#include "dsp/KernelDispatch.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// The valve power amplifier: master volume and negative-feedback network, an
// input gain, a push-pull pair of output valves of a selectable type on an
// adjustable grid bias, supply sag as a slow soft-knee compressor, the
// loudspeaker's resonance blended in, and an output level. The stage output
// is a plate-voltage difference in volts; the last factor 0.01 brings it back
// to the level of the chain.
class KRV1 final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        power = 0,
        inputGain = 1,
        volume = 2,
        depth = 3,
        presence = 4,
        feedback = 5,
        sag = 6,
        resonance = 7,
        bias = 8,
        tubesType = 9,
        outputLevel = 10,
        numParameters = 11
    };

    using FilterSmoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 4, 4, TDFII, 0>>;

    static constexpr double outputScale = 0.01;
    // The sag compressor: threshold (about 3.6 V of plate-voltage difference),
    // knee and the times before "Sag" sets them.
    static constexpr double sagThresholdDb = 11.098;
    static constexpr double sagKneeDb = 64.0;
    static constexpr double sagInitialMs = 30.0;

    KRV1(const String& name, float sampleRate);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

    // The output stage; the amplifier head selects its valve type directly.
    KRV1Stage& getStage() noexcept { return stage; }
    FilterSmoother& getFilterSmoother() noexcept { return filter; }
    SoftKneeCompressor<double>& getCompressor() noexcept { return compressor; }
    SpeakerResonanceFilter<double>& getResonanceFilter() noexcept { return resonanceFilter; }
    double getInputGain() const noexcept { return inputGainFactor.load(); }
    double getOutputGain() const noexcept { return outputGainFactor.load(); }
    double getResonanceMix() const noexcept { return resonanceMix.load(); }

    // The valve type a "TubesType" value selects: trunc(6 v) in single
    // precision, limited to 0 .. 5; -1 for a value that is not finite.
    static int valveTypeFor(float value) noexcept;
    // 10^(dB / 20) in single precision, for the "Input Gain" and "Output Level" dB.
    static double gainFromDecibels(float dB) noexcept;

    // The block loop (KRV1Chains.h) of one power amplifier (V = double) or of
    // two side by side (V = DoublePair, lane k amps[k]): the network and the
    // pair as a chain of stations, joined behind `before`, a chain whose
    // stations run ahead of them in the same loop (the preamplifier, where
    // the amplifier head runs both; SkewedLoop::NoStations for none), then
    // the sag and the resonance.
    template <typename V, typename Before>
    static void runBlock(KRV1* const (&amps)[laneCount<V>], Before& before, const V* input, V* output, int numSamples);

protected:
    void updateSampleRate(float rate) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    template <typename V>
    struct FrontChain;
    template <typename V>
    struct BackChain;

    // Samples per pass of the block loop (its level buffer lives on the stack).
    static constexpr int piece = 1024;

    FilterSmoother filter;
    KRV1Stage stage;
    SoftKneeCompressor<double> compressor;
    SpeakerResonanceFilter<double> resonanceFilter{44100.0f};
    RelaxedAtomic<double> inputGainFactor{4.0};
    RelaxedAtomic<double> resonanceMix{1.0};
    RelaxedAtomic<double> outputGainFactor{1.0};
};

// The power amplifier's block loop on its own (KRV1Kernels.cpp).
VANTOR_KERNEL_ENTRIES(void runPowerAmplifier(KRV1& amp, const double* input, double* output, int numSamples);)

} // namespace Vantor
