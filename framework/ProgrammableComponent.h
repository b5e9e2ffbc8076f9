#pragma once

#include "core/PointersArray.h"
#include "framework/Program.h"

namespace Vantor
{

// The parameter interface of every DSP block with parameters. The default
// program defines each parameter (name, default, range, flags) and metadata
// entry; the current program holds the live values. Changes go through here so
// that locks hold, a validation hook can veto them, and the block hears of each
// accepted change through its change hooks.
class ProgrammableComponent
{
public:
    // Told of accepted changes. Not owned by the component.
    class ParameterChangeListener
    {
    public:
        virtual ~ParameterChangeListener() = default;
        virtual void parameterChanged(ProgrammableComponent& component, int index, float value) = 0;
        virtual void metadataChanged(ProgrammableComponent& component, const String& name, const Variant& value) = 0;
    };

    // Both programs: numParameters generic parameters at 0.5 with the unit
    // range, named "Default", with modelName as their model.
    ProgrammableComponent(const String& modelName, int numParameters);
    virtual ~ProgrammableComponent();

    ProgrammableComponent(const ProgrammableComponent&) = delete;
    ProgrammableComponent& operator=(const ProgrammableComponent&) = delete;

    // Refused with "Parameter locked" or by validateParameter; otherwise the
    // value is stored as given (no clamping) and the hook and listeners run,
    // also when the value did not change. Indices outside the parameter list
    // are refused with "Parameter index out of range".
    virtual OperationResult setParameter(int index, float value);
    // The plain value normalised through the default program's range and curve.
    virtual OperationResult setParameterPlainValue(int index, float plain);
    virtual OperationResult setParameterDefault(int index, float value);
    virtual void setParameterFlags(int index, std::uint64_t flags);
    // Refused with "Metadata locked" or by validateMetadata. A name never added
    // stores nothing, but the hooks still run.
    virtual OperationResult setMetadata(const String& name, const Variant& value);
    virtual void setMetadataFlags(const String& name, std::uint64_t flags);

    // Index getters take an index within 0 .. count - 1.
    virtual const ParametricComponent::Parameter& getParameter(int index);
    virtual float getParameterDefault(int index);
    virtual float getParameterValue(int index);
    virtual float getParameterPlainValue(int index);
    virtual const std::uint64_t& getParameterFlags(int index);
    virtual const ParameterRange& getParameterRange(int index);
    virtual ParametricComponent::MetadataMap& getMetadataMap();
    // The shared null Variant for a name never added.
    virtual const Variant& getMetadata(const String& name);
    // 0 for a name never added.
    virtual const std::uint64_t& getMetadataFlags(const String& name);

    // The current values become the defaults of both programs.
    virtual void storeCurrentAsDefaults();
    // Runs the change hooks for every parameter and metadata entry.
    virtual void applyCurrentValues();
    virtual void loadDefaultProgram();
    // Takes the values of the program's parameters and entries that this
    // component has (by name), then applies all current values.
    virtual void loadProgram(const Program& program);

    virtual void setParameterRange(int index, const ParameterRange& range);
    virtual void defineParameter(int index, const String& name, float defaultValue, const ParameterRange& range);
    virtual void addMetadata(const String& name, const Variant& value);

    int getNumParameters() const noexcept { return defaultProgram.getNumParameters(); }

    // Listeners are told in the order they were added; the component does not
    // own them.
    void addParameterChangeListener(ParameterChangeListener* listener);
    void removeParameterChangeListener(ParameterChangeListener* listener);

protected:
    virtual OperationResult validateParameter(int index, float value);
    virtual OperationResult validateMetadata(const String& name, const Variant& value);
    // Receives the normalised value.
    virtual void parameterChanged(int /*index*/, float /*value*/) {}
    virtual void parameterDefaultChanged(int /*index*/, float /*value*/) {}
    virtual void parameterRangeChanged(int /*index*/, const ParameterRange& /*range*/) {}
    virtual void defaultsStored() {}
    virtual void metadataChanged(const String& /*name*/, const Variant& /*value*/) {}

public:
    Program currentProgram;
    Program defaultProgram;

protected:
    PointersArray<ParameterChangeListener> listeners;
};

} // namespace Vantor
