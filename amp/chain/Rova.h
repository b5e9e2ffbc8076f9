#pragma once

#include "amp/head/RovaAmplifier.h"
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

// One amplifier channel: the head, oversampled 2, 4 or 8 times, then the
// impedance-curve, EQ-curve and cabinet simulators at the chain's own rate.
// The head's parameters keep their numbers here, one parameter chooses the
// oversampling factor, the simulators' follow (four binders map them), and
// "Power" switches the whole chain.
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

    enum Parameter : int
    {
        powerParameter = 0,
        overdriveStatusParameter = RovaAmplifier::overdriveStatus,
        overdriveBoostParameter = RovaAmplifier::overdriveBoost,
        overdriveLowParameter = RovaAmplifier::overdriveLow,
        preampStatusParameter = RovaAmplifier::preampStatus,
        preampModeParameter = RovaAmplifier::preampMode,
        preampGainParameter = RovaAmplifier::preampGain,
        preampBassParameter = RovaAmplifier::preampBass,
        preampMidsParameter = RovaAmplifier::preampMids,
        preampTrebleParameter = RovaAmplifier::preampTreble,
        preampVolumeParameter = RovaAmplifier::preampVolume,
        powerampStatusParameter = RovaAmplifier::powerampStatus,
        powerampInputGainParameter = RovaAmplifier::powerampInputGain,
        powerampVolumeParameter = RovaAmplifier::powerampVolume,
        powerampDepthParameter = RovaAmplifier::powerampDepth,
        powerampPresenceParameter = RovaAmplifier::powerampPresence,
        powerampFeedbackParameter = RovaAmplifier::powerampFeedback,
        powerampSagParameter = RovaAmplifier::powerampSag,
        powerampResonanceParameter = RovaAmplifier::powerampResonance,
        powerampBiasParameter = RovaAmplifier::powerampBias,
        powerampTubesTypeParameter = RovaAmplifier::powerampTubesType,
        powerampOutputLevelParameter = RovaAmplifier::powerampOutputLevel,
        oversamplingParameter = 22,
        // 23 drives nothing.
        impedanceCurveStatusParameter = 24,
        impedanceCurveModelParameter = 25,
        eqCurveStatusParameter = 26,
        eqCurveModelParameter = 27,
        cabinetStatusParameter = 28,
        cabinetModelParameter = 29,
        cabinetLeftHighPassParameter = 30,
        cabinetLeftLowPassParameter = 31,
        cabinetLeftResonanceParameter = 32,
        cabinetRightHighPassParameter = 33,
        cabinetRightLowPassParameter = 34,
        cabinetRightResonanceParameter = 35,
        numParameters = 36
    };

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
    // a.runSimulators(left, nullptr) and b.runSimulators(right, nullptr),
    // each stage of both chains side by side.
    static void runSimulatorsPair(Rova& a, Rova& b, double* left, double* right, int numSamples);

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
