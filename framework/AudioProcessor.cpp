/*
 * Routes every audio call through two tables of atomic function pointers, one for double and one
 * for float samples. A public entry point does a single relaxed load and an indirect call; the
 * target is a static member of Kernels, which forwards to a virtual kernel so a subclass's
 * override runs, or is a channel routine. changeStatus and the override mode decide the effective
 * state, and installEntries writes the active, bypassed or silent set into both tables. The
 * channels entry is chosen by channelMode in the active state and is a copy or a silencer
 * otherwise.
 */
#include "framework/AudioProcessor.h"

#include <cstring>

namespace Vantor
{

namespace
{
// Moves n samples with memmove, so overlapping buffers stay correct; the same buffer in and out is
// skipped, and a count of zero or below copies nothing, so it never becomes a huge size_t.
template <typename T>
void copySamples(const T* source, T* destination, int numSamples)
{
    // Example: process(buf, buf, 128) in the bypassed state copies nothing, since the samples
    // already sit in place.
    if (source != destination && numSamples > 0)
        std::memmove(destination, source, static_cast<size_t>(numSamples) * sizeof(T));
}

// Zero bytes make 0.0 in IEEE float and double, so memset gives silence; a count of zero or below
// writes nothing.
template <typename T>
void zeroSamples(T* destination, int numSamples)
{
    if (numSamples > 0)
        std::memset(destination, 0, static_cast<size_t>(numSamples) * sizeof(T));
}

} // namespace

// The targets of the entry table: each forwards to a virtual kernel (so the
// derived class's override runs) or is one of the non-virtual channel routines.
template <typename T>
struct AudioProcessor::Kernels
{
    // Static functions so their addresses fit the table slots; each calls a virtual member, so the
    // object's most derived override runs behind a plain function pointer.
    static void active(AudioProcessor& p, T* in, T* out, int n) { p.processActive(in, out, n); }
    static void oneToTwoActive(AudioProcessor& p, T* in, T* a, T* b, int n) { p.processOneToTwoActive(in, a, b, n); }
    // By default the one-to-two and mono-to-stereo active kernels run processActive into the first
    // output and copy that to the second, so a subclass that overrides only processActive fills
    // both outputs; the stereo and two-to-two defaults do nothing.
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

    // Silent defaults zero every output and ignore the input; for n = 64 a stereo call clears 64
    // samples in each of o1 and o2.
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

    // Bypassed defaults copy input to output; one-to-two and mono-to-stereo copy the single input
    // into both outputs, and a call with in == out leaves the buffer as it is.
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

    // Channel routines: they call the public entry points, which reach the
    // kernels of the current state.
    static void monoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        // Only reached in the active state. Picks one input and one output by inputChannel and
        // outputChannel and ignores the channel counts, so the caller's arrays must reach those
        // indices; process then loads the entry of the current state, here the active kernel.
        p.process(ins[p.inputChannel], outs[p.outputChannel], n);
    }
    static void oneToTwoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        // One input picked by inputChannel; outputs are always channels 0 and 1, so outs needs at
        // least two buffers.
        p.processOneToTwo(ins[p.inputChannel], outs[0], outs[1], n);
    }
    static void monoToStereoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.processMonoToStereo(ins[p.inputChannel], outs[0], outs[1], n);
    }
    static void stereoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        // Always the first two inputs and the first two outputs, whatever inputChannel and
        // outputChannel hold.
        p.processStereo(ins[0], ins[1], outs[0], outs[1], n);
    }
    static void twoToTwoChannels(AudioProcessor& p, T** ins, T** outs, int, int, int n)
    {
        p.processTwoToTwo(ins[0], ins[1], outs[0], outs[1], n);
    }
    // Bypassed routine: copies channel i to channel i for the first min(numIns, numOuts) channels.
    // With 1 input and 2 outputs only output 0 gets audio; output 1 keeps whatever it held.
    static void copyChannels(AudioProcessor&, T** ins, T** outs, int numIns, int numOuts, int n)
    {
        for (int i = 0; i < numIns && i < numOuts; ++i)
            copySamples(ins[i], outs[i], n);
    }
    // Silent routine and the fallback for an unknown channel mode: zeroes all numOuts outputs and
    // never reads an input.
    static void silenceChannels(AudioProcessor&, T**, T** outs, int, int numOuts, int n)
    {
        for (int i = 0; i < numOuts; ++i)
            zeroSamples(outs[i], n);
    }
};

