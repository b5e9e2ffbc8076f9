#pragma once

#include "core/HashMap.h"
#include "core/OperationResult.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/ParametricComponent.h"

#include <cstdint>

namespace Vantor
{

// One MIDI binding: a controller or program number driving a target (a
// parameter index, or a step to the next or previous preset) over a
// normalised range. Bindings are equal when their targets are, so a set
// holds one binding per target.
struct MidiBinding
{
    enum Scope : std::uint32_t
    {
        presetScope = 0, // stored with the program
        globalScope = 1
    };

    enum MessageType : std::uint32_t
    {
        controller = 0,
        programChange = 1,
        notYetKnown = 3 // a binding being learnt
    };

    static constexpr std::uint32_t nextPresetTarget = 0x10000;
    static constexpr std::uint32_t previousPresetTarget = 0x10001;

    static bool isPresetStep(std::uint32_t target) noexcept
    {
        return target == nextPresetTarget || target == previousPresetTarget;
    }

    bool operator==(const MidiBinding& other) const noexcept { return target == other.target; }
    bool operator!=(const MidiBinding& other) const noexcept { return target != other.target; }

    std::uint32_t scope;
    std::uint32_t target;
    std::uint32_t messageType;
    std::int32_t number; // -1 while not yet known
    float min;           // may exceed max: the mapping is then reversed
    float max;
};

class MidiBindings;

// Told when a holder's bindings changed (a binding was learnt).
class MidiBindingChangeListener
{
public:
    virtual ~MidiBindingChangeListener();
    virtual void midiBindingsChanged(MidiBindings& bindings) = 0;
};

// The MIDI bindings of a processor: per controller number and per program
// number a set of bindings, in two scopes. Preset bindings travel as a JSON
// document in the current program's metadata under metadataKey; global ones
// stay with the holder.
class MidiBindings
{
public:
    using BindingSet = Set<MidiBinding>;
    using BindingMap = HashMap<unsigned char, BindingSet, DefaultHashGenerator>;

    // Parameter targets are named after the parameters of `parameterNames`
    // (by index); the preset bindings live under `programMetadataKey`.
    MidiBindings(const ParametricComponent& parameterNames, const String& programMetadataKey);
    MidiBindings(const MidiBindings&) = delete;
    MidiBindings& operator=(const MidiBindings&) = delete;
    virtual ~MidiBindings();

    // The one listener told of changes; null for none.
    virtual void setChangeListener(MidiBindingChangeListener* listener);

    // True when the preset map, or else the global map, has a non-empty set
    // for the number.
    bool hasControllerBinding(unsigned char number) const;
    // The preset set when the number is a key there (even when empty), else
    // the global set. Ask hasControllerBinding first.
    BindingSet& getControllerBindings(unsigned char number);
    bool hasProgramChangeBinding(unsigned char number) const;
    BindingSet& getProgramChangeBindings(unsigned char number);

    // The parameter's name, "Preset - Next", "Preset - Previous", or the
    // empty text for any other target.
    String getTargetName(std::uint32_t target) const;

    // Writes the preset bindings as members "CC" and "PC" of the object.
    void toJSON(Variant& object) const;
    // Replaces the preset bindings from a document; failures change nothing.
    OperationResult fromJSON(const Variant& document);
    // Forgets the preset bindings (a program without any).
    void clearPresetBindings();

    // Starts learning a binding for the target; min and max are clamped to
    // 0..1 (a NaN gives 0).
    void startLearning(std::uint32_t scope, std::uint32_t target, float min, float max);
    // Completes a pending learn with the message's kind and number: the
    // binding goes to the set of that number in its scope, replacing the
    // target's earlier binding of that kind, and the listener is told.
    // False, without change, when nothing is being learnt.
    bool completeLearning(MidiBinding::MessageType messageType, unsigned char number);

    ParametricComponent parameters;
    String metadataKey;
    bool learning;
    MidiBinding pendingBinding;
    BindingMap controllerBindings{16, 0.75f};
    BindingMap programChangeBindings{16, 0.75f};
    BindingMap globalControllerBindings{16, 0.75f};
    BindingMap globalProgramChangeBindings{16, 0.75f};

private:
    MidiBindingChangeListener* changeListener;
};

} // namespace Vantor

// What a control sends to ask its processor to learn a binding for a target.
struct MidiLearnRequest
{
    std::int32_t scope; // 0 preset, 1 global
    std::uint32_t target;
    float min;
    float max;
};

// Receives MIDI-learn requests from the editor's controls.
class MidiLearnListener
{
public:
    virtual void midiLearnRequested(const MidiLearnRequest& request) = 0;

protected:
    // Not deleted through this interface.
    ~MidiLearnListener() = default;
};
