#pragma once

#include "amp/preamp/SloFilter.h"
#include "amp/preamp/SloStage.h"
#include "amp/preamp/SloTonestack.h"
#include "dsp/FilterParameterChangeSmoother.h"
#include "dsp/KernelDispatch.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// The high-gain valve preamplifier: five valve stages, each a measured
// characteristic with its coupling capacitor, between the five networks of
// the preamplifier filters. Stages 1, 2 and 4 draw grid current and carry
// their cathode's bias shift; stage 4 has two variants (mode A and mode B),
// each with its own state, chosen by "Stage 4 Mode" once per block. The gain
// control and the tone stack glide to new knob positions.
class SloPreamp final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        processingStatus = 0,
        gain = 1,
        bass = 2,
        mids = 3,
        treble = 4,
        volume = 5,
        stage4Mode = 6,
        numParameters = 7
    };

    using GainSmoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 5, 1, TDFII, 0>>;
    using ToneStackSmoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 3, 4, TDFII, 0>>;

    // Levels between the stages: after stage 4 and after the tone stack.
    static constexpr double stage4OutputScale = 0.022;
    static constexpr double outputScale = 0.025;

    explicit SloPreamp(float sampleRate);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

    // Mode B from a "Stage 4 Mode" of 0.5 on; a NaN selects mode A.
    static bool selectsModeB(float stage4ModeValue) noexcept { return stage4ModeValue >= 0.5f; }

    // For inspection; the audio thread owns them while it processes.
    const SloCathodeStage& getStage1() const noexcept { return stage1; }
    const SloCathodeStage& getStage2() const noexcept { return stage2; }
    const SloPlainStage& getStage3() const noexcept { return stage3; }
    const SloCathodeStage& getStage4A() const noexcept { return stage4A; }
    const SloCathodeStage& getStage4B() const noexcept { return stage4B; }
    const SloPlainStage& getStage5() const noexcept { return stage5; }
    const SloFilter1& getFilter1() const noexcept { return filter1; }
    GainSmoother& getGainSmoother() noexcept { return gainControl; }
    const SloFilter3& getFilter3() const noexcept { return filter3; }
    const SloFilter4& getFilter4() const noexcept { return filter4; }
    ToneStackSmoother& getToneStackSmoother() noexcept { return toneStack; }

    // The whole preamplifier as a chain of stations for a skewed block loop
    // (SloPreampChain.h), for a block in stage-4 mode B or not, one
    // preamplifier (V = double) or two side by side (V = DoublePair); an
    // owner that runs it in a loop of its own (the amplifier head) takes the
    // mode as runsModeB gives it for the block.
    template <typename V, bool modeB>
    struct Chain;
    bool runsModeB();

protected:
    void updateSampleRate(float rate) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    void setStageRates(double rate) noexcept;

    SloCathodeStage stage1;
    SloCathodeStage stage2;
    SloPlainStage stage3;
    SloCathodeStage stage4A;
    SloCathodeStage stage4B;
    SloPlainStage stage5;
    SloFilter1 filter1;
    GainSmoother gainControl;
    SloFilter3 filter3;
    SloFilter4 filter4;
    ToneStackSmoother toneStack;
};

// The preamplifier's block loop (SloPreampKernels.cpp): its chain over a
// block in stage-4 mode B or not.
VANTOR_KERNEL_ENTRIES(void runSloPreamp(SloPreamp& preamp, bool modeB, const double* input, double* output,
                                        int numSamples);)

} // namespace Vantor
