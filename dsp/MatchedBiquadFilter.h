#pragma once

#include "core/RelaxedAtomic.h"
#include "dsp/KernelDispatch.h"

namespace Vantor
{

// Second-order section whose poles sit where the analog prototype's poles map
// by impulse invariance and whose numerator matches the analog magnitude at
// the centre frequency (and, per type, at 0 Hz and Nyquist). Double-precision
// coefficients and state, single-precision blocks.
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
// The owner writes the fields, calls computeCoefficients and clears the history
// with clearHistory (or by zeroing x1, x2, y1, y2). Settings and coefficients
// are relaxed atomics: owners retune a running section from their control
// thread, and each block uses the values it finds at its start. A block never
// mixes two designs: computeCoefficients marks its writes (a version count
// that is odd while it writes) and publishes each design in the other of two
// slots, so a block that finds a set being rewritten takes the last complete
// one from the slot the writer leaves alone (the first block of a section
// too, which has no set of a block before to keep).
struct MatchedBiquadFilter
{
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        peaking = 3,
        highShelf = 4, // first order, gain 1 at 0 Hz
        lowShelf = 5   // first order, gain `gain` at 0 Hz
    };

    RelaxedAtomic<float> sampleRate{44100.0f};
    RelaxedAtomic<float> frequency{1000.0f};
    RelaxedAtomic<float> q{0.70710677f};
    RelaxedAtomic<float> gain{1.0f};
    RelaxedAtomic<float> outputGain{1.0f};
    RelaxedAtomic<float> mix{1.0f};
    RelaxedAtomic<double> a0{1.0};
    RelaxedAtomic<double> a1{0.0};
    RelaxedAtomic<double> a2{0.0};
    RelaxedAtomic<double> b0{1.0};
    RelaxedAtomic<double> b1{0.0};
    RelaxedAtomic<double> b2{0.0};
    RelaxedAtomic<int> type{lowPass};
    bool alternativeMatching = false;
    // Odd while computeCoefficients writes the coefficients (one writer at a
    // time). The design complete at an even version v is in
    // publishedCoefficients[(v >> 1) & 1] (b0, b1, b2, a1, a2); the write that
    // starts at v writes the other slot, so that slot is next rewritten from
    // version v + 3 on.
    RelaxedAtomic<unsigned> coefficientVersion{0};
    RelaxedAtomic<double> publishedCoefficients[2][5] = {{1.0, 0.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0, 0.0}};
    // The audio side's copy of the last complete set it took.
    double blockCoefficients[5] = {1.0, 0.0, 0.0, 0.0, 0.0}; // b0, b1, b2, a1, a2
    // The (even) version blockCoefficients hold: a block that finds it
    // unchanged copies nothing. Odd (none taken) until the first block.
    unsigned takenVersion = ~0u;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    // Recomputes a1, a2, b0, b1, b2 from the rate, frequency, Q, gain, output
    // gain and type. Frequencies above 0.7 of the rate count as 0.7 of it.
    // Settings that describe no filter (a rate, frequency or Q that is not a
    // positive number, a peaking or shelf gain that is not positive, an unknown
    // type) leave the coefficients as they were.
    void computeCoefficients();

    // out = (1 − mix)·x + mix·filtered; input and output may be the same buffer.
    void process(const float* input, float* output, int count);

    // first.process then second.process over the block in one pass, each
    // sample through both sections before the next: the two recurrences
    // overlap instead of running one after the other. The same results.
    static void processPair(MatchedBiquadFilter& first, MatchedBiquadFilter& second, const float* input, float* output,
                            int count);

    // processPair(firstA, secondA, inputA, outputA, count) and
    // processPair(firstB, secondB, inputB, outputB, count) side by side, the
    // two channels in the two lanes of one loop: the same results, at about
    // the cost of one pair (a pair's step is bound by its recurrence, not by
    // its arithmetic). Outputs may be their inputs.
    static void processTwoPairs(MatchedBiquadFilter& firstA, MatchedBiquadFilter& secondA,
                                MatchedBiquadFilter& firstB, MatchedBiquadFilter& secondB, const float* inputA,
                                const float* inputB, float* outputA, float* outputB, int count);

    void clearHistory() { x1 = x2 = y1 = y2 = 0.0; }

    // Audio side: the last complete coefficients into blockCoefficients for
    // the next block. Only when two whole rewrites overlap the copy do the
    // previous block's stay.
    void takeCoefficients();
};

// The block loops of process, processPair and processTwoPairs (MatchedBiquadFilterKernels.cpp),
// over the coefficients the sections took for the block.
VANTOR_KERNEL_ENTRIES(void runMatchedBiquad(MatchedBiquadFilter& filter, const float* input, float* output, int count);
                      void runMatchedBiquadPair(MatchedBiquadFilter& first, MatchedBiquadFilter& second,
                                                const float* input, float* output, int count);
                      void runMatchedBiquadTwoPairs(MatchedBiquadFilter& firstA, MatchedBiquadFilter& secondA,
                                                    MatchedBiquadFilter& firstB, MatchedBiquadFilter& secondB,
                                                    const float* inputA, const float* inputB, float* outputA,
                                                    float* outputB, int count);)

} // namespace Vantor