// The channels entry is set first because the next step writes the tables only for an active,
// bypassed or silent effective state; with any other state the channels entry from here is still
// installed, while the other entries are not written.
AudioProcessor::AudioProcessor(int inputs, int outputs, float rate)
    : AudioComponent(rate), numInputs(inputs), numOutputs(outputs)
{
    updateChannelsFunction();
    updateProcessingFunctions();
}

// An override mode other than active wins; active defers to status. Override bypassed with status
// silent gives bypassed; override active with status silent gives silent.
int AudioProcessor::getEffectiveState() const noexcept
{
    // Read into a local once so the comparison and the returned value agree even if another thread
    // changes the mode meanwhile.
    const int mode = overrideMode;
    return mode == active ? status.load() : mode;
}

// Checks only the double table's process entry against the active kernel's address; installEntries
// writes the double table before the float one, so both agree once selectEntriesFor returns.
bool AudioProcessor::runsActiveKernel() const noexcept
{
    return doubleEntries.process.load(std::memory_order_relaxed) == &Kernels<double>::active;
}

// Same condition as an effective active state: computeLatency runs only when both the override
// mode and the status are active, and every other state reports 0.
float AudioProcessor::getLatency()
{
    if (overrideMode == active && status == active)
        return computeLatency();
    return 0.0f;
}

// An unchanged status returns before the tables or the hook are touched. The new status is stored
// first because updateProcessingFunctions reads it through getEffectiveState, and statusChanged
// runs only after the tables point at the new kernels.
void AudioProcessor::changeStatus(int newStatus)
{
    if (newStatus == status.load())
        return;
    status = newStatus;
    updateProcessingFunctions();
    statusChanged(newStatus);
}

// No equality check: tempoChanged runs on every call, even with the same tempo.
void AudioProcessor::setTempo(float newTempo)
{
    tempo = newTempo;
    tempoChanged(newTempo);
}

// In the active state the channels entry is left alone here; selectEntriesFor then picks it from
// channelMode. Any other state value falls to default and writes nothing.
template <typename T>
void AudioProcessor::installEntries(int state)
{
    using K = Kernels<T>;
    // The null pointer carries only its type, which selects the double or the float table.
    Entries<T>& e = entriesFor(static_cast<T*>(nullptr));
    // Relaxed stores: each slot is its own atomic, so a reader on the audio thread loads a whole
    // pointer, old or new, never a torn one.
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
            // Bypassed and silent overwrite the channels entry, so a later return to active must
            // reinstall it, which selectEntriesFor does.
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

// Reinstalls the tables for the state that getEffectiveState reports now, taking the override mode
// into account.
void AudioProcessor::updateProcessingFunctions()
{
    selectEntriesFor(getEffectiveState());
}

// Unknown states return before either table is touched. The double table is filled before the
// float one; in the active state the channels entry is then chosen from channelMode and
// channelModeChanged fires with the current mode, which bypassed and silent never trigger.
void AudioProcessor::selectEntriesFor(int state)
{
    if (state != active && state != bypassed && state != silent)
        return;
    installEntries<double>(state);
    installEntries<float>(state);
    if (state == active)
    {
        // channelModeChanged comes after the channels entry is in place, so the hook sees the
        // routine that matches the mode.
        updateChannelsFunction();
        channelModeChanged(channelMode);
    }
}

// Maps channelMode to a channel routine; a mode outside the five known ones installs
// silenceChannels, so such a mode outputs silence even in the active state.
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
    // Only the channels slot is written; the per-call entries of the state stay as installEntries
    // left them.
    entriesFor(static_cast<T*>(nullptr)).channels.store(routine, std::memory_order_relaxed);
}

// Installs both precisions so a host calling either sample type reaches the same channel layout.
void AudioProcessor::updateChannelsFunction()
{
    installChannelsEntry<double>();
    installChannelsEntry<float>();
}

// ---------------------------------------------------------------------------
// Public entry points: one indirect call each.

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

} // namespace Vantor
