#include "framework/AudioProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vantor
{

namespace
{
constexpr double warmUpMilliseconds = 250.0;
// The end of the warm-up's silence rises over this long: a sound that starts
// in one sample clicks.
constexpr double warmUpFadeMilliseconds = 5.0;

// Samples in a window of the given duration at the given rate, rounded up. A
// rate that is not a positive finite number gives no window rather than an
// undefined conversion.
int warmUpSamples(double rate, double milliseconds)
{
    if (!(rate > 0.0) || !std::isfinite(rate) || !(milliseconds >= 0.0) || !std::isfinite(milliseconds))
        return 0;
    const double samples = std::ceil(rate * milliseconds / 1000.0);
    return samples >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(samples);
}

template <typename T>
void copySamples(const T* source, T* destination, int numSamples)
{
    if (source != destination && numSamples > 0)
        std::memmove(destination, source, static_cast<size_t>(numSamples) * sizeof(T));
}

template <typename T>
void zeroSamples(T* destination, int numSamples)
{
    if (numSamples > 0)
        std::memset(destination, 0, static_cast<size_t>(numSamples) * sizeof(T));
}

// A warm-up block's output, whose first sample is the `counted`-th of the
// warm-up: silent before the window's last 5 ms, rising linearly over them
// (the last sample before the window's end at fade / (fade + 1)), whole from
// the window on, where the active kernel's own output continues. A processor
// that will not run active at the end (bypassed, silenced) stays silent for
// the whole block, as its output would jump from the model's to its own.
template <typename T>
void muteWarmUp(T* output, int numSamples, std::int64_t counted, std::int64_t window, float rate, bool endsActive)
{
    const std::int64_t fade =
        std::min<std::int64_t>(warmUpSamples(static_cast<double>(rate), warmUpFadeMilliseconds), window);
    const std::int64_t fadeStart = window - fade;
    if (!endsActive || counted + numSamples <= fadeStart)
    {
        zeroSamples(output, numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const std::int64_t position = counted + i;
        if (position < fadeStart)
            output[i] = T(0);
        else if (position < window)
            output[i] *= static_cast<T>(position - fadeStart + 1) / static_cast<T>(fade + 1);
    }
}

template <typename T>
void muteWarmUp(T* output1, T* output2, int numSamples, std::int64_t counted, std::int64_t window, float rate,
                bool endsActive)
{
    muteWarmUp(output1, numSamples, counted, window, rate, endsActive);
    muteWarmUp(output2, numSamples, counted, window, rate, endsActive);
}
} // namespace

// The targets of the entry table: each forwards to a virtual kernel (so the
// derived class's override runs) or is one of the non-virtual channel routines.
template <typename T>
struct AudioProcessor::Kernels
{
    static void active(AudioProcessor& p, T* in, T* out, int n) { p.processActive(in, out, n); }
    static void oneToTwoActive(AudioProcessor& p, T* in, T* a, T* b, int n) { p.processOneToTwoActive(in, a, b, n); }
    static void monoToStereoActive(AudioProcessor& p, T* in, T* l, T* r, int n)
    {
        p.processMonoToStereoActive(in, l, r, n);
    }
    static void stereoActive(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processStereoActive(i1, i2, o1, o2, n);
    }
    static void twoToTwoActive(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processTwoToTwoActive(i1, i2, o1, o2, n);
    }

    static void silent(AudioProcessor& p, T* in, T* out, int n) { p.processSilent(in, out, n); }
    static void oneToTwoSilent(AudioProcessor& p, T* in, T* a, T* b, int n) { p.processOneToTwoSilent(in, a, b, n); }
    static void monoToStereoSilent(AudioProcessor& p, T* in, T* l, T* r, int n)
    {
        p.processMonoToStereoSilent(in, l, r, n);
    }
    static void stereoSilent(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processStereoSilent(i1, i2, o1, o2, n);
    }
    static void twoToTwoSilent(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processTwoToTwoSilent(i1, i2, o1, o2, n);
    }

    static void warmingUp(AudioProcessor& p, T* in, T* out, int n) { p.processWarmingUp(in, out, n); }
    static void oneToTwoWarmingUp(AudioProcessor& p, T* in, T* a, T* b, int n)
    {
        p.processOneToTwoWarmingUp(in, a, b, n);
    }
    static void monoToStereoWarmingUp(AudioProcessor& p, T* in, T* l, T* r, int n)
    {
        p.processMonoToStereoWarmingUp(in, l, r, n);
    }
    static void stereoWarmingUp(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processStereoWarmingUp(i1, i2, o1, o2, n);
    }
    static void twoToTwoWarmingUp(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processTwoToTwoWarmingUp(i1, i2, o1, o2, n);
    }

    static void bypassed(AudioProcessor& p, T* in, T* out, int n) { p.processBypassed(in, out, n); }
    static void oneToTwoBypassed(AudioProcessor& p, T* in, T* a, T* b, int n)
    {
        p.processOneToTwoBypassed(in, a, b, n);
    }
    static void monoToStereoBypassed(AudioProcessor& p, T* in, T* l, T* r, int n)
    {
        p.processMonoToStereoBypassed(in, l, r, n);
    }
    static void stereoBypassed(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processStereoBypassed(i1, i2, o1, o2, n);
    }
    static void twoToTwoBypassed(AudioProcessor& p, T* i1, T* i2, T* o1, T* o2, int n)
    {
        p.processTwoToTwoBypassed(i1, i2, o1, o2, n);
    }

    // Channel routines: they call the public entry points, so a warm-up (which
    // leaves the channels entries alone) still reaches the warm-up kernels.
    static void monoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.process(ins[p.inputChannel], outs[p.outputChannel], n);
    }
    static void oneToTwoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.processOneToTwo(ins[p.inputChannel], outs[0], outs[1], n);
    }
    static void monoToStereoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.processMonoToStereo(ins[p.inputChannel], outs[0], outs[1], n);
    }
    static void stereoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.processStereo(ins[0], ins[1], outs[0], outs[1], n);
    }
    static void twoToTwoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.processTwoToTwo(ins[0], ins[1], outs[0], outs[1], n);
    }
    static void copyChannels(AudioProcessor&, T** ins, T** outs, int numIns, int numOuts, int n)
    {
        for (int i = 0; i < numIns && i < numOuts; ++i)
            copySamples(ins[i], outs[i], n);
    }
    static void silenceChannels(AudioProcessor&, T**, T** outs, int, int numOuts, int n)
    {
        for (int i = 0; i < numOuts; ++i)
            zeroSamples(outs[i], n);
    }
};

