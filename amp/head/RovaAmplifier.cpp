#include "amp/head/RovaAmplifier.h"

#include <cstring>

namespace Vantor
{

RovaAmplifier::RovaAmplifier(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, 22)
{
    const ParameterRange unit{0.0f, 1.0f, 0, true, true};
    const ParameterRange decibels{-18.0f, 18.0f, 0, true, true};
    struct Definition
    {
        const char* name;
        float defaultValue;
    };
    static const Definition definitions[22] = {{"Power", 1.0f},
                                               {"Overdrive Status", 0.0f},
                                               {"Overdrive Boost", 0.0f},
                                               {"Overdrive Low", 0.0f},
                                               {"Preamp Status", 1.0f},
                                               {"Preamp Mode", 0.0f},
                                               {"Preamp Gain", 0.5f},
                                               {"Preamp Bass", 0.5f},
                                               {"Preamp Mids", 0.5f},
                                               {"Preamp Treble", 0.5f},
                                               {"Preamp Volume", 0.5f},
                                               {"Poweramp Status", 1.0f},
                                               {"Poweramp Input Gain", 0.833f},
                                               {"Poweramp Volume", 0.5f},
                                               {"Poweramp Depth", 0.5f},
                                               {"Poweramp Presence", 0.5f},
                                               {"Poweramp Feedback", 1.0f},
                                               {"Poweramp Sag", 0.0f},
                                               {"Poweramp Resonance", 0.0f},
                                               {"Poweramp Bias", 0.5f},
                                               {"Poweramp TubesType", 0.0f},
                                               {"Poweramp Output Level", 0.5f}};
    for (int i = 0; i < 22; ++i)
        defineParameter(i, definitions[i].name, definitions[i].defaultValue, i == 12 ? decibels : unit);
    applyCurrentValues();
}

void RovaAmplifier::processActive(double* input, double* output, int numSamples)
{
    if (input != output && numSamples > 0)
        std::memmove(output, input, static_cast<std::size_t>(numSamples) * sizeof(double));
}

void RovaAmplifier::parameterChanged(int index, float value)
{
    if (index == 0)
        changeStatus(value < 0.5f ? AudioProcessor::bypassed : AudioProcessor::active);
}

} // namespace Vantor
