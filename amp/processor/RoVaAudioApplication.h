#pragma once

#include "amp/chain/Rova.h"
#include "amp/gate/NoiseGate.h"
#include "core/AlignedBuffer.h"
#include "core/RelaxedAtomic.h"
#include "dsp/EnvelopeDetector.h"
#include "framework/MessageBroadcaster.h"
#include "framework/ParameterBinder.h"
#include "framework/juce_ext/AudioApplication.h"

// True when a sample of the channel is not finite or beyond `bound` in
// magnitude.
bool holdsSamplesBeyond(const float* samples, int numSamples, float bound);

// The plug-in processor every deliverable creates: input level, two noise
// gates, two amplifier chains, output level and four peak meters behind 38
// host parameters, with the routing ("Mono", "Mono/Stereo", "Stereo") kept in
// the program metadata and an optional lock in the session metadata.
//
// Threads: parameter hooks run on whatever thread changes a parameter (the
// audio thread included) and only store relaxed atomics or pass the value to
// the gates and chains, which do the same; metadata hooks run on the message
// thread or the host's state thread; block processing runs on the audio
// thread and never allocates, locks or waits.
class RoVaAudioApplication : public Vantor::juce_ext::AudioApplication, public Vantor::MessageBroadcaster
{
public:
    // The host parameters, in the host's order. The processor handles the
    // input and output levels and the gate threshold itself; every other one
    // goes to both chains as the chain's parameter one place lower
    // (Vantor::Rova::Parameter).
    enum Parameter : int
    {
        inputLevelParameter = 0,
        noiseGateThresholdParameter = 1,
        overdriveStatusParameter = 2,
        overdriveBoostParameter = 3,
        overdriveLowParameter = 4,
        preampStatusParameter = 5,
        preampModeParameter = 6,
        preampGainParameter = 7,
        preampBassParameter = 8,
        preampMidsParameter = 9,
        preampTrebleParameter = 10,
        preampVolumeParameter = 11,
        powerampStatusParameter = 12,
        powerampInputGainParameter = 13,
        powerampVolumeParameter = 14,
        powerampDepthParameter = 15,
        powerampPresenceParameter = 16,
        powerampFeedbackParameter = 17,
        powerampSagParameter = 18,
        powerampResonanceParameter = 19,
        powerampBiasParameter = 20,
        powerampTubesTypeParameter = 21,
        powerampOutputLevelParameter = 22,
        oversamplingParameter = 23,
        // Reaches the chains' unused parameter: it changes nothing.
        eqStatusParameter = 24,
        impedanceCurveStatusParameter = 25,
        impedanceCurveModelParameter = 26,
        eqCurveStatusParameter = 27,
        eqCurveModelParameter = 28,
        cabinetStatusParameter = 29,
        cabinetModelParameter = 30,
        cabinetLeftHighPassParameter = 31,
        cabinetLeftLowPassParameter = 32,
        cabinetLeftResonanceParameter = 33,
        cabinetRightHighPassParameter = 34,
        cabinetRightLowPassParameter = 35,
        cabinetRightResonanceParameter = 36,
        outputLevelParameter = 37,
        numParameters = 38
    };
    // No audio reaches this magnitude (+60 dBFS): an input sample beyond it
    // comes from a fault upstream (a broken plug-in, a host glitch), an output
    // sample beyond it from a fault in the chain.
    static constexpr float largestPlausibleSample = 1.0e3f;

    // Routing modes, as "Routing" names them.
    enum RoutingMode : int
    {
        monoRouting = 0,
        monoStereoRouting = 1,
        stereoRouting = 2
    };

    RoVaAudioApplication();
    ~RoVaAudioApplication() override;