AudioProcessor::AudioProcessor(int inputs, int outputs, float rate)
    : AudioComponent(rate), numInputs(inputs), numOutputs(outputs)
{
    warmUpWindow = warmUpSamples(static_cast<double>(rate), warmUpMilliseconds);
    warmUpRate = rate;
    updateChannelsFunction();
    updateProcessingFunctions();
}

void AudioProcessor::setSampleRate(float rate)
{
    // The window keeps its duration at the new rate. It is rescaled before the
    // equality test and the validation, as the base sequence does not know it.
    const double newRate = static_cast<double>(rate);
    if (newRate > 0.0 && std::isfinite(newRate))
    {
        const double oldRate = static_cast<double>(warmUpRate.load());
        const double milliseconds = (oldRate > 0.0 && std::isfinite(oldRate))
                                        ? static_cast<double>(warmUpWindow.load()) * 1000.0 / oldRate
                                        : warmUpMilliseconds;
        warmUpWindow = warmUpSamples(newRate, milliseconds);
        warmUpRate = rate;
    }
    AudioComponent::setSampleRate(rate);
}

int AudioProcessor::getEffectiveState() const noexcept
{
    const int mode = overrideMode;
    return mode == active ? status.load() : mode;
}

bool AudioProcessor::runsActiveKernel() const noexcept
{
    return doubleEntries.process.load(std::memory_order_relaxed) == &Kernels<double>::active;
}

float AudioProcessor::getLatency()
{
    if (overrideMode == active && status == active)
        return computeLatency();
    return 0.0f;
}

void AudioProcessor::changeStatus(int newStatus)
{
    if (newStatus == status.load())
        return;
    status = newStatus;
    updateProcessingFunctions();
    statusChanged(newStatus);
}

