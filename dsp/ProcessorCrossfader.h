#pragma once

#include "core/AlignedBuffer.h"
#include "core/RelaxedAtomic.h"
#include "dsp/ConcurrentObject.h"
#include "dsp/DelayLine.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Vantor
{

template <typename P, typename T>
class ProcessorCrossfader;

// Two delay lines, one active and one idle. A change of a registered
// ("crossfaded") parameter travels lock-free to the audio thread, is applied
// to the idle line, and the output fades from the active line to it over
// about 10 ms; then the two exchange roles. Other parameters go to both lines
// at once.
template <>
class ProcessorCrossfader<DelayMixer<float>, float>
{
public:
    struct ParameterChange
    {
        int index;
        float value;
    };

    // Takes ownership of both lines; the fade length is 10 ms at the active
    // line's rate (at least one sample).
    ProcessorCrossfader(std::unique_ptr<DelayLine<float>> active, std::unique_ptr<DelayLine<float>> idle);
    virtual ~ProcessorCrossfader() = default;
    ProcessorCrossfader(const ProcessorCrossfader&) = delete;
    ProcessorCrossfader& operator=(const ProcessorCrossfader&) = delete;

    // Set-up, before processing starts.
    void addCrossfadedParameter(int index);
    // Sizes the scratch buffer the fades need (at least the block size);
    // grows only. Not while the audio thread processes.
    void prepareScratch(int samples);

    // Control side: a registered parameter is handed to the audio thread,
    // after both lines have reserved a buffer for a delay it sets; any other
    // goes to the active and then the idle line at once.
    void setParameter(int index, float value);

    // Audio side. Input and output may be the same buffer. Calls longer than
    // the scratch buffer are processed in pieces; without a scratch buffer
    // changes wait until one is prepared.
    void process(const float* input, float* output, int count);
    // Audio side: true when process would give every sample back (as
    // DelayLine::passesInput) and has nothing to take up (no fade, no change waiting, the
    // active line passes its input): the call may be left out.
    bool passesInput() const
    {
        return !fading && !changesPending.load(std::memory_order_relaxed) && activeLine->passesInput();
    }

    // Owner operations while processing is stopped (or from the audio thread
    // for the reset): the reset clears both lines and the fade position
    // without ending a fade; the rate change rescales the fade length.
    void resetState();
    void setSampleRate(float rate);

    DelayLine<float>& getActiveLine() { return *activeLine; }
    DelayLine<float>& getIdleLine() { return *idleLine; }
    bool isFading() const { return fading; }
    int getFadeLength() const { return fadeLength; }
    int getFadePosition() const { return fadePosition; }
    int getScratchSize() const { return scratch.size; }
    void setCrossfadingEnabled(bool enabled) { crossfadingEnabled = enabled; }
    void setCopyState(bool copy) { copyState = copy; }

private:
    struct Registered
    {
        explicit Registered(int i) : index(i), change(ParameterChange{i, -1.0f}) {}
        int index;
        ConcurrentObject<ParameterChange> change;
        // Control side: the value last published, so a rate change can
        // reserve the buffers it will need at the new rate.
        RelaxedAtomic<bool> published{false};
        RelaxedAtomic<float> lastValue{0.0f};
    };

    void takeChanges();
    void processPiece(const float* input, float* output, int count);
    void finishFade();
    void setFadeLength(int length);

    std::unique_ptr<DelayLine<float>> activeLine;
    std::unique_ptr<DelayLine<float>> idleLine;
    // The two lines in construction order, for the control side: the audio
    // side exchanges the roles above, never these.
    DelayLine<float>* lines[2];
    std::vector<std::unique_ptr<Registered>> registered;
    // Raised after every publication: the audio side looks at the registered
    // parameters only then, not at each of them every block.
    std::atomic<bool> changesPending{false};
    bool crossfadingEnabled = true;
    bool fading = false;
    bool copyState = false;
    int fadeCurveKind = 0; // linear in this product
    int fadeLength = 1;
    int fadePosition = 0;
    float fadeStep = 1.0f;
    AlignedBuffer<float> scratch;
};

} // namespace Vantor
