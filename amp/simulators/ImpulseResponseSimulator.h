#pragma once

#include "amp/BuiltInImpulseResponses.h"
#include "amp/simulators/ImpulseResponsePreparation.h"
#include "core/PointersArray.h"
#include "core/RelaxedAtomic.h"
#include "core/TemporaryBufferHolder.h"
#include "dsp/IRCabinetProcessor.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// What the cabinet, impedance-curve and EQ-curve simulators share: one
// impulse-response processor per model and side, each loaded with its
// model's built-in response prepared for the current rate, a model selector
// and a status parameter; the selected model's processors run, the others
// cost nothing on the audio thread. Tag is the simulator (it names the record
// type); with two sides the right side's processors delay by 20 ms and the
// mono-to-stereo and stereo kernels run both sides.
template <typename Tag, int NumModels, int NumSides>
class ImpulseResponseSimulator : public ProgrammableSpecializedAudioProcessor<float>
{
    static_assert(NumSides == 1 || NumSides == 2, "one or two sides");

public:
    using BuiltInIR = BuiltInIRRecord<Tag>;
    using Processor = IRCabinetProcessor<float, 1>;

    static constexpr int numModels = NumModels;
    static constexpr int numSides = NumSides;

    // The parameters every simulator has; one with more numbers its own
    // from 2 on.
    enum Parameter : int
    {
        statusParameter = 0,
        modelParameter = 1
    };

    ~ImpulseResponseSimulator() override = default;

    // Prepares every built-in response of every side for the rate and loads
    // it into the processor of the same side and model. Control thread; a
    // rate that is no number, not above 0 or above maximumPreparationRate
    // loads nothing.
    void loadBuiltInImpulseResponses(float rate);

    int getModelIndex() const noexcept { return modelIndex; }
    // side 0 left, 1 right; both within range.
    Processor& getProcessor(int side, int model) { return processors[side][model]; }
    const BuiltInIR& getBuiltInImpulseResponse(int side, int model) const { return *impulseResponses[side][model]; }
    std::uint32_t getScratchCapacity() const noexcept { return scratchBuffer.capacity; }

    // a.process(ioA, ioA, n) and b.process(ioB, ioB, n) over one block, the
    // two simulators' first-side processors side by side (their filter
    // sections in one loop) where both run their active kernels; each on its
    // own otherwise. Audio thread; in place.
    static void processPair(ImpulseResponseSimulator& a, ImpulseResponseSimulator& b, float* ioA, float* ioB,
                            int numSamples);

    // The model a selector value chooses: trunc(v · models) in single
    // precision, less one at the top; values outside 0..1 are held at the
    // ends. A value that is no number has no model: -1.
    static int modelForSelector(float v);

protected:
    // Builds the processors, records and the right side's delay, defines
    // parameters 0 (status) and 1 (model selector) with these names (a
    // simulator with more parameters defines the others itself) and prepares
    // the responses for the rate.
    ImpulseResponseSimulator(float sampleRate, int numParameters, BuiltInImpulseResponses::Set set,
                             const String& statusName, const String& modelName);

    // Control thread. Indices 0 (status: bypassed below 0.5) and 1 (model);
    // values outside 0..1 are held at the ends, values that are not finite
    // change nothing.
    void parameterChanged(int index, float value) override;

    OperationResult validateSampleRate(float rate) override;
    void updateSampleRate(float rate) override;
    void updateBlockSize(int size) override;
    void resetState() override;

    // The double kernels stay the base's precision adapters.
    using SpecializedAudioProcessor<float>::processActive;
    using SpecializedAudioProcessor<float>::processMonoToStereoActive;
    using SpecializedAudioProcessor<float>::processStereoActive;
    void processActive(float* input, float* output, int numSamples) override;
    void processMonoToStereoActive(float* input, float* left, float* right, int numSamples) override;
    void processStereoActive(float* inLeft, float* inRight, float* outLeft, float* outRight, int numSamples) override;

    Processor processors[NumSides][NumModels];
    OwnedPointersArray<BuiltInIR, ObjectAllocator> impulseResponses[NumSides];
    // The mono-to-stereo kernel's copy of the input (two sides only).
    TemporaryBufferHolder<float, 1, StandardAllocator> scratchBuffer;
    // Written by the parameter hook, read by the audio thread at each call.
    RelaxedAtomic<int> modelIndex{0};

private:
    // Each call reads the model once, so both sides of a call run one model.
    Processor& selected(int side, int model) { return processors[side][model]; }
};

} // namespace Vantor
