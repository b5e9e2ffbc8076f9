#pragma once
// An AudioApplicationCore with the host parameters kept in a plain vector, as
// a host would hold them, and every hook call written to a log. Shared by the
// framework tests and the state-block fuzz target.

#include "core/JSON.h"
#include "framework/AudioApplicationCore.h"

#include <atomic>
#include <string>
#include <vector>

namespace framework_test
{

inline std::string bytesOf(const Vantor::String& s)
{
    return s.isNull() ? std::string() : std::string(s.getBytes());
}

// A descriptor named "Test" with three parameters.
inline const Vantor::AudioApplicationDescriptor& testDescriptor()
{
    static const Vantor::AudioApplicationDescriptor descriptor = []
    {
        Vantor::AudioApplicationDescriptor d;
        d.setName("Test");
        d.setNumParameters(3);
        d.setVersion("1.0.0");
        return d;
    }();
    return descriptor;
}

// The test product's default program: Gain 0.5, Drive 0.2, Tone 0.8 and the
// metadata "Routing" = "Mono", named "Default".
inline Vantor::Program makeDefaultProgram()
{
    Vantor::Program program("Test", 3);
    const Vantor::ParameterRange unit;
    program.defineParameter(0, "Gain", 0.5f, unit);
    program.defineParameter(1, "Drive", 0.2f, unit);
    program.defineParameter(2, "Tone", 0.8f, unit);
    program.addMetadata("Routing", Vantor::Variant("Mono"));
    program.setName("Default");
    return program;
}

class FakeHostApplication : public Vantor::AudioApplicationCore
{
public:
    FakeHostApplication() : Vantor::AudioApplicationCore(testDescriptor()) {}

    const Vantor::AudioApplicationDescriptor& getDescriptor() const override { return descriptor; }

    // What the JUCE glue does: one host parameter per program parameter,
    // defaults from the current program when there is one.
    void exposeParameters(const Vantor::Program& program)
    {
        const Vantor::Program* current = findCurrentProgram();
        for (int i = 0; i < program.getNumParameters(); ++i)
            hostValues.push_back(current != nullptr ? current->parameters[i]->value.load()
                                                    : program.parameters[i]->defaultValue);
        createParameterSlots(static_cast<int>(hostValues.size()));
    }

    // The product's construction sequence, banks from `folder`.
    void construct(const Vantor::File& folder, const char* factoryBank = "Factory")
    {
        const Vantor::Program defaultProgram = makeDefaultProgram();
        exposeParameters(defaultProgram);
        loadBanks(folder, ".bank", factoryBank, defaultProgram);
        addSessionMetadata("GUIScalingFactor", Vantor::Variant(1.0));
        validateProgramBanks();
        applyCurrentProgram();
        clearLog();
    }

    // The host automates a parameter.
    void automate(int index, float value)
    {
        if (index >= 0 && index < static_cast<int>(hostValues.size()))
            hostValues[static_cast<size_t>(index)] = value;
        receiveParameterValue(index, value);
    }

    int getNumHostParameters() const override { return static_cast<int>(hostValues.size()); }
    float getHostParameterValue(int index) const override { return hostValues[static_cast<size_t>(index)]; }
    void setHostParameterValue(int index, float value) override { hostValues[static_cast<size_t>(index)] = value; }
    void setHostParameterValueNotifyingHost(int index, float value) override
    {
        ++hostNotifications;
        automate(index, value);
    }

    void onParameterChanged(int index, float value) override
    {
        if (quiet.load())
            return;
        log.push_back("parameter " + std::to_string(index) + " " + std::to_string(value));
    }
    Vantor::OperationResult onValidateProgramMetadata(const Vantor::String& name, const Vantor::Variant& value) override
    {
        if (value.isString() && vetoedText == bytesOf(value.getString()))
            return Vantor::OperationResult::failure("Vetoed");
        log.push_back("validate metadata " + bytesOf(name));
        return Vantor::OperationResult::ok();
    }
    Vantor::OperationResult onValidateSessionMetadata(const Vantor::String&, const Vantor::Variant& value) override
    {
        if (value.isString() && vetoedText == bytesOf(value.getString()))
            return Vantor::OperationResult::failure("Vetoed");
        return Vantor::OperationResult::ok();
    }
    void onProgramMetadataChanged(const Vantor::String& name, const Vantor::Variant& value) override
    {
        log.push_back("metadata " + bytesOf(name) + " " + bytesOf(Vantor::JSON::toString(value)));
    }
    void onSessionMetadataChanged(const Vantor::String& name, const Vantor::Variant& value) override
    {
        log.push_back("session " + bytesOf(name) + " " + bytesOf(Vantor::JSON::toString(value)));
    }
    void onAboutToSaveState() override { log.push_back("about to save"); }
    Vantor::OperationResult onValidateProgram(const Vantor::Program& program) override
    {
        if (vetoedText == bytesOf(program.name))
            return Vantor::OperationResult::failure("Vetoed");
        return Vantor::OperationResult::ok();
    }

    void clearLog()
    {
        log.clear();
        hostNotifications = 0;
    }

    std::vector<float> hostValues;
    std::vector<std::string> log;
    // Parameter hooks log nothing (they run on another thread).
    std::atomic<bool> quiet{false};
    int hostNotifications = 0;
    // Metadata values, session values and program names with this text are
    // refused by the validation hooks.
    std::string vetoedText = "refused";
};

} // namespace framework_test
