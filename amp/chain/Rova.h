#pragma once

#include "amp/simulators/CabinetSimulator.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "amp/simulators/ImpedanceCurveSimulator.h"
#include "core/AlignedBuffer.h"
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "framework/ParameterBinder.h"
#include "framework/SpecializedAudioProcessor.h"

#include <atomic>

namespace Vantor
{

class RovaAmplifier;

// One amplifier channel: the head, oversampled 2, 4 or 8 times, then the
// impedance-curve, EQ-curve and cabinet simulators at the chain's own rate.
// Parameters 1-21 go to the head, 22 chooses the oversampling factor, 24-35
// go to the simulators (four binders map them); 0 switches the whole chain.
//
// Threads: parameter hooks run on whatever thread sets a parameter. A new
// oversampling factor is only recorded there; the audio thread takes it up at
// the start of its next block (and preparation, which never overlaps a
// block, takes it up too), so no block ever runs half at one factor and the
// head's rate never changes under a running block.
class Rova final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    using Oversampler = PolyphaseIIROversamplerWrapper<double, 1>;

    static constexpr int numParameters = 36;
    static constexpr int oversamplingParameter = 22;

    Rova(const String& name, float sampleRate);
    ~Rova() override;

    Oversampler& getOversampler() noexcept { return oversampler; }
    // The oversampler's processor 0.
    RovaAmplifier& getHead() noexcept { return *head; }
    ImpedanceCurveSimulator& getImpedanceCurveSimulator() noexcept { return impedanceCurveSimulator; }
    EqCurveSimulator& getEqCurveSimulator() noexcept { return eqCurveSimulator; }
    CabinetSimulator& getCabinetSimulator() noexcept { return cabinetSimulator; }

    // The factor the next block runs at; the oversampler's own factor
    // follows it at the next block start.
    int getRequestedOversamplingFactor() const noexcept { return requestedFactor.load(std::memory_order_relaxed); }

    // The chain's own veto of an "IRPath" value (it accepts every value).
    OperationResult validateImpulseResponsePath(const Variant& value);

    // Two chains over a block each (left through a, right through b), with
    // the output of a.process(left) and b.process(right): where both run
    // their heads at the same factor, the heads run side by side in one loop
    // (RovaAmplifier::processPair). Audio thread; in place.
    static void processPair(Rova& a, Rova& b, float* left, float* right, int numSamples);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;
    using ProgrammableSpecializedAudioProcessor<double>::processMonoToStereoActive;

protected:
    void updateSampleRate(float rate) override;
    void updateBlockSize(int size) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void processMonoToStereoActive(double* input, double* left, double* right, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    // The recorded factor becomes the oversampler's (stage states cleared,
    // the head re-rated) when it differs. Audio thread, or while no block runs.
    void applyRequestedOversamplingFactor();
    // The simulators on `numSamples` samples of `left` (and `right` from the
    // cabinet when it is not null), in single precision, in place.
    void runSimulators(double* left, double* right, int numSamples);

    Oversampler oversampler;
    ImpedanceCurveSimulator impedanceCurveSimulator;
    EqCurveSimulator eqCurveSimulator;
    CabinetSimulator cabinetSimulator;
    ParameterBinder headBinder;
    ParameterBinder impedanceBinder;
    ParameterBinder eqBinder;
    ParameterBinder cabinetBinder;
    RovaAmplifier* head = nullptr;
    std::atomic<int> requestedFactor{0};
    // The simulators compute in float: the block is converted once on the way
    // in and once on the way out, not at each simulator.
    AlignedBuffer<float> leftScratch;
    AlignedBuffer<float> rightScratch;
};

} // namespace Vantor
