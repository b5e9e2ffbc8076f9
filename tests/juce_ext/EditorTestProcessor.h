/*
 * Test processor whose constructor makes one parameter for each default value, named P0, P1 and so
 * on, and listens to each one. The listener callbacks append Events to the public events vector,
 * which tests read directly or through describeEvents. Every other AudioProcessor override is a
 * stub, so parameter traffic is the only thing the processor records.
 */
#pragma once

// A plain JUCE processor with normalised float parameters (step 0.01, as the
// framework exposes them) that records what reaches its host parameters:
// gesture begins and ends and value changes, in order.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace QuarnetTest
{

class EditorTestProcessor : public juce::AudioProcessor, private juce::AudioProcessorParameter::Listener
{
public:
    // Each default must lie in the 0..1 range, and the parameter takes it as its starting value.
    explicit EditorTestProcessor(std::vector<float> defaults)
    {
        for (size_t i = 0; i < defaults.size(); ++i)
        {
            const juce::String name = "P" + juce::String(static_cast<int>(i));
            auto* parameter = new juce::AudioParameterFloat(
                juce::ParameterID(name, 1), name, juce::NormalisableRange<float>(0.0f, 1.0f, 0.01f), defaults[i]);
            // The listener is added before addParameter hands the parameter to the processor, so
            // no notification is missed.
            parameter->addListener(this);
            addParameter(parameter);
        }
    }

    // index is the parameter's position in the processor's list, and value is the normalised
    // value.
    struct Event
    {
        enum Kind
        {
            Begin,
            Value,
            End
        } kind;
        int index;
        float value;
    };

    // Events are kept in arrival order, and tests clear the vector to look at one phase at a time.
    std::vector<Event> events;

    // "begin 0", "value 0 0.75", "end 0", joined by "; ".
    std::string describeEvents() const
    {
        std::string text;
        for (const Event& e : events)
        {
            if (!text.empty())
                text += "; ";
            switch (e.kind)
            {
                case Event::Begin:
                    text += "begin " + std::to_string(e.index);
                    break;
                case Event::End:
                    text += "end " + std::to_string(e.index);
                    break;
                case Event::Value:
                    // Values are written with four decimals, so 0.75 appears as "0.7500".
                    text += "value " + std::to_string(e.index) + " " + juce::String(e.value, 4).toStdString();
                    break;
            }
        }
        return text;
    }

    const juce::String getName() const override { return "EditorTestProcessor"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    // The value arrives as a normalised 0..1 proportion, which is what the tests compare against.
    void parameterValueChanged(int index, float value) override { events.push_back({Event::Value, index, value}); }
    void parameterGestureChanged(int index, bool starting) override
    {
        // Gesture events carry 0 as their value, and only their kind and index mean anything.
        events.push_back({starting ? Event::Begin : Event::End, index, 0.0f});
    }
};

} // namespace QuarnetTest
