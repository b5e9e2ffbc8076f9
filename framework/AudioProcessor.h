#pragma once

#include "framework/AudioComponent.h"

#include <atomic>

namespace Vantor
{

// Block processing in double and float. The public entry points never test the
// processor's state: each jumps through a per-object table of entries that the
// two selection operations (updateProcessingFunctions, updateChannelsFunction)
// rewrite. The work is done by three families of virtual kernels (active,
// silent, bypassed); a derived processor normally overrides only the active
// kernels and the rate, block-size and reset hooks.
//
// Entries are plain function pointers taking the object, held in relaxed
// atomics: a control thread may re-select them while the audio thread calls
// through them, and each call reads its entry once.
class AudioProcessor : public AudioComponent
{
public:
    // The numbers are shared with the models, which compute their status as 10
    // or 11 from their on/off parameter.
    enum ProcessingState : int
    {
        active = 10,
        bypassed = 11,
        silent = 12
    };

    // How processChannels maps channel arrays onto the single-buffer entry
    // points; any other value selects the silence-channels routine.
    enum ChannelMode : int
    {
        mono = 0,
        oneToTwo = 1,
        monoToStereo = 2,
        stereo = 3,
        twoToTwo = 4
    };

    AudioProcessor(int numInputs, int numOutputs, float sampleRate);
    ~AudioProcessor() override = default;

    virtual void processChannels(double** inputs, double** outputs, int numInputs, int numOutputs, int numSamples);
    virtual void processChannels(float** inputs, float** outputs, int numInputs, int numOutputs, int numSamples);
    virtual void process(double* input, double* output, int numSamples);
    virtual void process(float* input, float* output, int numSamples);
    virtual void processOneToTwo(double* input, double* output1, double* output2, int numSamples);
    virtual void processOneToTwo(float* input, float* output1, float* output2, int numSamples);
    virtual void processMonoToStereo(double* input, double* left, double* right, int numSamples);
    virtual void processMonoToStereo(float* input, float* left, float* right, int numSamples);
    virtual void processStereo(double* input1, double* input2, double* output1, double* output2, int numSamples);
    virtual void processStereo(float* input1, float* input2, float* output1, float* output2, int numSamples);
    virtual void processTwoToTwo(double* input1, double* input2, double* output1, double* output2, int numSamples);
    virtual void processTwoToTwo(float* input1, float* input2, float* output1, float* output2, int numSamples);

    // Latency in samples at the processor's rate; 0 unless both the override
    // mode and the status are active.
    virtual float getLatency();
    virtual float computeLatency() { return 0.0f; }

    void setTempo(float newTempo);
    float getTempo() const noexcept { return tempo; }

    // Installs the entries of the effective state (status, unless the override
    // mode imposes another).
    void updateProcessingFunctions();
    // Chooses both channels entries by the channel mode.
    void updateChannelsFunction();

    int getStatus() const noexcept { return status; }
    int getOverrideMode() const noexcept { return overrideMode; }
    int getEffectiveState() const noexcept;
    // Whether the double-precision entry runs the active kernel now (not the
    // bypassed or silent one): an owner that runs this processor's
    // work inside a loop of its own checks this first.
    bool runsActiveKernel() const noexcept;
    int getNumInputs() const noexcept { return numInputs; }
    int getNumOutputs() const noexcept { return numOutputs; }

protected:
    // What a model's on/off parameter hook does: when newStatus differs from
    // the status, stores it, installs the entries of the new effective state
    // and calls statusChanged.
    void changeStatus(int newStatus);

    virtual void tempoChanged(float /*tempo*/) {}
    virtual void processingModeChanged() {}
    virtual void statusChanged(int /*newStatus*/) {}
    virtual void channelModeChanged(int /*channelMode*/) {}
    virtual void inputChannelCountChanged(int /*count*/) {}
    virtual void outputChannelCountChanged(int /*count*/) {}

