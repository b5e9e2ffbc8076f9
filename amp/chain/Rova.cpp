/*
 * Wraps the amplifier head in a polyphase oversampler and follows it with the impedance-curve,
 * EQ-curve and cabinet simulators at the chain's own rate. Four binders route parameter changes to
 * the head or a simulator. Power instead switches the chain, and the oversampling choice is only
 * recorded in an atomic. Each block entry and both preparation hooks first adopt that recorded
 * factor, then run the oversampler (which calls the head), then the simulators in float over
 * scratch-sized pieces. processPair runs two chains side by side when both take their active paths
 * over a whole prepared block, and otherwise runs each alone.
 */
#include "amp/chain/Rova.h"

#include "amp/MetadataKeys.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{

namespace
{
// Three 2x stages, the steepest next to the base rate.
Array<PolyphaseIIRPrototype<double>> oversamplingPrototypes()
{
    Array<PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add({0.01, 0.0, 8});
    prototypes.add({0.025, 0.0, 4});
    prototypes.add({0.05, 0.0, 2});
    return prototypes;
}

// Every stage is built at this rate; the constructor moves them to the real rate afterwards when
// it differs.
constexpr float constructionRate = 44100.0f;
} // namespace

Rova::Rova(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 2, sampleRate, name, numParameters),
      oversampler(oversamplingPrototypes(), constructionRate),
      impedanceCurveSimulator(constructionRate),
      eqCurveSimulator(constructionRate),
      cabinetSimulator(constructionRate)
{
    // "Power" is bound too, but never reaches the head: it switches the chain.
    for (int i = powerParameter; i <= powerampOutputLevelParameter; ++i)
        headBinder.bind(i, i);
    impedanceBinder.bind(impedanceCurveStatusParameter, ImpedanceCurveSimulator::statusParameter);
    impedanceBinder.bind(impedanceCurveModelParameter, ImpedanceCurveSimulator::modelParameter);
    eqBinder.bind(eqCurveStatusParameter, EqCurveSimulator::statusParameter);
    eqBinder.bind(eqCurveModelParameter, EqCurveSimulator::modelParameter);
    // Both blocks must span the same width so the loop can map by offset: for example
    // cabinetModelParameter 29 goes to CabinetSimulator::statusParameter + 1.
    static_assert(cabinetRightResonanceParameter - cabinetStatusParameter ==
                  CabinetSimulator::rightResonanceParameter - CabinetSimulator::statusParameter);
    for (int i = cabinetStatusParameter; i <= cabinetRightResonanceParameter; ++i)
        cabinetBinder.bind(i, i - cabinetStatusParameter + CabinetSimulator::statusParameter);

    head = new RovaAmplifier("Kelm Audio ROVA Amplifier", constructionRate);
    // The head runs at the oversampled rate, the factor times the base rate: a factor of 2 at
    // 44100 Hz gives 88200 Hz.
    head->setSampleRate(static_cast<float>(oversampler.getOversamplingFactor()) * oversampler.getSampleRate());
    // From here the oversampler owns the head; the raw pointer stays for parameter routing and the
    // pair path.
    oversampler.processors.add(head);

    struct Definition
    {
        int index;
        const char* name;
        float defaultValue;
    };
    static const Definition definitions[] = {
        {powerParameter, "Power", 1.0f},
        {overdriveStatusParameter, "Overdrive Status", 0.0f},
        {overdriveBoostParameter, "Overdrive Boost", 0.0f},
        {overdriveLowParameter, "Overdrive Low", 0.0f},
        {preampStatusParameter, "Preamp Status", 1.0f},
        {preampModeParameter, "Preamp Mode", 1.0f},
        {preampGainParameter, "Preamp Gain", 0.5f},
        {preampBassParameter, "Preamp Bass", 0.5f},
        {preampMidsParameter, "Preamp Mids", 0.5f},
        {preampTrebleParameter, "Preamp Treble", 0.5f},
        {preampVolumeParameter, "Preamp Volume", 0.5f},
        {powerampStatusParameter, "Poweramp Status", 1.0f},
        {powerampInputGainParameter, "Poweramp Input Gain", 0.833f},
        {powerampVolumeParameter, "Poweramp Volume", 0.5f},
        {powerampDepthParameter, "Poweramp Depth", 0.5f},
        {powerampPresenceParameter, "Poweramp Presence", 0.5f},
        {powerampFeedbackParameter, "Poweramp Feedback", 1.0f},
        {powerampSagParameter, "Poweramp Sag", 0.0f},
        {powerampResonanceParameter, "Poweramp Resonance", 0.0f},
        {powerampBiasParameter, "Poweramp Bias", 0.5f},
        {powerampTubesTypeParameter, "Poweramp Tubes Type", 0.0f},
        {powerampOutputLevelParameter, "Poweramp Output Level", 0.5f},
        {impedanceCurveStatusParameter, "Impedance Curve Status", 1.0f},
        {impedanceCurveModelParameter, "Impedance Curve Model", 0.0f},
        {eqCurveStatusParameter, "Eq Curve Status", 0.0f},
        {eqCurveModelParameter, "Eq Curve Model", 0.0f},
        {cabinetStatusParameter, "Cabinet Status", 1.0f},
        {cabinetModelParameter, "Cabinet Model", 0.0f},
    };
    const ParameterRange unit{0.0f, 1.0f, 0, true, true};
    const ParameterRange inputGainRange{-18.0f, 18.0f, 0, true, true};
    // Only Poweramp Input Gain takes -18..18, matching the head's own range and 0.833 default;
    // every other entry gets 0..1.
    for (const Definition& d : definitions)
        defineParameter(d.index, d.name, d.defaultValue, d.index == powerampInputGainParameter ? inputGainRange : unit);
    // The impulse-response path is metadata under irPathKey, not a parameter.
    addMetadata(RoVaMetadata::irPathKey, Variant(String::empty));

    applyCurrentValues();
    // Nothing processes yet: the factor the parameters chose holds at once.
    applyRequestedOversamplingFactor();
    // The stages were built for 44100 Hz; a chain built for another rate
    // would otherwise keep them there, as setting that same rate again
    // returns early.
    if (sampleRate != constructionRate)
        updateSampleRate(sampleRate);
}

