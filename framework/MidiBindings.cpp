/*
 * Holds a processor's MIDI bindings in four maps keyed by controller or program number: preset and
 * global maps for each message kind. Lookups check the preset map before the global one. toJSON
 * and fromJSON handle only the preset maps, using parameter names and the two preset-step names as
 * target text. startLearning stores a pending binding; completeLearning then fills in the message
 * kind and number, files the binding under its scope, and notifies the single change listener.
 */
#include "framework/MidiBindings.h"

#include "core/CharPointer.h"

#include <cmath>

namespace Vantor
{

namespace
{

// Shared by getTargetName and readBindingArray, so written and read documents use the same text
// for the preset-step targets.
const char* const nextPresetName = "Preset - Next";
const char* const previousPresetName = "Preset - Previous";

// Normalised values from outside: clamped to 0..1, NaN as 0.
float clampedNormalised(double value)
{
    // NaN is tested first because it fails both comparisons below and would otherwise be cast
    // through; 1.3 gives 1 and -0.2 gives 0.
    if (std::isnan(value))
        return 0.0f;
    if (value < 0.0)
        return 0.0f;
    if (value > 1.0)
        return 1.0f;
    return static_cast<float>(value);
}

bool isNumber(const Variant& value)
{
    return value.isInt() || value.isDouble();
}

double numberOf(const Variant& value)
{
    return value.isInt() ? static_cast<double>(value.getInt()) : value.getDouble();
}

// The set of the number, created empty when the map has none.
MidiBindings::BindingSet& setOf(MidiBindings::BindingMap& map, unsigned char number)
{
    // An absent number, such as 7, is inserted with an empty set and then looked up again, so the
    // caller can add to the set inside the map.
    if (auto* entry = map.findEntry(number))
        return entry->value;
    map.set(number, MidiBindings::BindingSet());
    return map.findEntry(number)->value;
}

bool hasBindingIn(const MidiBindings::BindingMap& map, unsigned char number)
{
    const auto* entry = map.findEntry(number);
    // A key whose set is empty counts as having no binding.
    return entry != nullptr && entry->value.getSize() > 0;
}

// The preset set when the number is a key there, else the global one.
MidiBindings::BindingSet& presetOrGlobalSet(MidiBindings::BindingMap& preset, MidiBindings::BindingMap& global,
                                            unsigned char number)
{
    // A preset key wins even with an empty set. Otherwise setOf inserts an empty global set for a
    // number the global map lacks.
    if (auto* entry = preset.findEntry(number))
        return entry->value;
    return setOf(global, number);
}

} // namespace

MidiBindingChangeListener::~MidiBindingChangeListener() = default;

MidiBindings::MidiBindings(const ParametricComponent& parameterNames, const String& programMetadataKey)
    : parameters(parameterNames.getNumParameters(), 0.0f),
      metadataKey(programMetadataKey),
      learning(false),
      pendingBinding{MidiBinding::presetScope, 0, MidiBinding::notYetKnown, -1, 0.0f, 1.0f},
      changeListener(nullptr)
{
    // Each parameter is copied by index with its name, default and range, so binding targets match
    // parameterNames' order. The pending binding starts in preset scope over 0..1, with an unknown
    // kind and number -1.
    for (int i = 0; i < parameterNames.getNumParameters(); ++i)
    {
        const ParametricComponent::Parameter* parameter = parameterNames.parameters[i];
        parameters.defineParameter(i, parameter->name, parameter->defaultValue, parameter->range);
    }
}

MidiBindings::~MidiBindings() = default;

void MidiBindings::setChangeListener(MidiBindingChangeListener* listener)
{
    changeListener = listener;
}

bool MidiBindings::hasControllerBinding(unsigned char number) const
{
    return hasBindingIn(controllerBindings, number) || hasBindingIn(globalControllerBindings, number);
}

MidiBindings::BindingSet& MidiBindings::getControllerBindings(unsigned char number)
{
    return presetOrGlobalSet(controllerBindings, globalControllerBindings, number);
}

bool MidiBindings::hasProgramChangeBinding(unsigned char number) const
{
    return hasBindingIn(programChangeBindings, number) || hasBindingIn(globalProgramChangeBindings, number);
}

MidiBindings::BindingSet& MidiBindings::getProgramChangeBindings(unsigned char number)
{
    return presetOrGlobalSet(programChangeBindings, globalProgramChangeBindings, number);
}

String MidiBindings::getTargetName(std::uint32_t target) const
{
    if (target == MidiBinding::nextPresetTarget)
        return String(nextPresetName);
    if (target == MidiBinding::previousPresetTarget)
        return String(previousPresetName);
    // Preset steps are checked first; any other target is a name only below the parameter count:
    // with 3 parameters, target 2 has a name and target 5 gives the empty text.
    if (target < static_cast<std::uint32_t>(parameters.getNumParameters()))
        return parameters.parameters[static_cast<int>(target)]->name;
    return String::empty;
}

// ---------------------------------------------------------------------------
// The document

namespace
{

// One array of binding objects, numbers in the map's walk order, bindings in
// set order: {"<number>": target name, "Min": min, "Max": max}.
Variant bindingArray(const MidiBindings& bindings, const MidiBindings::BindingMap& map)
{
    Variant array = Variant::createArray();
    map.forEachEntry(
        [&](unsigned char number, const MidiBindings::BindingSet& set)
        {
            // The key is the number's text, so 64 becomes "64"; a number with several bindings
            // appears in several elements.
            const String numberText(CharPointer<0>::fromInteger(number, "%u"));
            for (const MidiBinding& binding : set)
            {
                Variant element = Variant::createObject();
                element.setMember(numberText, Variant(bindings.getTargetName(binding.target)));
                // Kept finite for the bank file.
                element.setMember(String("Min"), Variant(static_cast<double>(clampedNormalised(binding.min))));
                element.setMember(String("Max"), Variant(static_cast<double>(clampedNormalised(binding.max))));
                array.append(element);
            }
        });
    return array;
}

} // namespace

void MidiBindings::toJSON(Variant& object) const
{
    // An empty map leaves its member absent; an object written with neither member is later
    // refused by fromJSON.
    if (controllerBindings.count > 0)
        object.setMember(String("CC"), bindingArray(*this, controllerBindings));
    if (programChangeBindings.count > 0)
        object.setMember(String("PC"), bindingArray(*this, programChangeBindings));
}

namespace
{

// Reads one array of binding objects into a new map; elements that do not
// make a binding are skipped.
void readBindingArray(const MidiBindings& bindings, const Variant& array, MidiBinding::MessageType messageType,
                      MidiBindings::BindingMap& map)
{
    for (int i = 0; i < array.getSize(); ++i)
    {
        const Variant& element = array.getElement(i);
        const Variant::MemberList* members = element.getObject();
        if (members == nullptr || members->getSize() == 0)
            continue;
        // The first member carries both the number (its name) and the target (its value), so
        // member order matters; bindingArray writes that member first.
        const NamedVariant& first = (*members)[0];
        if (!first.value.isString() || !String::isNumber(first.name.getBytes()))
            continue;
        const std::int32_t number = String::parseInt(first.name.getBytes());
        // Numbers outside the MIDI range 0..127, such as "200", are skipped.
        if (number < 0 || number > 127)
            continue;

        const String& targetName = first.value.getString();
        std::uint32_t target;
        const int parameterIndex = bindings.parameters.indexOfParameter(targetName);
        // Parameter names are tried before the preset-step names, so a parameter with one of those
        // names takes precedence.
        if (parameterIndex >= 0)
            target = static_cast<std::uint32_t>(parameterIndex);
        else if (targetName.equals(String(nextPresetName)))
            target = MidiBinding::nextPresetTarget;
        else if (targetName.equals(String(previousPresetName)))
            target = MidiBinding::previousPresetTarget;
        else
            continue;

        const Variant& min = element.getMember(String("Min"));
        // Min is required and must not be NaN; a missing or non-number Max becomes 0, so {"7":
        // "Gain", "Min": 0.2} binds 0.2..0.
        if (!isNumber(min) || std::isnan(numberOf(min)))
            continue;
        const Variant& max = element.getMember(String("Max"));
        const double maxValue = isNumber(max) ? numberOf(max) : 0.0;

        // Bindings read from a document always take preset scope.
        const MidiBinding binding{
            MidiBinding::presetScope,   target, messageType, number, clampedNormalised(numberOf(min)),
            clampedNormalised(maxValue)};
        // The set refuses a second binding of the same target.
        setOf(map, static_cast<unsigned char>(number)).add(binding);
    }
}

bool isValidBindingArray(const Variant& member)
{
    return member.isNull() || member.isArray();
}

} // namespace

OperationResult MidiBindings::fromJSON(const Variant& document)
{
    if (!document.isObject())
        return OperationResult::failure(String("JSON root is not an Object."));
    const Variant& cc = document.getMember(String("CC"));
    const Variant& pc = document.getMember(String("PC"));
    // One missing member is allowed, because a null member passes isValidBindingArray; only both
    // missing fails. {"CC": 5} fails as an invalid CC array.
    if (cc.isNull() && pc.isNull())
        return OperationResult::failure(String("JSON does not contain any CC or PC binding"));
    if (!isValidBindingArray(cc))
        return OperationResult::failure(String("CC array not valid."));
    if (!isValidBindingArray(pc))
        return OperationResult::failure(String("PC array not valid."));

    // Bindings are read into fresh maps and assigned only after every check, so a failed call
    // leaves the current preset bindings as they were.
    BindingMap newControllerBindings(16, 0.75f);
    BindingMap newProgramChangeBindings(16, 0.75f);
    readBindingArray(*this, cc, MidiBinding::controller, newControllerBindings);
    readBindingArray(*this, pc, MidiBinding::programChange, newProgramChangeBindings);
    controllerBindings = newControllerBindings;
    programChangeBindings = newProgramChangeBindings;
    return OperationResult::ok();
}

void MidiBindings::clearPresetBindings()
{
    // The global maps are kept.
    controllerBindings.clear();
    programChangeBindings.clear();
}

// ---------------------------------------------------------------------------
// Learning

void MidiBindings::startLearning(std::uint32_t scope, std::uint32_t target, float min, float max)
{
    learning = true;
    // A second call before completion overwrites the pending binding.
    pendingBinding = {scope, target, MidiBinding::notYetKnown, -1, clampedNormalised(min), clampedNormalised(max)};
}

bool MidiBindings::completeLearning(MidiBinding::MessageType messageType, unsigned char number)
{
    // Other message kinds are refused without clearing the learning flag, so a later controller or
    // program change can still complete it.
    if (!learning || (messageType != MidiBinding::controller && messageType != MidiBinding::programChange))
        return false;
    learning = false;

    MidiBinding binding = pendingBinding;
    binding.messageType = messageType;
    binding.number = number;

    const bool global = binding.scope == MidiBinding::globalScope;
    const bool isController = messageType == MidiBinding::controller;
    BindingMap& map = isController ? (global ? globalControllerBindings : controllerBindings)
                                   : (global ? globalProgramChangeBindings : programChangeBindings);
    // One number per target and kind: the target's earlier binding goes.
    for (int b = 0; b < map.getNumBuckets(); ++b)
        for (auto* entry = map.buckets[b]; entry != nullptr; entry = entry->next)
            entry->value.removeFirstMatching(binding);
    // Added after the removal, since the set refuses a second binding of the same target.
    setOf(map, number).add(binding);

    // The listener is told only after the map holds the new binding.
    if (changeListener != nullptr)
        changeListener->midiBindingsChanged(*this);
    return true;
}

} // namespace Vantor
