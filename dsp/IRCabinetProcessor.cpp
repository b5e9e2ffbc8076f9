#include "dsp/IRCabinetProcessor.h"

#include "dsp/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace Vantor
{

using Cabinet = IRCabinetProcessor<float, 1>;

namespace
{
// One second of delay at the rate; a rate that is no number gives one sample.
int oneSecondOfSamples(float rate)
{
    if (!std::isfinite(rate) || rate < 1.0f)
        return 1;
    return static_cast<int>(std::min(rate, float(DelayLine<float>::maximumDelaySamples)));
}

void setUpSection(MatchedBiquadFilter& s, float rate, float hz, int type)
{
    s.sampleRate = rate;
    s.frequency = hz;
    s.q = std::sqrt(2.0f) * 0.5f;
    s.gain = 1.0f;
    s.outputGain = 1.0f;
    s.mix = 1.0f;
    s.b0 = 0.0;
    s.b1 = 0.0;
    s.b2 = 0.0;
    s.clearHistory();
    s.type = type;
    s.computeCoefficients();
}

// Blocks before the first block-size change run in pieces of this many samples.
constexpr int initialBlockSize = 64;
// Larger blocks run in pieces of at most this many.
constexpr int largestPieceSize = 1 << 20;
} // namespace

Cabinet::IRCabinetProcessor(float sampleRate)
    : SpecializedAudioProcessor<float>(1, 1, sampleRate),
      // One second of construction delay, but no buffer until an owner asks
      // for a delay: most processors never delay, the others 20 ms.
      delayCrossfader(std::make_unique<DelayLine<float>>(oneSecondOfSamples(sampleRate), sampleRate,
                                                         DelayLine<float>::Buffer::onDemand),
                      std::make_unique<DelayLine<float>>(oneSecondOfSamples(sampleRate), sampleRate,
                                                         DelayLine<float>::Buffer::onDemand)),
      factorizer(std::make_unique<SpeakerResonanceFilter<float>>(sampleRate), 1000.0f),
      active(&convolvers[0]),
      spare(&convolvers[1])
{
    setUpSection(highPass, sampleRate, 10.0f, MatchedBiquadFilter::highPass);
    setUpSection(lowPass, sampleRate, 22000.0f, MatchedBiquadFilter::lowPass);
    delayCrossfader.addCrossfadedParameter(0);
    delayCrossfader.addCrossfadedParameter(1);
    delayCrossfader.setParameter(2, 0.0f);
    // Ready for blocks even before the owner states its block size.
    work.resize(initialBlockSize);
    delayCrossfader.prepareScratch(initialBlockSize);
}

FFTConvolver<float, 1>* Cabinet::takeIdleConvolver(bool& wasPending)
{
    for (;;)
    {
        // A publication the audio thread has not taken yet is withdrawn and
        // rebuilt: only the latest response matters.
        if (FFTConvolver<float, 1>* p = pending.exchange(nullptr, std::memory_order_acq_rel))
        {
            wasPending = true;
            return p;
        }
        if (FFTConvolver<float, 1>* s = spare.exchange(nullptr, std::memory_order_acq_rel))
        {
            wasPending = false;
            return s;
        }
        // The audio thread is between taking a publication and releasing its
        // previous convolver: a few instructions.
        std::this_thread::yield();
    }
}

void Cabinet::loadImpulseResponse(const float* samples, int count)
{
    bool wasPending = false;
    FFTConvolver<float, 1>* idle = takeIdleConvolver(wasPending);
    idle->init(samples, count, 1e-6f);
    pending.store(idle, std::memory_order_release);
}

void Cabinet::updateBlockSize(int newSize)
{
    // The convolver's cost does not depend on the block size: only the
    // buffers the pieces run through follow it.
    if (newSize < 1)
        return;
    const int n = std::min(newSize, largestPieceSize);
    if (n > work.size)
    {
        work.resize(0);
        work.resize(n);
    }
    delayCrossfader.prepareScratch(n);
}

void Cabinet::updateSampleRate(float newRate)
{
    if (!std::isfinite(newRate) || newRate <= 0.0f)
        return;
    highPass.sampleRate = newRate;
    highPass.computeCoefficients();
    lowPass.sampleRate = newRate;
    lowPass.computeCoefficients();

    auto& filter = factorizer.getFilter();
    filter.setSampleRate(newRate);
    factorizer.setSampleRate(newRate);
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>::Coefficients c;
    std::copy(filter.analogNumerator, filter.analogNumerator + 5, c.numerator);
    std::copy(filter.analogDenominator, filter.analogDenominator + 5, c.denominator);
    factorizer.publishPrototype(c);

    delayCrossfader.setSampleRate(newRate);
}

void Cabinet::resetState()
{
    factorizer.resetState();
    // The whole convolution memory, not only the overlap: a reset after
    // non-finite output must not keep feeding it from the spectrum history.
    active.load(std::memory_order_relaxed)->reset();
    delayCrossfader.resetState();
    highPass.clearHistory();
    lowPass.clearHistory();
}

void Cabinet::takePendingResponse()
{
    // The convolver it replaces goes back to the control side. A plain load
    // first: most blocks find none, and an exchange is a locked instruction.
    FFTConvolver<float, 1>* p = pending.load(std::memory_order_relaxed);
    if (p != nullptr && (p = pending.exchange(nullptr, std::memory_order_acq_rel)) != nullptr)
    {
        FFTConvolver<float, 1>* previous = active.load(std::memory_order_relaxed);
        active.store(p, std::memory_order_release);
        spare.store(previous, std::memory_order_release);
    }
}

void Cabinet::processActive(float* input, float* output, int numSamples)
{
    if (numSamples <= 0)
        return;
    takePendingResponse();
    for (int pos = 0; pos < numSamples; pos += work.size)
        processPiece(input + pos, output + pos, std::min(work.size, numSamples - pos));
}

void Cabinet::processPair(Cabinet& a, Cabinet& b, float* inputA, float* inputB, float* outputA, float* outputB,
                          int numSamples)
{
    if (numSamples <= 0)
        return;
    if (!a.runsActiveKernel() || !b.runsActiveKernel())
    {
        a.process(inputA, outputA, numSamples);
        b.process(inputB, outputB, numSamples);
        return;
    }
    a.takePendingResponse();
    b.takePendingResponse();
    // Both were prepared for one block size: the pieces each would run alone.
    const int piece = std::min(a.work.size, b.work.size);
    for (int pos = 0; pos < numSamples; pos += piece)
    {
        const int n = std::min(piece, numSamples - pos);
        a.processPieceUpToSections(inputA + pos, outputA + pos, n);
        b.processPieceUpToSections(inputB + pos, outputB + pos, n);
        MatchedBiquadFilter::processTwoPairs(a.highPass, a.lowPass, b.highPass, b.lowPass, outputA + pos,
                                             outputB + pos, outputA + pos, outputB + pos, n);
        a.applyOutputGain(outputA + pos, n);
        b.applyOutputGain(outputB + pos, n);
    }
}

void Cabinet::processPiece(const float* input, float* output, int count)
{
    processPieceUpToSections(input, output, count);
    MatchedBiquadFilter::processPair(highPass, lowPass, output, output, count);
    applyOutputGain(output, count);
}

void Cabinet::processPieceUpToSections(const float* input, float* output, int count)
{
    // The resonance stage and its blend in one pass; with no share of it
    // ((1 − 0)·x + 0·y is x) the input passes and the stage rests.
    const float mix = resonanceMix.load();
    if (mix != 0.0f)
    {
        factorizer.processMixed(input, output, count, mix, work.data);
    }
    else
    {
        factorizer.rest();
        if (output != input)
            std::memmove(output, input, sizeof(float) * size_t(count));
    }
    // Most processors never delay: their line has no buffer and mixes none
    // of it in, which gives each sample back.
    if (!delayCrossfader.passesInput())
        delayCrossfader.process(output, output, count);
    applyGainUnlessUnity(preGain.load(), output, count);
    active.load(std::memory_order_relaxed)->process(output, output, count);
}

} // namespace Vantor
