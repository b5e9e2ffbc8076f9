#pragma once

#include "core/File.h"
#include "core/HashMap.h"
#include "core/OperationResult.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/AbstractUndoRedoHandler.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/Event.h"
#include "framework/MidiBindings.h"
#include "framework/Program.h"
#include "framework/ProgramBank.h"
#include "framework/ProgramBankAggregator.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Vantor
{

// The plug-in processor's preset side, free of JUCE: the bank list with the
// current bank and program, the session metadata, the undo history, bank
// loading, program selection and storing, and the host state block. The JUCE
// processor (juce_ext::AudioApplication) derives from it and supplies the host
// parameters through four operations.
//
// Threads: host parameter values arrive on any thread, the audio thread
// included, while the message thread may add, replace or remove banks and
// programs. So a host value never goes into a program directly: it lands in a
// fixed per-parameter slot (an atomic value and a "changed" flag), and the
// message thread folds changed slots into the current program before it reads
// or restructures the bank list. The audio thread never waits and never
// touches a bank or a program.
class AudioApplicationCore : public MidiLearnListener, public MidiBindingChangeListener
{
public:
    using SessionMetadataMap = HashMap<String, Variant, DefaultHashGenerator>;

    // The processor's undo history: parameter gestures and program metadata.
    class UndoRedoHandler : public AbstractUndoRedoHandler
    {
    public:
        explicit UndoRedoHandler(AudioApplicationCore& ownerToUse);

        // Notes the parameter's value at the start of a gesture.
        void beginParameterGesture(int parameterIndex);
        // Records one "Parameter" action from the noted value to the value now
        // (also when they are equal). An end without a begin of the same
        // parameter records nothing; overlapping gestures of several
        // parameters each record their own.
        void endParameterGesture(int parameterIndex);

        void performUndo(const Action& action) override;
        void performRedo(const Action& action) override;
        // Also forgets gestures in progress.
        void clear() override;

    private:
        void perform(const Action& action, const Variant& value);

        AudioApplicationCore* owner;
        // Start value of every gesture in progress, by parameter index.
        HashMap<std::int32_t, double, DefaultHashGenerator> gestureStartValues{16, 0.75f};
    };

    explicit AudioApplicationCore(const AudioApplicationDescriptor& applicationDescriptor);
    AudioApplicationCore(const AudioApplicationCore&) = delete;
    AudioApplicationCore& operator=(const AudioApplicationCore&) = delete;
    ~AudioApplicationCore() override;

    virtual const AudioApplicationDescriptor& getDescriptor() const = 0;

    // Makes program `index` of the current bank current and applies it; with
    // force false nothing happens when it is current already. An index
    // outside the bank changes nothing.
    virtual void selectProgram(int index, bool force);
    // Makes bank `index` current (it keeps its own current program) and
    // applies its program. Nothing for the current bank, an index outside the
    // list, or a bank without programs.
    virtual void selectBank(int index);

    // The current program's metadata value of that name; the shared null
    // Variant when it has none.
    virtual const Variant& getProgramMetadata(const String& name);
    // applyProgramMetadata, and on success one "Metadata" undo action.
    virtual OperationResult setProgramMetadata(const String& name, const Variant& value);
    // The session value of that name, or the shared null Variant.
    virtual const Variant& getSessionMetadata(const String& name) const;
    // Vetoable store with its change hook; no undo.
    virtual OperationResult setSessionMetadata(const String& name, const Variant& value);
    // The bank list, with every host parameter change folded into the
    // current program first. Message thread.
    virtual ProgramBankAggregator& getProgramBankAggregator();
    virtual OperationResult validateProgram(const Program& program);
    virtual OperationResult validateProgramBank(const ProgramBank& bank);
    virtual void resetProcessing();

    // Reads every regular file of the folder whose extension is `extension`
    // as a bank, in case-insensitive name order (later banks of a name
    // replace earlier ones in place), then makes the factory bank current, or
    // else the bank "Default" read from a file, or else a new bank "Default"
    // holding the default program.
    virtual void loadBanks(const File& folder, const String& extension, const String& factoryBankName,
                           const Program& defaultProgram);
    // Insert or replace, without veto, hook or undo.
    virtual void addSessionMetadata(const String& name, const Variant& value);
    // Vetoable change of the current program's metadata, without undo.
    virtual OperationResult applyProgramMetadata(const String& name, const Variant& value);
    virtual void validateProgramBanks();
    // Pushes the current program into the host parameters and the hooks and
    // clears the undo history.
    virtual void applyCurrentProgram();
    // Files a program from outside into its bank, or into the current bank
    // under a free name, and makes it current there (not applied).
    virtual void storeProgram(Program& program);

    // Hooks of the product.
    virtual void onParameterChanged(int index, float value);
    virtual OperationResult onValidateProgramMetadata(const String& name, const Variant& value);
    virtual OperationResult onValidateSessionMetadata(const String& name, const Variant& value);
    virtual void onProgramMetadataChanged(const String& name, const Variant& value);
    virtual void onSessionMetadataChanged(const String& name, const Variant& value);
    virtual void onAboutToSaveState();
    virtual void onResetProcessing();
    virtual OperationResult onValidateProgram(const Program& program);
    virtual OperationResult onValidateProgramBank(const ProgramBank& bank);
    // Refuses every event: "Unsupported event" followed by its name.
    virtual OperationResult handleEvent(Event event);

    // Installs a MIDI bindings holder (taken over; the one installed before
    // is deleted) and listens to it. A null pointer changes nothing.
    virtual void setMidiBindings(MidiBindings* bindings);
    MidiBindings* getMidiBindings() const noexcept { return midiBindings.get(); }
    // Starts learning a binding for the target; nothing without a holder.
    virtual void startMidiLearn(std::uint32_t scope, std::uint32_t target, float min, float max);
    // Requests of scope 0 (preset) or 1 (global) start a learn.
    void midiLearnRequested(const MidiLearnRequest& request) override;
    // The installed holder's preset bindings go into the current program's
    // metadata entry under the holder's key, when the program has one.
    void midiBindingsChanged(MidiBindings& bindings) override;
    // A preset step of a MIDI binding (message thread): the current program
    // goes back to its defaults, then the next or previous program of the
    // bank is selected, wrapping around (in a bank of one program, that
    // program is applied again).
    void stepPreset(std::uint32_t target);
    // The last value a host parameter took (from the host or from applying a
    // program); any thread. 0 for an unknown index.
    float getCurrentParameterValue(int index) const noexcept;

    // The host parameters, supplied by the JUCE glue: their count, their
    // normalised value, a raw store that tells nobody, and a store that tells
    // the host and the parameter listeners.
    virtual int getNumHostParameters() const = 0;
    virtual float getHostParameterValue(int index) const = 0;
    virtual void setHostParameterValue(int index, float value) = 0;
    virtual void setHostParameterValueNotifyingHost(int index, float value) = 0;

    // A host parameter changed (any thread, the audio thread included; never
    // waits or allocates). The value times parameterValueScale, clamped to
    // 0..1, goes to the parameter's slot and to onParameterChanged; a
    // non-finite value or an unknown index is ignored.
    void receiveParameterValue(int index, float newValue);
    // Moves the changed slots into the current program. Message thread.
    void foldParameterChanges();

    // The state block's JSON text (without its closing NUL): the current
    // program's document, then "Session Metadata" when there is any.
    String createStateText();
    // Restores from a state block; a block of another form, one that does
    // not parse completely, or whose program is refused changes nothing but
    // what the Session Metadata applied.
    void restoreState(const void* data, std::int64_t size);
    // At least "{}" plus NUL, "{" first, "}" and NUL last, valid UTF-8 with
    // no NUL before the end.
    static bool isWellFormedStateBlock(const void* data, std::int64_t size);

    // The current bank and program; null when there is none.
    ProgramBank* findCurrentBank();
    Program* findCurrentProgram();

    // Largest bank file read; larger ones are skipped.
    static constexpr std::int64_t maximumBankFileSize = 16 * 1024 * 1024;

    const AudioApplicationDescriptor& descriptor;
    ProgramBankAggregator programBanks;
    UndoRedoHandler undoRedoHandler;
    SessionMetadataMap sessionMetadata{16, 0.75f};
    // Applied to host values before they reach the program; never changed.
    const float parameterValueScale = 1.0f;

protected:
    // One slot per host parameter, made while the parameters are exposed
    // (construction only, before any host call).
    void createParameterSlots(int count);

private:
    struct ParameterSlot
    {
        std::atomic<float> value{0.0f};
        std::atomic<bool> changed{false};
    };

    // Reads one bank file into a bank built on the default program; null
    // when it is not a regular file, too large, or fails to read or convert.
    std::unique_ptr<ProgramBank> readBankFile(const File& file, const Program& defaultProgram) const;
    void putLoadedBank(const ProgramBank& bank);

    std::unique_ptr<MidiBindings> midiBindings;
    std::unique_ptr<ParameterSlot[]> parameterSlots;
    int numParameterSlots = 0;
};

} // namespace Vantor
