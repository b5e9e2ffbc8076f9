#pragma once

#include "dsp/ConcurrentObject.h"
#include "dsp/IIRFilter.h"
#include "dsp/KernelDispatch.h"
#include "dsp/TBaseFilter.h"

#include <memory>

namespace Vantor
{

// Roots of Σ coefficients[k]·s^k (k = 0 .. degree) by Laguerre's method with
// deflation, in single precision, written as (re, im) pairs. Returns the
// degree after leading zero coefficients are dropped, or −1 when the iteration
// budget (1000 steps per degree) runs out. The coefficients are overwritten.
int findPolynomialRoots(float* coefficients, float* roots, int degree);

// Sorts (re, im) pairs by magnitude; equal magnitudes keep their order.
void sortRootsByMagnitude(float* roots, int count, bool ascending);

// The monic polynomial ∏ (s − r) of count roots: count + 1 real and imaginary
// coefficients, index = power.
void polynomialFromRoots(float* real, float* imag, const float* roots, int count);

// The last index whose root is the conjugate of `root` (same real part,
// negated non-zero imaginary part); −1 when there is none.
int findConjugateRoot(const float* root, const float* roots, int count);

// The restart points of the root finder: a private generator of the integers
// 0 .. 32767 (the range the search was tuned for), so that no other user of
// the C library's rand changes its sequence. Re-seeding is for tests.
int nextRootFinderRandom();
void seedRootFinderRandom(unsigned seed);

// A polynomial of degree at most N, index = power of s.
template <typename T, int N>
class FixedOrderPolynomial
{
public:
    virtual ~FixedOrderPolynomial() = default;
    T coefficients[N + 1] = {};
};

template <typename T, typename F, int N>
class FilterFactorizerWrapper;

// One section of a cascade running as a wavefront (every sample through all
// sections before the next), its coefficients and histories in locals: a
// first-order section has b2 = a2 = 0.
struct WavefrontSection
{
    float b0, b1, b2, a1, a2;
    float x1, x2, y1, y2;
};

// Runs a fourth-order filter, given by its analog prototype, as a cascade of
// first- and second-order real sections: roots of numerator and denominator,
// zeros paired with poles, one analog section per real pole or conjugate pole
// pair, the overall gain spread over the sections, each section discretised by
// the bilinear transform. A new prototype (or the same one at a new rate) is
// published by the owner and taken by the audio thread at the start of a
// block, where the cascade is rebuilt in fixed storage, the old sections'
// states carried over and, when the roots moved far or the pairing changed,
// the old cascade crossfaded into the new one.
template <>
class FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>
{
public:
    using Filter = IIRFilter<float, 4, TDFII, 0>;
    static constexpr int maximumOrder = 4;

    struct Coefficients
    {
        float numerator[maximumOrder + 1];
        float denominator[maximumOrder + 1];
    };

    FilterFactorizerWrapper(std::unique_ptr<Filter> filter, float changeThreshold);
    virtual ~FilterFactorizerWrapper() = default;
    FilterFactorizerWrapper(const FilterFactorizerWrapper&) = delete;
    FilterFactorizerWrapper& operator=(const FilterFactorizerWrapper&) = delete;

    // Builds the cascade at once from the filter's current prototype.
    void factorize();

    // Audio thread. Input and output may be the same buffer.
    void process(const float* input, float* output, int count);
    // Audio thread: output = (1 − amount)·input + amount·cascade(input), the
    // blend of the cabinet's resonance stage, in the same pass. Input and
    // output may be the same buffer; scratch (count samples) serves the rare
    // blocks that run section by section (a fade between cascades).
    void processMixed(const float* input, float* output, int count, float amount, float* scratch);
    // Audio thread, for a block in which the cascade has no share (a blend
    // amount of 0 passes the input as it is): runs no section, only takes a
    // published prototype, without a fade. The next call that runs the
    // cascade starts it from rest, as after silence.
    void rest();

