#pragma once

#include "amp/overdrive/DuskmawODModel.h"
#include "amp/poweramp/KRV1.h"
#include "amp/preamp/SloPreamp.h"
#include "core/AlignedBuffer.h"
#include "dsp/DoublePair.h"
#include "dsp/KernelDispatch.h"
#include "framework/ParameterBinder.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// The amplifier head: the overdrive pedal, the preamplifier and the power
// amplifier in series, behind one set of 22 parameters that binders map onto
// the three models. The pedal's drive, tone, level, mode, gain and clipping are
// fixed at construction; only its status, boost and low-end switch are
// reachable. The output-valve type is chosen here, among the first three
// types of the power amplifier's stage.
class RovaAmplifier final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        power = 0,
        overdriveStatus = 1,
        overdriveBoost = 2,
        overdriveLow = 3,
        preampStatus = 4,
        preampMode = 5,
        preampGain = 6,
        preampBass = 7,
        preampMids = 8,
        preampTreble = 9,
        preampVolume = 10,
        powerampStatus = 11,
        powerampInputGain = 12,
        powerampVolume = 13,
        powerampDepth = 14,
        powerampPresence = 15,
        powerampFeedback = 16,
        powerampSag = 17,
        powerampResonance = 18,
        powerampBias = 19,
        powerampTubesType = 20,
        powerampOutputLevel = 21,
        numParameters = 22
    };

    // Built for the head's own rate; its three models for 44100 Hz until the
    // head's rate is set.
    RovaAmplifier(const String& name, float sampleRate);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

    DuskmawODModel& getOverdrive() noexcept { return overdrive; }
    SloPreamp& getPreamp() noexcept { return preamp; }
    KRV1& getPowerAmp() noexcept { return powerAmp; }

    // Two heads over a block each (two channels), with the same output as
    // a.process and b.process: where both run their preamplifier and power
    // amplifier in the same mode, those run side by side in one loop, lane k
    // head k. Audio thread; inputs and outputs may be the same buffers.
    static void processPair(RovaAmplifier& a, RovaAmplifier& b, const double* inputA, const double* inputB,
                            double* outputA, double* outputB, int numSamples);

    // The output-valve type a "Poweramp TubesType" value selects (0 EL34, 1 6L6,
    // 2 KT88): trunc(3 v) in single precision, 3 counting as 2; -1 for a value
    // that selects none.
    static int valveTypeFor(float value) noexcept;

protected:
    void updateSampleRate(float rate) override;
    void updateBlockSize(int size) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    // Whether the preamplifier and the power amplifier both run their active
    // kernels, so that their block loops can run as one.
    bool runsPreampAndPowerAmp();
    DuskmawODModel overdrive{"Duskmaw", 44100.0f};
    SloPreamp preamp{44100.0f};
    KRV1 powerAmp{"KRV-1", 44100.0f};
    ParameterBinder overdriveBinder;
    ParameterBinder preampBinder;
    ParameterBinder powerAmpBinder;
    // The two channels' samples side by side while processPair runs them.
    AlignedBuffer<DoublePair> pairedSamples;
};

// The preamplifier and power amplifier of one head, or of two side by side
// (lane k of the pairs head k), over a block in place, in one loop, in
// stage-4 mode B or not (RovaAmplifierKernels.cpp).
VANTOR_KERNEL_ENTRIES(void runPreampAndPowerAmp(RovaAmplifier& head, bool modeB, double* samples, int numSamples);
                      void runPreampsAndPowerAmps(RovaAmplifier& a, RovaAmplifier& b, bool modeB, DoublePair* samples,
                                                  int numSamples);)

} // namespace Vantor