    // juce::AudioProcessor
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    // Mono or stereo in, mono or stereo out.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Vantor::juce_ext::AudioApplication
    const Vantor::AudioApplicationDescriptor& getDescriptor() const override;
    void onParameterChanged(int index, float value) override;
    Vantor::OperationResult onValidateProgramMetadata(const Vantor::String& name,
                                                      const Vantor::Variant& value) override;
    void onProgramMetadataChanged(const Vantor::String& name, const Vantor::Variant& value) override;
    void onSessionMetadataChanged(const Vantor::String& name, const Vantor::Variant& value) override;
    void onResetProcessing() override;
    void onPrepareSampleRate(float rate) override;
    void onPrepareBlockSize(int maximumBlockSize) override;
    void processAudioBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    Vantor::OperationResult onValidateProgram(const Vantor::Program& program) override;
    Vantor::OperationResult onValidateProgramBank(const Vantor::ProgramBank& bank) override;
    // Parameter 23 shows as "Oversampling" (its identifier stays "Parameter
    // 23"); values as the editor and the amplifier name them: the
    // oversampling factor, the valve type, the models, the switches' "On" and
    // "Off", the input and output levels in dB.
    juce::String getHostParameterName(int index, const juce::String& identifier) const override;
    juce::String getHostParameterText(int index, float value) const override;
    bool readHostParameterText(int index, const juce::String& text, float& value) const override;
    HostParameterChoices getHostParameterChoices(int index) const override;

    // Both formats and the program prepare before the first block of a start
    // or a re-activation (the VST3's setActive(true), the LV2's activate, the
    // program's audio device starting): the processor then starts from rest
    // (startFromRest), so that block already plays its input. JUCE's LV2
    // wrapper also prepares when it makes the instance; activate always
    // follows before a run, so that first prepare only clears.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;

    // Clears every history (filters, convolution, sag, meters) and lets the
    // valves settle: the chains run on 250 ms of silence, which costs what
    // that much audio costs at the chosen oversampling factor. The next block
    // plays as after a long silence. Off the audio thread, while no block runs.
    void startFromRest();

    // The routing mode a routing name gives: 0 for "Mono" and for any text
    // that names no routing.
    static int routingModeFor(const Vantor::String& name);
    // The start program: the 38 parameters at their defaults and the
    // program metadata at its start values, named "Default".
    static Vantor::Program createStartProgram();

    // Linear gains of the input and output levels.
    Vantor::RelaxedAtomic<float> inputGain{1.0f};
    Vantor::RelaxedAtomic<float> outputGain{1.0f};
    Vantor::RelaxedAtomic<int> routingMode{monoRouting};
    Vantor::NoiseGate noiseGate1;
    Vantor::NoiseGate noiseGate2;
    // Levels the editor shows; fed with the channels after the gains.
    Vantor::PeakDetector<float> inputMeterLeft;
    Vantor::PeakDetector<float> inputMeterRight;
    Vantor::PeakDetector<float> outputMeterLeft;
    Vantor::PeakDetector<float> outputMeterRight;
    Vantor::Rova amplifier1;
    Vantor::Rova amplifier2;
    Vantor::ParameterBinder parameterBinder;

private:
    // Runs both chains on silence for the settling time.
    void settleChains();
    // The three routing paths; each returns whether an output channel held
    // samples that are not finite or beyond the bound (and was cleaned).
    bool processMono(float* channel, int numSamples);
    bool processMonoToStereo(float* left, float* right, int numSamples);
    bool processStereo(float* left, float* right, int numSamples);
    // Keeps the channels' samples after the input gain for the input meters,
    // which then run beside the output meters in one pass. False when the
    // block is longer than the copies: then the input meters are fed here.
    bool keepMeterInput(const float* left, const float* right, int numSamples);

    // The input meters' copies, sized when the host prepares.
    Vantor::AlignedBuffer<float> meterInputLeft;
    Vantor::AlignedBuffer<float> meterInputRight;
    // Whether this processor has been prepared before (see prepareToPlay).
    bool preparedBefore = false;
};

// The output check of one channel: when a sample is not finite or beyond
// RoVaAudioApplication::largestPlausibleSample in magnitude, every such
// sample becomes 0 and the answer is true; otherwise nothing changes and the
// answer is false.
bool sanitizeBuffer(float* samples, int numSamples);