void AudioProcessor::setTempo(float newTempo)
{
    tempo = newTempo;
    tempoChanged(newTempo);
}

template <typename T>
void AudioProcessor::installEntries(int state)
{
    using K = Kernels<T>;
    Entries<T>& e = entriesFor(static_cast<T*>(nullptr));
    constexpr auto relaxed = std::memory_order_relaxed;
    switch (state)
    {
        case active:
            e.process.store(&K::active, relaxed);
            e.oneToTwo.store(&K::oneToTwoActive, relaxed);
            e.monoToStereo.store(&K::monoToStereoActive, relaxed);
            e.stereo.store(&K::stereoActive, relaxed);
            e.twoToTwo.store(&K::twoToTwoActive, relaxed);
            break;
        case bypassed:
            e.channels.store(&K::copyChannels, relaxed);
            e.process.store(&K::bypassed, relaxed);
            e.oneToTwo.store(&K::oneToTwoBypassed, relaxed);
            e.monoToStereo.store(&K::monoToStereoBypassed, relaxed);
            e.stereo.store(&K::stereoBypassed, relaxed);
            e.twoToTwo.store(&K::twoToTwoBypassed, relaxed);
            break;
        case silent:
            e.channels.store(&K::silenceChannels, relaxed);
            e.process.store(&K::silent, relaxed);
            e.oneToTwo.store(&K::oneToTwoSilent, relaxed);
            e.monoToStereo.store(&K::monoToStereoSilent, relaxed);
            e.stereo.store(&K::stereoSilent, relaxed);
            e.twoToTwo.store(&K::twoToTwoSilent, relaxed);
            break;
        default:
            break;
    }
}

void AudioProcessor::updateProcessingFunctions()
{
    // Pairs with the fence of the warm-up's end on the audio thread: either
    // that thread sees the status stored before this call and selects for it,
    // or these entry stores come after its own (see countWarmUpSamples).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    selectEntriesFor(getEffectiveState());
}

void AudioProcessor::selectEntriesFor(int state)
{
    if (state != active && state != bypassed && state != silent)
        return;
    installEntries<double>(state);
    installEntries<float>(state);
    if (state == active)
    {
        updateChannelsFunction();
        channelModeChanged(channelMode);
    }
}

template <typename T>
void AudioProcessor::installChannelsEntry()
{
    using K = Kernels<T>;
    typename Entries<T>::Channels routine;
    switch (channelMode)
    {
        case mono:
            routine = &K::monoChannels;
            break;
        case oneToTwo:
            routine = &K::oneToTwoChannels;
            break;
        case monoToStereo:
            routine = &K::monoToStereoChannels;
            break;
        case stereo:
            routine = &K::stereoChannels;
            break;
        case twoToTwo:
            routine = &K::twoToTwoChannels;
            break;
        default:
            routine = &K::silenceChannels;
            break;
    }
    entriesFor(static_cast<T*>(nullptr)).channels.store(routine, std::memory_order_relaxed);
}

void AudioProcessor::updateChannelsFunction()
{
    installChannelsEntry<double>();
    installChannelsEntry<float>();
}

template <typename T>
void AudioProcessor::installWarmUpEntries()
{
    using K = Kernels<T>;
    Entries<T>& e = entriesFor(static_cast<T*>(nullptr));
    constexpr auto relaxed = std::memory_order_relaxed;
    e.process.store(&K::warmingUp, relaxed);
    e.oneToTwo.store(&K::oneToTwoWarmingUp, relaxed);
    e.monoToStereo.store(&K::monoToStereoWarmingUp, relaxed);
    e.stereo.store(&K::stereoWarmingUp, relaxed);
    e.twoToTwo.store(&K::twoToTwoWarmingUp, relaxed);
}

void AudioProcessor::startWarmUp()
{
    if (overrideMode != active)
        return;
    warmUpCounter = 0;
    installWarmUpEntries<double>();
    installWarmUpEntries<float>();
}

