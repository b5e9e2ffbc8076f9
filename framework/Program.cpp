/*
 * A named, savable set of parameter and metadata values for one model, with read-only, copyable,
 * bank and version attributes and a modified flag. The value setters set modified only when a
 * value actually changes, while resets, stores, assignment and a successful load clear it.
 * Read-only blocks renaming, changes to defaults and storeAsDefaults, but not changes to values.
 * toJSON writes a document in which each parameter is a one-member object, and fromJSON reads that
 * form back.
 */
#include "framework/Program.h"

#include <cmath>

namespace Vantor
{

// Every record starts at 0.5 for both its value and its default.
Program::Program(const String& modelName, int numParameters)
    : ParametricComponent(numParameters, 0.5f), model(modelName), name("Default")
{
}

// The modified flag is not part of the copy.
Program::Program(const Program& other)
    : ParametricComponent(other),
      model(other.model),
      name(other.name),
      readOnly(other.readOnly),
      unsaved(other.unsaved),
      copyable(other.copyable),
      bank(other.bank),
      version(other.version)
{
}

Program::Program(const String& newName, const Program& source) : Program(source)
{
    // readOnly is cleared before storeAsDefaults, which returns early for read-only programs. The
    // call then makes the copied values the new defaults and clears modified.
    readOnly = false;
    unsaved = false;
    copyable = true;
    name = newName;
    storeAsDefaults();
}

Program& Program::operator=(const Program& other)
{
    if (&other == this)
        return *this;
    assignFrom(other);
    model = other.model;
    name = other.name;
    readOnly = other.readOnly;
    unsaved = other.unsaved;
    copyable = other.copyable;
    bank = other.bank;
    version = other.version;
    modified = false;
    return *this;
}

void Program::setName(const String& newName)
{
    if (!readOnly)
        name = newName;
}

void Program::setBank(const String& bankName, int bankVersion)
{
    // Unlike setName, this is not blocked for read-only programs.
    bank = bankName;
    version = bankVersion;
}

void Program::applyValuesFrom(const Program& other)
{
    for (int i = 0; i < other.parameters.getSize(); ++i)
    {
        const Parameter& source = *other.parameters[i];
        // Values are matched by name, not index, so programs with different parameter lists still
        // exchange the values they share, and each one marks modified through the setter when it
        // changes.
        if (indexOfParameter(source.name) != -1)
            setParameterValue(source.name, source.value.load());
    }
    other.metadata.forEachEntry(
        [this](const String& key, const Metadata& entry)
        {
            if (findMetadata(key) != nullptr)
                setMetadataValue(key, entry.value);
        });
}

void Program::setParameterValue(const String& parameterName, float value)
{
    const int index = indexOfParameter(parameterName);
    // A NaN never compares equal, so it is always written and always marks the program modified.
    if (index < 0 || parameters[index]->value.load() == value)
        return;
    parameters[index]->value = value;
    modified = true;
}

void Program::setParameterValue(int index, float value)
{
    if (!isValidIndex(index) || parameters[index]->value.load() == value)
        return;
    parameters[index]->value = value;
    modified = true;
}

void Program::setParameterDefault(const String& parameterName, float value)
{
    if (!readOnly)
        ParametricComponent::setParameterDefault(parameterName, value);
}

void Program::setParameterDefault(int index, float value)
{
    if (!readOnly)
        ParametricComponent::setParameterDefault(index, value);
}

void Program::setMetadataValue(const String& entryName, const Variant& value)
{
    Metadata* entry = findMetadata(entryName);
    // Two null values are unequal, so a null value is always assigned.
    if (entry == nullptr || entry->value == value)
        return;
    entry->value = value;
    modified = true;
}

void Program::setMetadataDefault(const String& entryName, const Variant& value)
{
    if (!readOnly)
        ParametricComponent::setMetadataDefault(entryName, value);
}

void Program::resetToDefaults(bool notify)
{
    ParametricComponent::resetToDefaults(notify);
    // Cleared after the base call, so any change reported during the notify pass does not leave
    // the program marked as modified.
    modified = false;
}

void Program::storeAsDefaults()
{
    // A read-only program keeps both its defaults and its modified flag.
    if (readOnly)
        return;
    ParametricComponent::storeAsDefaults();
    modified = false;
}

void Program::toJSON(Variant& out)
{
    out.setMember("Model", Variant(model));
    out.setMember("Name", Variant(name));

    Variant attributes = Variant::createObject();
    attributes.setMember("Read Only", Variant(readOnly));
    attributes.setMember("Copyable", Variant(copyable));
    attributes.setMember("Bank", Variant(bank));
    attributes.setMember("Version", Variant(static_cast<std::int32_t>(version)));
    out.setMember("Attributes", attributes);

    Variant values = Variant::createArray();
    for (int i = 0; i < parameters.getSize(); ++i)
    {
        const Parameter& parameter = *parameters[i];
        const float value = parameter.value.load();
        // A non-finite value has no document form; the reader then keeps the
        // value of the program it reads into.
        if ((parameter.flags & NotSaved) != 0 || !std::isfinite(value))
            continue;
        Variant element = Variant::createObject();
        // The value is widened to double, and fromJSON reads only the first member of each
        // element.
        element.setMember(parameter.name, Variant(static_cast<double>(value)));
        values.append(element);
    }
    out.setMember("Parameters", values);

    // An empty map writes no Metadata member, while a map whose entries are all NotSaved writes an
    // empty object.
    if (metadata.count > 0)
    {
        Variant entries = Variant::createObject();
        metadata.forEachEntry(
            [&entries](const String& key, const Metadata& entry)
            {
                if ((entry.flags & NotSaved) == 0)
                    entries.setMember(key, entry.value);
            });
        out.setMember("Metadata", entries);
    }
}

namespace
{

// A parameter value from a document: false for anything that is not a finite
// number; otherwise the value clamped to 0..1.
bool readNormalisedValue(const Variant& value, float& result)
{
    double number;
    if (value.isInt())
        number = static_cast<double>(value.getInt());
    else if (value.isDouble())
        number = value.getDouble();
    else
        return false;
    if (!std::isfinite(number))
        return false;
    // Example: 1.7 becomes 1, -0.2 becomes 0, and an integer 1 stays 1.
    result = static_cast<float>(number < 0.0 ? 0.0 : (number > 1.0 ? 1.0 : number));
    return true;
}

} // namespace

OperationResult Program::fromJSON(const Variant& json)
{
    if (!json.isObject())
        return OperationResult::failure("JSON root is not an Object.");

    const Variant& nameMember = json.getMember("Name");
    if (!nameMember.isString())
        return OperationResult::failure("Program Name not valid.");
    const String newName(nameMember.getString());

    const Variant& modelMember = json.getMember("Model");
    if (modelMember.isString())
        model = modelMember.getString();

    const Variant& attributes = json.getMember("Attributes");
    if (attributes.isObject())
    {
        const Variant& readOnlyMember = attributes.getMember("Read Only");
        // Inside a present Attributes object, a missing or wrongly typed member sets readOnly to
        // false, copyable to true and version to 0, while bank keeps its value. Without the
        // object, all four keep their values.
        readOnly = readOnlyMember.isBool() ? readOnlyMember.getBool() : false;
        const Variant& copyableMember = attributes.getMember("Copyable");
        copyable = copyableMember.isBool() ? copyableMember.getBool() : true;
        const Variant& bankMember = attributes.getMember("Bank");
        if (bankMember.isString())
            bank = bankMember.getString();
        const Variant& versionMember = attributes.getMember("Version");
        version = versionMember.isInt() ? versionMember.getInt() : 0;
    }

    const Variant& values = json.getMember("Parameters");
    if (!values.isArray())
        return OperationResult::failure("Parameters array not valid.");

    // The name is stored only once Parameters is known to be an array. Model and attributes are
    // written earlier, so that failure leaves them changed while the name is unchanged.
    name = newName;

    const ParameterRange unitRange;
    for (int i = 0; i < values.getSize(); ++i)
    {
        const Variant& element = values.getElement(i);
        // Skipped elements, including those whose first member is unnamed or not a finite number,
        // leave their record as it was.
        if (!element.isObject() || element.getSize() < 1)
            continue;
        const NamedVariant& member = (*element.getObject())[0];
        float value;
        if (member.name.isNull() || !readNormalisedValue(member.value, value))
            continue;
        const int index = indexOfParameter(member.name);
        if (index >= 0)
            parameters.set(index, new Parameter(member.name, value, value, unitRange));
    }

    const Variant& entries = json.getMember("Metadata");
    if (!entries.isNull())
    {
        // This failure comes after the parameters have already been applied.
        if (!entries.isObject())
            return OperationResult::failure("Metadata object not valid.");
        const Variant::MemberList& members = *entries.getObject();
        for (int i = 0; i < members.getSize(); ++i)
        {
            const String& key = members[i].name;
            if (findMetadata(key) == nullptr)
                continue;
            // By lookup: of two members of one name the first wins both times.
            const Variant& value = entries.getMember(key);
            // Only keys the program already has reach this point. Each entry is replaced whole, so
            // its default becomes the loaded value and its flags are cleared.
            metadata.set(key, Metadata(key, value, value));
        }
    }

    // Records were replaced directly rather than through the setters, so modified is cleared here
    // to mark the program as matching the document.
    modified = false;
    return OperationResult::ok();
}

} // namespace Vantor