    // Active kernels: the derived processor's work. Every kernel must allow an
    // output that is its input (callers process in place).
    virtual void processActive(double* input, double* output, int numSamples);
    virtual void processActive(float* input, float* output, int numSamples);
    virtual void processMonoToStereoActive(double* input, double* left, double* right, int numSamples);
    virtual void processMonoToStereoActive(float* input, float* left, float* right, int numSamples);
    virtual void processOneToTwoActive(double* input, double* output1, double* output2, int numSamples);
    virtual void processOneToTwoActive(float* input, float* output1, float* output2, int numSamples);
    virtual void processStereoActive(double* in1, double* in2, double* out1, double* out2, int numSamples);
    virtual void processStereoActive(float* in1, float* in2, float* out1, float* out2, int numSamples);
    virtual void processTwoToTwoActive(double* in1, double* in2, double* out1, double* out2, int numSamples);
    virtual void processTwoToTwoActive(float* in1, float* in2, float* out1, float* out2, int numSamples);

    virtual void processSilent(double* input, double* output, int numSamples);
    virtual void processSilent(float* input, float* output, int numSamples);
    virtual void processOneToTwoSilent(double* input, double* output1, double* output2, int numSamples);
    virtual void processOneToTwoSilent(float* input, float* output1, float* output2, int numSamples);
    virtual void processMonoToStereoSilent(double* input, double* left, double* right, int numSamples);
    virtual void processMonoToStereoSilent(float* input, float* left, float* right, int numSamples);
    virtual void processStereoSilent(double* in1, double* in2, double* out1, double* out2, int numSamples);
    virtual void processStereoSilent(float* in1, float* in2, float* out1, float* out2, int numSamples);
    virtual void processTwoToTwoSilent(double* in1, double* in2, double* out1, double* out2, int numSamples);
    virtual void processTwoToTwoSilent(float* in1, float* in2, float* out1, float* out2, int numSamples);

    virtual void processBypassed(double* input, double* output, int numSamples);
    virtual void processBypassed(float* input, float* output, int numSamples);
    virtual void processOneToTwoBypassed(double* input, double* output1, double* output2, int numSamples);
    virtual void processOneToTwoBypassed(float* input, float* output1, float* output2, int numSamples);
    virtual void processMonoToStereoBypassed(double* input, double* left, double* right, int numSamples);
    virtual void processMonoToStereoBypassed(float* input, float* left, float* right, int numSamples);
    virtual void processStereoBypassed(double* in1, double* in2, double* out1, double* out2, int numSamples);
    virtual void processStereoBypassed(float* in1, float* in2, float* out1, float* out2, int numSamples);
    virtual void processTwoToTwoBypassed(double* in1, double* in2, double* out1, double* out2, int numSamples);
    virtual void processTwoToTwoBypassed(float* in1, float* in2, float* out1, float* out2, int numSamples);

    // One precision's entry table. The precision adapters of the specialised
    // processors call these directly.
    template <typename T>
    struct Entries
    {
        using Channels = void (*)(AudioProcessor&, T**, T**, int, int, int);
        using Mono = void (*)(AudioProcessor&, T*, T*, int);
        using OneToTwo = void (*)(AudioProcessor&, T*, T*, T*, int);
        using TwoToTwo = void (*)(AudioProcessor&, T*, T*, T*, T*, int);

        std::atomic<Channels> channels{nullptr};
        std::atomic<Mono> process{nullptr};
        std::atomic<OneToTwo> oneToTwo{nullptr};
        std::atomic<OneToTwo> monoToStereo{nullptr};
        std::atomic<TwoToTwo> stereo{nullptr};
        std::atomic<TwoToTwo> twoToTwo{nullptr};
    };

    Entries<float> floatEntries;
    Entries<double> doubleEntries;

    Entries<float>& entriesFor(float*) noexcept { return floatEntries; }
    Entries<double>& entriesFor(double*) noexcept { return doubleEntries; }

    // Written by control threads (derived processors' parameter hooks).
    RelaxedAtomic<int> overrideMode{active};
    RelaxedAtomic<int> status{active};
    int channelMode = mono;
    int numInputs;
    int numOutputs;
    RelaxedAtomic<float> tempo{120.0f};
    int inputChannel = 0;
    int outputChannel = 0;

private:
    template <typename T>
    struct Kernels;
    template <typename T>
    void installEntries(int state);
    template <typename T>
    void installChannelsEntry();
    // Installs the entries of that state; nothing for an unknown state.
    void selectEntriesFor(int state);
};

} // namespace Vantor