// The oversampler deletes the head.
Rova::~Rova() = default;

void Rova::applyRequestedOversamplingFactor()
{
    // A lone int needs no ordering with other data, so a relaxed load is enough.
    const int factor = requestedFactor.load(std::memory_order_relaxed);
    // It is skipped when equal, because a change clears the stage states and re-rates the head;
    // the per-block call then costs only a load and a compare.
    if (factor != oversampler.getOversamplingFactor())
        oversampler.setOversamplingFactor(factor);
}

OperationResult Rova::validateImpulseResponsePath(const Variant& value)
{
    return validateMetadata(RoVaMetadata::irPathKey, value);
}

void Rova::updateSampleRate(float rate)
{
    // The factor is adopted before the rate so that the oversampler is rated at the factor the
    // next block uses. The simulators follow the oversampler and take the plain rate, e.g. 48000
    // Hz while the head runs at a multiple of it.
    applyRequestedOversamplingFactor();
    oversampler.setSampleRate(rate);
    impedanceCurveSimulator.setSampleRate(rate);
    eqCurveSimulator.setSampleRate(rate);
    cabinetSimulator.setSampleRate(rate);
}

void Rova::updateBlockSize(int size)
{
    applyRequestedOversamplingFactor();
    oversampler.setBlockSize(size);
    impedanceCurveSimulator.setBlockSize(size);
    eqCurveSimulator.setBlockSize(size);
    cabinetSimulator.setBlockSize(size);
    // The scratch only grows, so a smaller block keeps the larger buffers. Left and right are
    // resized together, so checking left stands for both.
    if (size > leftScratch.size)
    {
        leftScratch.resize(size);
        rightScratch.resize(size);
    }
}

void Rova::resetState()
{
    oversampler.reset();
    impedanceCurveSimulator.reset();
    eqCurveSimulator.reset();
    cabinetSimulator.reset();
}

void Rova::runSimulators(double* left, double* right, int numSamples)
{
    const int piece = leftScratch.size;
    // Without scratch there is nowhere to convert, so the output becomes silence; the max guards a
    // negative count.
    if (piece < 1)
    {
        std::fill(left, left + std::max(numSamples, 0), 0.0);
        if (right != nullptr)
            std::fill(right, right + std::max(numSamples, 0), 0.0);
        return;
    }
    float* const l = leftScratch.data;
    float* const r = rightScratch.data;
    // With 256 floats of scratch, 600 samples run as pieces of 256, 256 and 88, each through
    // impedance, EQ, then cabinet.
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min(piece, numSamples - done);
        convertToFloat(l, left + done, n);
        impedanceCurveSimulator.process(l, l, n);
        eqCurveSimulator.process(l, l, n);
        if (right == nullptr)
        {
            cabinetSimulator.process(l, l, n);
        }
        else
        {
            cabinetSimulator.processMonoToStereo(l, l, r, n);
            convertToDouble(right + done, r, n);
        }
        convertToDouble(left + done, l, n);
    }
}

void Rova::runSimulatorsPair(Rova& a, Rova& b, double* left, double* right, int numSamples)
{
    // Both chains are prepared for one block size: the pieces each would run alone.
    const int piece = std::min(a.leftScratch.size, b.leftScratch.size);
    // If either chain lacks scratch, each runs alone, and an unsized one yields silence.
    if (piece < 1)
    {
        a.runSimulators(left, nullptr, numSamples);
        b.runSimulators(right, nullptr, numSamples);
        return;
    }
    // Each chain's left scratch carries its own channel. Pieces follow the smaller scratch: 512
    // and 256 floats give pieces of 256.
    float* const l = a.leftScratch.data;
    float* const r = b.leftScratch.data;
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min(piece, numSamples - done);
        convertToFloat(l, left + done, n);
        convertToFloat(r, right + done, n);
        ImpedanceCurveSimulator::processPair(a.impedanceCurveSimulator, b.impedanceCurveSimulator, l, r, n);
        EqCurveSimulator::processPair(a.eqCurveSimulator, b.eqCurveSimulator, l, r, n);
        CabinetSimulator::processPair(a.cabinetSimulator, b.cabinetSimulator, l, r, n);
        convertToDouble(left + done, l, n);
        convertToDouble(right + done, r, n);
    }
}