    // Owner side: hands a prototype to the audio thread.
    void publishPrototype(const Coefficients& c) { prototype.publish(c); }
    // Owner side, while processing is stopped: the fade length follows the rate.
    void setSampleRate(float rate);
    // Resets the sections of the running cascade.
    void resetState();

    Filter& getFilter() { return *filter; }
    int getSectionCount() const { return currentCount; }
    // A section of the running cascade, its histories brought up to date:
    // while the cascade runs as a wavefront they live beside the
    // coefficients (see plan), so a reference kept across a block goes stale.
    TBaseFilter<float>& getSection(int i)
    {
        dropPlan();
        return *currentSections[i];
    }
    bool isFading() const { return fading; }
    int getFadeLength() const { return fadeLength; }
    float getFadePosition() const { return fadePosition; }

private:
    // Sections of a cascade under construction.
    struct SectionPlan
    {
        int order;
        float numerator[3];
        float denominator[3];
    };

    // The running cascade over a block, every sample through all sections
    // before the next (states in registers); false when the cascade is not
    // one of first- and second-order sections, which then runs section by
    // section.
    template <bool Mixed>
    bool runWavefront(const float* input, float* output, int count, float amount);
    // Gathers the running cascade into plan; false when it runs no wavefront.
    bool makePlan();
    // Hands the plan's histories back to the sections and drops it: before
    // anything but the wavefront reads or changes the sections.
    void dropPlan();
    // Takes a published prototype unless a fade runs; a cascade back from
    // rest starts from silence.
    void takePrototype();
    // The running cascade, or the fade between two.
    void processCascade(const float* input, float* output, int count);
    void processFading(const float* input, float* output, int count);

    bool buildCascade(const Coefficients& c, bool isRefactorisation);
    TBaseFilter<float>* takeFreeSection(int order, int filled);
    bool isInUse(const TBaseFilter<float>* s, int filled) const;
    void installGainSection(const Coefficients& c);
    void refactorize();
    static float runCascade(TBaseFilter<float>* const* sections, int count, float x);

    std::unique_ptr<Filter> filter;
    TZeroOrderFilter<float> gainSection;
    TBilinearFilterExtended<float> firstOrderPool[2 * maximumOrder];
    TBiquadraticFilter<float> secondOrderPool[maximumOrder];
    int currentCount = 0;
    int otherCount = 0;
    TBaseFilter<float>* currentSections[maximumOrder] = {};
    TBaseFilter<float>* otherSections[maximumOrder] = {};
    FixedOrderPolynomial<float, maximumOrder> numerator;
    FixedOrderPolynomial<float, maximumOrder> denominator;
    int pairing[maximumOrder];
    int previousPairing[maximumOrder];
    float numeratorRootMagnitudes[maximumOrder] = {};
    float denominatorRootMagnitudes[maximumOrder] = {};
    bool fading = false;
    // Set by rest(): the sections' histories are stale.
    bool resting = false;
    int fadeLength = 1;
    float sampleRate;
    float changeThreshold;
    float fadePosition = 0.0f;
    ConcurrentObject<Coefficients> prototype;
    // The running cascade as the wavefront takes it, gathered once when the
    // cascade changes rather than from the sections' scattered arrays at
    // every block: coefficients and, while planCode is not 0, the histories
    // (the sections' own are then stale). planCode: the kernel's cascade
    // code, 0 for no plan.
    WavefrontSection plan[maximumOrder] = {};
    int planCode = 0;
};

// The wavefront of one to four sections (FilterFactorizerWrapperKernels.cpp),
// by the cascade's code: a leading 1, then bit k set where section k is of
// second order. Mixed: output = (1 − amount)·input + amount·cascade(input).
// The sections' histories come back in `sections`.
VANTOR_KERNEL_ENTRIES(void runWavefrontCascade(int cascade, bool mixed, WavefrontSection* sections, const float* input,
                                               float* output, int count, float amount);)

} // namespace Vantor
