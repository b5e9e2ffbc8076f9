/*
 * Wraps a set of built-in impulse responses as a selectable simulator, with one convolution
 * processor for each side and model. The constructor fills the records and processors, sets the
 * right side's delay, defines the status and model parameters and prepares every response for the
 * rate. Rate changes prepare the responses again and retune each processor; block-size changes
 * resize them and the scratch buffer. The parameter hook stores the chosen model in modelIndex.
 * Each process call reads modelIndex once and runs only that model's processors, pairing two
 * processors in one call where the buffers allow it.
 */
#include "amp/simulators/ImpulseResponseSimulator.h"

#include "amp/KnobTaper.h"
#include "amp/simulators/CabinetSimulator.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "amp/simulators/ImpedanceCurveSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor
{

namespace
{
// In floats, allocated only with two sides; processMonoToStereoActive works in pieces of this
// capacity until updateBlockSize grows it.
constexpr std::uint32_t initialScratchSize = 512;
constexpr float rightSideDelayMilliseconds = 20.0f;
} // namespace

template <typename Tag, int NumModels, int NumSides>
ImpulseResponseSimulator<Tag, NumModels, NumSides>::ImpulseResponseSimulator(float sampleRate, int numParameters,
                                                                             BuiltInImpulseResponses::Set set,
                                                                             const String& statusName,
                                                                             const String& modelName)
    // All three simulators carry this one component name.
    : ProgrammableSpecializedAudioProcessor<float>(NumSides, NumSides, sampleRate, "Impedance Curve Simulator",
                                                   numParameters)
{
    // Each side's pointer array gets one slot per model before the loop below fills them.
    for (auto& side : impulseResponses)
        side.setSize(NumModels);
    if (NumSides == 2)
        scratchBuffer.allocateZeroed(initialScratchSize);

    // Side 0 takes the left tables and any other side the right ones, so a one-sided simulator
    // uses only the left set.
    for (int side = 0; side < NumSides; ++side)
        for (int model = 0; model < NumModels; ++model)
            impulseResponses[side].set(
                model, new BuiltInIR(BuiltInImpulseResponses::getTable(
                           set, side == 0 ? BuiltInImpulseResponses::Side::left : BuiltInImpulseResponses::Side::right,
                           model)));

    // The processors are built at 44100 Hz; a simulator built for another
    // rate puts them at its own at once, or a later preparation for that
    // same rate (which returns early) would leave them at 44100 Hz.
    if (isUsablePreparationRate(sampleRate))
        for (auto& side : processors)
            for (Processor& p : side)
                p.setSampleRate(sampleRate);

    // The right side hears its input 20 ms late and nothing of it dry.
    if (NumSides == 2)
        for (Processor& p : processors[NumSides - 1])
        {
            p.delayCrossfader.setParameter(2, 1.0f);
            p.delayCrossfader.setParameter(0, rightSideDelayMilliseconds);
        }

    // Both parameters span 0..1; status starts at 1 (active) and the selector at 0 (first model).
    const ParameterRange unit{0.0f, 1.0f, 0, true, true};
    defineParameter(0, statusName, 1.0f, unit);
    defineParameter(1, modelName, 0.0f, unit);
    loadBuiltInImpulseResponses(sampleRate);
}

template <typename Tag, int NumModels, int NumSides>
int ImpulseResponseSimulator<Tag, NumModels, NumSides>::modelForSelector(float v)
{
    // Checked before clamping because std::clamp passes a NaN through unchanged, as every
    // comparison with it is false.
    if (std::isnan(v))
        return -1;
    return switchPosition(std::clamp(v, 0.0f, 1.0f), NumModels);
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::parameterChanged(int index, float value)
{
    // Infinities and NaN are dropped here, so modelIndex is never set to -1 through this hook.
    if (!std::isfinite(value))
        return;
    // Example: 0.49 bypasses and 0.5 activates; indices from 2 on are ignored here.
    if (index == 0)
        changeStatus(value < 0.5f ? AudioProcessor::bypassed : AudioProcessor::active);
    else if (index == 1)
        modelIndex = modelForSelector(value);
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::loadBuiltInImpulseResponses(float rate)
{
    for (int side = 0; side < NumSides; ++side)
        for (int model = 0; model < NumModels; ++model)
        {
            // The records are owned by impulseResponses and are only read here.
            const BuiltInIR& r = *impulseResponses[side][model];
            const PreparedImpulseResponses::Response response =
                PreparedImpulseResponses::get(r.samples, r.length, r.sampleRate, rate);
            // An empty prepared response leaves the processor with whatever it held before.
            if (!response->empty())
                processors[side][model].loadImpulseResponse(response->data(), static_cast<int>(response->size()));
        }
}

template <typename Tag, int NumModels, int NumSides>
OperationResult ImpulseResponseSimulator<Tag, NumModels, NumSides>::validateSampleRate(float rate)
{
    // The simulator's own range is checked first, so the base class only sees rates the responses
    // can be prepared for.
    if (!isUsablePreparationRate(rate))
        return OperationResult::failure("Sample rate out of range");
    return ProgrammableSpecializedAudioProcessor<float>::validateSampleRate(rate);
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::updateSampleRate(float rate)
{
    // The responses are prepared again for the new rate before each processor is set to it.
    loadBuiltInImpulseResponses(rate);
    for (int model = 0; model < NumModels; ++model)
        for (int side = 0; side < NumSides; ++side)
            processors[side][model].setSampleRate(rate);
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::updateBlockSize(int size)
{
    for (int model = 0; model < NumModels; ++model)
        for (int side = 0; side < NumSides; ++side)
            processors[side][model].setBlockSize(size);
    // A size of 0 or less leaves the scratch buffer as it was; its capacity only grows here.
    if (NumSides == 2 && size > 0)
    {
        scratchBuffer.ensureCapacity(static_cast<std::uint32_t>(size));
        // The size follows the block while the capacity may stay larger, and the mono-to-stereo
        // kernel splits by capacity.
        scratchBuffer.size = static_cast<std::uint32_t>(size);
    }
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::resetState()
{
    for (int model = 0; model < NumModels; ++model)
        for (int side = 0; side < NumSides; ++side)
            processors[side][model].reset();
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::processActive(float* input, float* output, int numSamples)
{
    // A mono call runs only the left processor, so the right side's delay never applies here.
    selected(0, modelIndex.load()).process(input, output, numSamples);
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::processPair(ImpulseResponseSimulator& a,
                                                                     ImpulseResponseSimulator& b, float* ioA,
                                                                     float* ioB, int numSamples)
{
    // If either simulator would not run its active kernel, or the block is empty, each goes
    // through its own process(), which applies its own status.
    if (numSamples < 1 || !a.runsActiveKernel() || !b.runsActiveKernel())
    {
        a.process(ioA, ioA, numSamples);
        b.process(ioB, ioB, numSamples);
        return;
    }
    // Both buffers serve as input and output, so the pair runs in place.
    Processor::processPair(a.selected(0, a.modelIndex.load()), b.selected(0, b.modelIndex.load()), ioA, ioB, ioA,
                           ioB, numSamples);
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::processMonoToStereoActive(float* input, float* left,
                                                                                   float* right, int numSamples)
{
    if (NumSides == 1)
    {
        SpecializedAudioProcessor<float>::processMonoToStereoActive(input, left, right, numSamples);
        return;
    }
    // The copy keeps the right side's input intact when left is the input
    // buffer; a call longer than the scratch buffer runs in pieces.
    const int piece = static_cast<int>(scratchBuffer.capacity);
    // With no scratch capacity nothing is written and the outputs keep their contents.
    if (piece < 1)
        return;
    const int model = modelIndex.load();
    // Example: capacity 512 and 1200 samples give pieces of 512, 512 and 176.
    for (int pos = 0; pos < numSamples; pos += piece)
    {
        const int n = std::min(piece, numSamples - pos);
        // Both processors read this one copy, so left and right get the same input even when left
        // aliases input.
        std::memcpy(scratchBuffer.buffer, input + pos, sizeof(float) * static_cast<std::size_t>(n));
        Processor::processPair(selected(0, model), selected(NumSides - 1, model), scratchBuffer.buffer,
                               scratchBuffer.buffer, left + pos, right + pos, n);
    }
}

template <typename Tag, int NumModels, int NumSides>
void ImpulseResponseSimulator<Tag, NumModels, NumSides>::processStereoActive(float* inLeft, float* inRight,
                                                                             float* outLeft, float* outRight,
                                                                             int numSamples)
{
    if (NumSides == 1)
    {
        SpecializedAudioProcessor<float>::processStereoActive(inLeft, inRight, outLeft, outRight, numSamples);
        return;
    }
    const int model = modelIndex.load();
    // Only this aliasing is handled separately; any other layout goes to the paired call.
    if (outLeft == inRight)
    {
        // The left output would overwrite the right input before it is read.
        selected(0, model).process(inLeft, outLeft, numSamples);
        selected(NumSides - 1, model).process(inRight, outRight, numSamples);
        return;
    }
    // The two sides run together in one call, with the model read once above.
    Processor::processPair(selected(0, model), selected(NumSides - 1, model), inLeft, inRight, outLeft, outRight,
                           numSamples);
}

// The definitions live in this file, so only these three combinations can be linked: cabinet and
// EQ curve with two sides and impedance curve with one.
template class ImpulseResponseSimulator<CabinetSimulator, BuiltInImpulseResponses::numCabinetModels, 2>;
template class ImpulseResponseSimulator<ImpedanceCurveSimulator, BuiltInImpulseResponses::numImpedanceCurveModels, 1>;
template class ImpulseResponseSimulator<EqCurveSimulator, BuiltInImpulseResponses::numEqCurveModels, 2>;

} // namespace Vantor