void Rova::processActive(double* input, double* output, int numSamples)
{
    // Adopting the factor at the block's start keeps the whole block at one factor; the simulators
    // then finish the output in place, mono.
    applyRequestedOversamplingFactor();
    oversampler.process(input, output, numSamples);
    runSimulators(output, nullptr, numSamples);
}

void Rova::processPair(Rova& a, Rova& b, float* left, float* right, int numSamples)
{
    // Only a whole call through the active kernels pairs; anything else
    // (a bypass, a call longer than the prepared block) runs each
    // chain through its own entry.
    const auto runsWhole = [numSamples](Rova& r)
    {
        // The block must fit both the prepared block size and the scratch, since the pair path
        // skips process() and its own checks.
        return r.runsActiveKernel() && r.oversampler.runsActiveKernel() && r.inputScratchCount >= 1 &&
               r.outputScratchCount >= 1 && numSamples <= r.getBlockSize() && numSamples <= r.scratchCapacity;
    };
    if (numSamples < 1 || !runsWhole(a) || !runsWhole(b))
    {
        a.process(left, left, numSamples);
        b.process(right, right, numSamples);
        return;
    }
    // The float buffers are read here and written only at the end, so they can serve as both input
    // and output.
    double* const inputA = a.inputScratch[0];
    double* const inputB = b.inputScratch[0];
    double* const outputA = a.outputScratch[0];
    double* const outputB = b.outputScratch[0];
    convertToDouble(inputA, left, numSamples);
    convertToDouble(inputB, right, numSamples);
    a.applyRequestedOversamplingFactor();
    b.applyRequestedOversamplingFactor();
    RovaAmplifier& headA = *a.head;
    RovaAmplifier& headB = *b.head;
    const bool paired = Oversampler::Cascade::processPair(
        a.oversampler.getCascade(), b.oversampler.getCascade(), inputA, inputB, outputA, outputB, numSamples,
        [&headA, &headB](const double* x, const double* y, double* u, double* v, int n)
        { RovaAmplifier::processPair(headA, headB, x, y, u, v, n); });
    // If the cascades could not run together, each oversampler runs alone over the input already
    // in its scratch; the simulators still pair.
    if (!paired)
    {
        a.oversampler.process(inputA, outputA, numSamples);
        b.oversampler.process(inputB, outputB, numSamples);
    }
    runSimulatorsPair(a, b, outputA, outputB, numSamples);
    convertToFloat(left, outputA, numSamples);
    convertToFloat(right, outputB, numSamples);
}

void Rova::processMonoToStereoActive(double* input, double* left, double* right, int numSamples)
{
    // The oversampler's mono output lands in left, and the cabinet spreads it to left and right.
    applyRequestedOversamplingFactor();
    oversampler.process(input, left, numSamples);
    runSimulators(left, right, numSamples);
}

void Rova::parameterChanged(int index, float value)
{
    if (index == powerParameter)
    {
        changeStatus(value < 0.5f ? AudioProcessor::bypassed : AudioProcessor::active);
        return;
    }
    if (index == oversamplingParameter)
    {
        // Values below 0 and NaN choose 2x, values above 1 8x: never more
        // than the oversampler's stages give.
        requestedFactor.store(PolyphaseIIROversamplingCascade<double, 1>::factorForNormalisedValue(
                                  value, oversampler.getMaxOversamplingFactor()),
                              std::memory_order_relaxed);
        return;
    }
    // Bank and host values may lie outside 0..1 or be no number at all: the
    // stages turn them into selector indices, so they get held values only.
    if (!std::isfinite(value))
        return;
    // For example, 1.7 becomes 1 and -0.2 becomes 0. The first binder with a target takes the
    // value; index 23 matches none and changes nothing.
    const float v = std::clamp(value, 0.0f, 1.0f);
    if (headBinder.hasTarget(index))
        head->setParameter(headBinder.getTarget(index), v);
    else if (impedanceBinder.hasTarget(index))
        impedanceCurveSimulator.setParameter(impedanceBinder.getTarget(index), v);
    else if (eqBinder.hasTarget(index))
        eqCurveSimulator.setParameter(eqBinder.getTarget(index), v);
    else if (cabinetBinder.hasTarget(index))
        cabinetSimulator.setParameter(cabinetBinder.getTarget(index), v);
}

} // namespace Vantor
