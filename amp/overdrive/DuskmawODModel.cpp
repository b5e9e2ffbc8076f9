/*
 * Turns the pedal's eight knobs and switches into settings of an ODModeler it holds, then
 * multiplies the circuit's output by a boost factor. The constructor fixes the circuit's taper
 * laws and several plain values before any knob is applied. parameterChanged routes each pedal
 * parameter one of three ways: as a normalised circuit parameter (drive, tone, level), as a fixed
 * plain value picked by a switch, or as a direct write to the circuit's series resistance followed
 * by reapplying every circuit value. processActive reads boostGain once per block.
 */
#include "amp/overdrive/DuskmawODModel.h"
#include "amp/KnobTaper.h"

#include <cmath>

namespace Vantor
{

namespace
{

// A switch is on from 0.5; a NaN counts as off.
bool isOn(float value)
{
    return value >= 0.5f;
}

} // namespace

DuskmawODModel::DuskmawODModel(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, numParameters)
{
    // The pedal's potentiometers; each takes effect when its knob is next applied.
    circuit.driveTaperLaw = 3;
    circuit.getNetwork().toneTaperLaw = 3;
    circuit.getNetwork().levelTaperLaw = 1;

    const ParameterRange unit;
    defineParameter(drive, "Drive", 0.0f, unit);
    defineParameter(tone, "Tone", 0.5f, unit);
    defineParameter(level, "Level", 0.5f, unit);
    defineParameter(mode, "Mode", 0.0f, unit);
    defineParameter(moreGain, "More Gain", 0.0f, unit);
    defineParameter(clipping, "Clipping", 0.0f, unit);
    defineParameter(fat, "Fat", 0.0f, unit);
    defineParameter(boost, "Boost", 0.0f, unit);

    // These plain values replace the circuit's own defaults and match the pedal's switches in
    // their off positions. For example, the high-pass starts at 700 Hz, the corner that "Fat" off
    // selects.
    circuit.setParameterPlainValue(ODModeler::hpfFrequency, 700.0f);
    circuit.setParameterPlainValue(ODModeler::lpfFactor, 1.85f);
    circuit.setParameterPlainValue(ODModeler::dryLevel, 1.0f);
    circuit.setParameterPlainValue(ODModeler::saturation, 0.25f);
    circuit.setParameterPlainValue(ODModeler::knee, 0.85f);
    circuit.setParameterPlainValue(ODModeler::outputGain, 0.0f);
    circuit.setParameterPlainValue(ODModeler::outputSaturation, 0.2f);
    circuit.setParameterPlainValue(ODModeler::outputKnee, 0.85f);
}

int DuskmawODModel::twoWayChoice(float value)
{
    return switchPosition(value, 2);
}

void DuskmawODModel::updateSampleRate(float rate)
{
    circuit.setSampleRate(rate);
}

void DuskmawODModel::resetState()
{
    circuit.reset();
}

void DuskmawODModel::processActive(double* input, double* output, int numSamples)
{
    circuit.process(input, output, numSamples);
    applyGain(boostGain.load(), output, numSamples);
}

void DuskmawODModel::parameterChanged(int index, float value)
{
    switch (index)
    {
        case processingState:
            changeStatus(isOn(value) ? active : bypassed);
            break;
        case drive:
            circuit.setParameter(ODModeler::drive, value);
            break;
        case tone:
            circuit.setParameter(ODModeler::tone, value);
            break;
        case level:
            circuit.setParameter(ODModeler::level, value);
            break;
        case mode:
        {
            // A position that is neither choice leaves the output saturation as it was. Choice 1
            // gives the output clipper a negative limit of -0.8 instead of -0.2.
            const int k = twoWayChoice(value);
            if (k >= 0)
                circuit.setParameterPlainValue(ODModeler::outputSaturation, k == 1 ? 0.8f : 0.2f);
            break;
        }
        case moreGain:
            // Through the circuit's drive gain R / 4700, with the drive pot adding nothing, 51
            // kOhm gives about 10.9 and 330 kOhm about 70.2.
            circuit.seriesResistance = isOn(value) ? 330000.0 : 51000.0;
            // Every circuit coefficient follows the new resistance, even when it did not change.
            circuit.applyCurrentValues();
            break;
        case clipping:
        {
            const int k = twoWayChoice(value);
            // A position that selects neither choice leaves all three values untouched.
            if (k < 0)
                break;
            // Choice 1 moves the low-pass corner up by a factor of 6 and the clipper limits out to
            // ±0.45. Choice 0 gives 1.85 and ±0.22. Each choice also resets the knee to 0.85.
            circuit.setParameterPlainValue(ODModeler::lpfFactor, k == 1 ? 6.0f : 1.85f);
            circuit.setParameterPlainValue(ODModeler::knee, 0.85f);
            circuit.setParameterPlainValue(ODModeler::saturation, k == 1 ? 0.45f : 0.22f);
            break;
        }
        case fat:
            // The circuit's range starts at 200 Hz, so "on" asks for 175 Hz and gets 200 Hz.
            circuit.setParameterPlainValue(ODModeler::hpfFrequency, isOn(value) ? 175.0f : 700.0f);
            break;
        case boost:
            // The square root of 10 is about 3.162 in amplitude, which is 20·log10(3.162) = 10 dB;
            // off gives unity.
            boostGain = isOn(value) ? std::sqrt(10.0) : 1.0;
            break;
        default:
            break;
    }
}

} // namespace Vantor
