/*
 * Routes every parameter and metadata change through lock checks, a validation hook and change
 * hooks, while keeping two programs in step. The default program is the source of parameter
 * definitions, ranges and lock flags; the current program holds the values the block runs with.
 * Definitions, ranges and flags are written to both programs so the two lists keep the same shape,
 * while values set through setParameter and setMetadata go only to the current program. Listeners
 * hear of accepted changes, but loading a program or applying current values runs only the
 * component's own hooks.
 */
#include "framework/ProgrammableComponent.h"

namespace Vantor
{

namespace
{

// What the getters answer for an index or a name the component does not have
// (no caller asks; the answer must still not touch memory outside the list).
const ParametricComponent::Parameter& absentParameter()
{
    // A function-local static, so the returned reference stays valid after the call.
    static const ParametricComponent::Parameter record(String(), 0.0f, 0.0f, ParameterRange());
    return record;
}

// Returned by reference from getMetadataFlags, so it needs static storage.
const std::uint64_t noFlags = 0;

} // namespace

ProgrammableComponent::ProgrammableComponent(const String& modelName, int numParameters)
    : currentProgram(modelName, numParameters), defaultProgram(modelName, numParameters)
{
}

ProgrammableComponent::~ProgrammableComponent() = default;

// Accepts everything; a subclass may override it to refuse values.
OperationResult ProgrammableComponent::validateParameter(int, float)
{
    return OperationResult::ok();
}

OperationResult ProgrammableComponent::validateMetadata(const String&, const Variant&)
{
    return OperationResult::ok();
}

OperationResult ProgrammableComponent::setParameter(int index, float value)
{
    // Both programs are checked so neither list is indexed past its end.
    if (!defaultProgram.isValidIndex(index) || !currentProgram.isValidIndex(index))
        return OperationResult::failure("Parameter index out of range");
    // Locks are read from the default program's flags, since getParameterFlags goes through
    // getParameter.
    if ((getParameterFlags(index) & ParametricComponent::Locked) != 0)
        return OperationResult::failure("Parameter locked");
    const OperationResult validation = validateParameter(index, value);
    if (!validation.success)
        return validation;

    // Program::setParameterValue marks the current program modified only when the value differs;
    // the hook and listeners run either way.
    currentProgram.setParameterValue(index, value);
    parameterChanged(index, value);
    for (int i = 0; i < listeners.getSize(); ++i)
        listeners[i]->parameterChanged(*this, index, value);
    // Returns the validation result, so a subclass's success message reaches the caller.
    return validation;
}

OperationResult ProgrammableComponent::setParameterPlainValue(int index, float plain)
{
    if (!defaultProgram.isValidIndex(index))
        return OperationResult::failure("Parameter index out of range");
    // The range and curve come from the default program, where ranges are defined.
    return setParameter(index,
                        ParametricComponent::normalisedFromPlain(defaultProgram.parameters[index]->range, plain));
}

// Unlike setParameter, there is no lock check and no listener call; the default goes to both
// programs, and the default program's value follows it so that program stays at its defaults.
OperationResult ProgrammableComponent::setParameterDefault(int index, float value)
{
    if (!defaultProgram.isValidIndex(index))
        return OperationResult::failure("Parameter index out of range");
    const OperationResult validation = validateParameter(index, value);
    if (!validation.success)
        return validation;

    currentProgram.setParameterDefault(index, value);
    defaultProgram.setParameterDefault(index, value);
    defaultProgram.setParameterValue(index, value);
    parameterDefaultChanged(index, value);
    return validation;
}

void ProgrammableComponent::setParameterFlags(int index, std::uint64_t flags)
{
    currentProgram.setParameterFlags(index, flags);
    defaultProgram.setParameterFlags(index, flags);
}

OperationResult ProgrammableComponent::setMetadata(const String& name, const Variant& value)
{
    // A name never added has flags 0 and so is never locked.
    if ((getMetadataFlags(name) & ParametricComponent::Locked) != 0)
        return OperationResult::failure("Metadata locked");
    const OperationResult validation = validateMetadata(name, value);
    if (!validation.success)
        return validation;

    currentProgram.setMetadataValue(name, value);
    metadataChanged(name, value);
    for (int i = 0; i < listeners.getSize(); ++i)
        listeners[i]->metadataChanged(*this, name, value);
    return validation;
}

void ProgrammableComponent::setMetadataFlags(const String& name, std::uint64_t flags)
{
    currentProgram.setMetadataFlags(name, flags);
    defaultProgram.setMetadataFlags(name, flags);
}

const ParametricComponent::Parameter& ProgrammableComponent::getParameter(int index)
{
    return defaultProgram.isValidIndex(index) ? *defaultProgram.parameters[index] : absentParameter();
}

float ProgrammableComponent::getParameterDefault(int index)
{
    return getParameter(index).defaultValue;
}

float ProgrammableComponent::getParameterValue(int index)
{
    return currentProgram.isValidIndex(index) ? currentProgram.parameters[index]->value.load() : 0.0f;
}

float ProgrammableComponent::getParameterPlainValue(int index)
{
    const float value = getParameterValue(index);
    return ParametricComponent::plainFromNormalised(getParameter(index).range, value);
}

const std::uint64_t& ProgrammableComponent::getParameterFlags(int index)
{
    return getParameter(index).flags;
}

const ParameterRange& ProgrammableComponent::getParameterRange(int index)
{
    return getParameter(index).range;
}

ParametricComponent::MetadataMap& ProgrammableComponent::getMetadataMap()
{
    return currentProgram.metadata;
}

const Variant& ProgrammableComponent::getMetadata(const String& name)
{
    const ParametricComponent::Metadata* entry = currentProgram.findMetadata(name);
    return entry != nullptr ? entry->value : Variant::null;
}

const std::uint64_t& ProgrammableComponent::getMetadataFlags(const String& name)
{
    const ParametricComponent::Metadata* entry = defaultProgram.findMetadata(name);
    return entry != nullptr ? entry->flags : noFlags;
}

void ProgrammableComponent::storeCurrentAsDefaults()
{
    // Order matters: the current program first stores its own values as defaults, the default
    // program then takes those values as its defaults, and resetToDefaults brings its values to
    // them before defaultsStored runs.
    currentProgram.storeAsDefaults();
    for (int i = 0; i < defaultProgram.getNumParameters(); ++i)
        if (currentProgram.isValidIndex(i))
            defaultProgram.setParameterDefault(i, currentProgram.parameters[i]->value.load());
    // Each metadata entry of the current program is passed to the default program as a default.
    currentProgram.metadata.forEachEntry([this](const String& key, const ParametricComponent::Metadata& entry)
                                         { defaultProgram.setMetadataDefault(key, entry.value); });
    defaultProgram.resetToDefaults(true);
    defaultsStored();
}

void ProgrammableComponent::applyCurrentValues()
{
    // Only the component's hooks run; listeners, locks and validation are skipped.
    for (int i = 0; i < currentProgram.getNumParameters(); ++i)
        parameterChanged(i, currentProgram.parameters[i]->value.load());
    currentProgram.metadata.forEachEntry(
        [this](const String& key, const ParametricComponent::Metadata& entry)
        {
            // Copies: the hook may set the very entry it is told about.
            const String name(key);
            const Variant value(entry.value);
            metadataChanged(name, value);
        });
}

void ProgrammableComponent::loadDefaultProgram()
{
    loadProgram(defaultProgram);
}

void ProgrammableComponent::loadProgram(const Program& program)
{
    // applyValuesFrom matches by name, so parameters or entries the component lacks are ignored;
    // no lock or validation check applies.
    currentProgram.applyValuesFrom(program);
    applyCurrentValues();
}

void ProgrammableComponent::setParameterRange(int index, const ParameterRange& range)
{
    // Both programs take the range before the hook runs; defineParameter below runs no hook.
    currentProgram.setParameterRange(index, range);
    defaultProgram.setParameterRange(index, range);
    parameterRangeChanged(index, range);
}

void ProgrammableComponent::defineParameter(int index, const String& name, float defaultValue,
                                            const ParameterRange& range)
{
    currentProgram.defineParameter(index, name, defaultValue, range);
    defaultProgram.defineParameter(index, name, defaultValue, range);
}

void ProgrammableComponent::addMetadata(const String& name, const Variant& value)
{
    currentProgram.addMetadata(name, value);
    defaultProgram.addMetadata(name, value);
}

void ProgrammableComponent::addParameterChangeListener(ParameterChangeListener* listener)
{
    // A null or already added listener is ignored, so each is told at most once per change.
    if (listener != nullptr && listeners.indexOf(listener) < 0)
        listeners.append(listener);
}

void ProgrammableComponent::removeParameterChangeListener(ParameterChangeListener* listener)
{
    // Since duplicates are never added, the first match is the only one.
    listeners.removeFirstMatching(listener);
}

} // namespace Vantor