void AudioProcessor::countWarmUpSamples(int numSamples)
{
    const int counted = warmUpCounter.load();
    // Saturate: a very long warm-up must not wrap the counter negative.
    warmUpCounter = numSamples > INT_MAX - counted ? INT_MAX : counted + numSamples;
    if (warmUpCounter.load() <= warmUpWindow.load())
        return;
    // A control thread may change the status while this thread re-selects.
    // Look again after installing: a change made meanwhile is then either
    // seen here and selected once more, or its own selection comes later and
    // wins, so the entries never stay on a state read before that change.
    for (;;)
    {
        const int state = getEffectiveState();
        selectEntriesFor(state);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (getEffectiveState() == state)
            break;
    }
}

// ---------------------------------------------------------------------------
// Public entry points: one indirect call each.

// What muteWarmUp needs of the processor, read once per block.
#define WARM_UP_STATE warmUpCounter.load(), warmUpWindow.load(), warmUpRate.load(), getEffectiveState() == active

#define VANTOR_ENTRY_POINTS(T)                                                                                         \
    void AudioProcessor::processChannels(T** ins, T** outs, int numIns, int numOuts, int n)                            \
    {                                                                                                                  \
        entriesFor(static_cast<T*>(nullptr))                                                                           \
            .channels.load(std::memory_order_relaxed)(*this, ins, outs, numIns, numOuts, n);                           \
    }                                                                                                                  \
    void AudioProcessor::process(T* in, T* out, int n)                                                                 \
    {                                                                                                                  \
        entriesFor(static_cast<T*>(nullptr)).process.load(std::memory_order_relaxed)(*this, in, out, n);               \
    }                                                                                                                  \
    void AudioProcessor::processOneToTwo(T* in, T* a, T* b, int n)                                                     \
    {                                                                                                                  \
        entriesFor(static_cast<T*>(nullptr)).oneToTwo.load(std::memory_order_relaxed)(*this, in, a, b, n);             \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereo(T* in, T* l, T* r, int n)                                                 \
    {                                                                                                                  \
        entriesFor(static_cast<T*>(nullptr)).monoToStereo.load(std::memory_order_relaxed)(*this, in, l, r, n);         \
    }                                                                                                                  \
    void AudioProcessor::processStereo(T* i1, T* i2, T* o1, T* o2, int n)                                              \
    {                                                                                                                  \
        entriesFor(static_cast<T*>(nullptr)).stereo.load(std::memory_order_relaxed)(*this, i1, i2, o1, o2, n);         \
    }                                                                                                                  \
    void AudioProcessor::processTwoToTwo(T* i1, T* i2, T* o1, T* o2, int n)                                            \
    {                                                                                                                  \
        entriesFor(static_cast<T*>(nullptr)).twoToTwo.load(std::memory_order_relaxed)(*this, i1, i2, o1, o2, n);       \
    }                                                                                                                  \
                                                                                                                       \
    /* Default kernels. */                                                                                             \
    void AudioProcessor::processActive(T*, T*, int) {}                                                                 \
    void AudioProcessor::processMonoToStereoActive(T* in, T* l, T* r, int n)                                           \
    {                                                                                                                  \
        processActive(in, l, n);                                                                                       \
        copySamples(l, r, n);                                                                                          \
    }                                                                                                                  \
    void AudioProcessor::processOneToTwoActive(T* in, T* a, T* b, int n)                                               \
    {                                                                                                                  \
        processActive(in, a, n);                                                                                       \
        copySamples(a, b, n);                                                                                          \
    }                                                                                                                  \
    void AudioProcessor::processStereoActive(T*, T*, T*, T*, int) {}                                                   \
    void AudioProcessor::processTwoToTwoActive(T*, T*, T*, T*, int) {}                                                 \
                                                                                                                       \
    void AudioProcessor::processSilent(T*, T* out, int n)                                                              \
    {                                                                                                                  \
        zeroSamples(out, n);                                                                                           \
    }                                                                                                                  \
    void AudioProcessor::processOneToTwoSilent(T*, T* a, T* b, int n)                                                  \
    {                                                                                                                  \
        zeroSamples(a, n);                                                                                             \
        zeroSamples(b, n);                                                                                             \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoSilent(T*, T* l, T* r, int n)                                              \
    {                                                                                                                  \
        zeroSamples(l, n);                                                                                             \
        zeroSamples(r, n);                                                                                             \
    }                                                                                                                  \
    void AudioProcessor::processStereoSilent(T*, T*, T* o1, T* o2, int n)                                              \
    {                                                                                                                  \
        zeroSamples(o1, n);                                                                                            \
        zeroSamples(o2, n);                                                                                            \
    }                                                                                                                  \
    void AudioProcessor::processTwoToTwoSilent(T*, T*, T* o1, T* o2, int n)                                            \
    {                                                                                                                  \
        zeroSamples(o1, n);                                                                                            \
        zeroSamples(o2, n);                                                                                            \
    }                                                                                                                  \
                                                                                                                       \
    void AudioProcessor::processWarmingUp(T* in, T* out, int n)                                                        \
    {                                                                                                                  \
        processActive(in, out, n);                                                                                     \
        muteWarmUp(out, n, WARM_UP_STATE);                                                                             \
        countWarmUpSamples(n);                                                                                         \
    }                                                                                                                  \
    void AudioProcessor::processOneToTwoWarmingUp(T* in, T* a, T* b, int n)                                            \
    {                                                                                                                  \
        processOneToTwoActive(in, a, b, n);                                                                            \
        muteWarmUp(a, b, n, WARM_UP_STATE);                                                                            \
        countWarmUpSamples(n);                                                                                         \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoWarmingUp(T* in, T* l, T* r, int n)                                        \
    {                                                                                                                  \
        processMonoToStereoActive(in, l, r, n);                                                                        \
        muteWarmUp(l, r, n, WARM_UP_STATE);                                                                            \
        countWarmUpSamples(n);                                                                                         \
    }                                                                                                                  \
    void AudioProcessor::processStereoWarmingUp(T* i1, T* i2, T* o1, T* o2, int n)                                     \
    {                                                                                                                  \
        processStereoActive(i1, i2, o1, o2, n);                                                                        \
        muteWarmUp(o1, o2, n, WARM_UP_STATE);                                                                          \
        countWarmUpSamples(n);                                                                                         \
    }                                                                                                                  \
    void AudioProcessor::processTwoToTwoWarmingUp(T* i1, T* i2, T* o1, T* o2, int n)                                   \
    {                                                                                                                  \
        processTwoToTwoActive(i1, i2, o1, o2, n);                                                                      \
        muteWarmUp(o1, o2, n, WARM_UP_STATE);                                                                          \
        countWarmUpSamples(n);                                                                                         \
    }                                                                                                                  \
                                                                                                                       \
    void AudioProcessor::processBypassed(T* in, T* out, int n)                                                         \
    {                                                                                                                  \
        copySamples(in, out, n);                                                                                       \
    }                                                                                                                  \
    void AudioProcessor::processOneToTwoBypassed(T* in, T* a, T* b, int n)                                             \
    {                                                                                                                  \
        copySamples(in, a, n);                                                                                         \
        copySamples(in, b, n);                                                                                         \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoBypassed(T* in, T* l, T* r, int n)                                         \
    {                                                                                                                  \
        copySamples(in, l, n);                                                                                         \
        copySamples(in, r, n);                                                                                         \
    }                                                                                                                  \
    void AudioProcessor::processStereoBypassed(T* i1, T* i2, T* o1, T* o2, int n)                                      \
    {                                                                                                                  \
        copySamples(i1, o1, n);                                                                                        \
        copySamples(i2, o2, n);                                                                                        \
    }                                                                                                                  \
    void AudioProcessor::processTwoToTwoBypassed(T* i1, T* i2, T* o1, T* o2, int n)                                    \
    {                                                                                                                  \
        copySamples(i1, o1, n);                                                                                        \
        copySamples(i2, o2, n);                                                                                        \
    }

// The virtual interface needs a concrete overload per precision; one macro
// body serves both so the two families cannot drift apart.
VANTOR_ENTRY_POINTS(double)
VANTOR_ENTRY_POINTS(float)

#undef VANTOR_ENTRY_POINTS
#undef WARM_UP_STATE

} // namespace Vantor
