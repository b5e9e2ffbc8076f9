/*
 * Runs an audio application's state: host parameter slots, program banks with a current bank and
 * program, program and session metadata, MIDI bindings and an undo history. The host writes
 * parameter values into atomic slots and flags them as changed. foldParameterChanges copies the
 * flagged values into the current program, and it runs before anything reads, leaves or replaces
 * that program: selecting, storing, stepping, saving state and handing out the banks.
 * applyCurrentProgram pushes a program's values to the slots, the host and the hooks, and then
 * clears the undo history. Banks are read as JSON files from a folder, and a host state block is
 * JSON text with a terminating zero, which is restored as a stored program.
 */
#include "framework/AudioApplicationCore.h"

#include "core/Array.h"
#include "core/FileInputStream.h"
#include "core/JSON.h"
#include "core/Unicode.h"

#include <cmath>
#include <limits>

namespace Vantor
{
namespace
{
// Function-local statics are built once at first use. The undo handler compares action kinds
// against these texts.
const String& parameterKind()
{
    static const String kind("Parameter");
    return kind;
}

const String& metadataKind()
{
    static const String kind("Metadata");
    return kind;
}

const String& sessionMetadataMember()
{
    static const String member("Session Metadata");
    return member;
}

// A bank with no programs, or with currentIndex -1, has no current program.
bool hasCurrentProgram(const ProgramBank& bank)
{
    return bank.currentIndex >= 0 && bank.currentIndex < bank.programs.getSize();
}
} // namespace

// ---------------------------------------------------------------------------
// Undo handler

AudioApplicationCore::UndoRedoHandler::UndoRedoHandler(AudioApplicationCore& ownerToUse) : owner(&ownerToUse) {}

void AudioApplicationCore::UndoRedoHandler::beginParameterGesture(int parameterIndex)
{
    if (parameterIndex < 0 || parameterIndex >= owner->getNumHostParameters())
        return;
    // A second begin on the same index before its end overwrites the start value.
    gestureStartValues.set(parameterIndex, static_cast<double>(owner->getHostParameterValue(parameterIndex)));
}

void AudioApplicationCore::UndoRedoHandler::endParameterGesture(int parameterIndex)
{
    const auto* start = gestureStartValues.findEntry(parameterIndex);
    // An end without a matching begin records nothing.
    if (start == nullptr)
        return;
    const double before = start->value;
    // The start is dropped before the range check, so a parameter count that shrank in between
    // leaves no stale entry.
    gestureStartValues.remove(parameterIndex);
    if (parameterIndex >= owner->getNumHostParameters())
        return;
    // The action is recorded even when the value ended where it started.
    const double after = static_cast<double>(owner->getHostParameterValue(parameterIndex));
    addAction(Action(Variant(parameterKind()), Variant(static_cast<std::int32_t>(parameterIndex)), Variant(before),
                     Variant(after)));
}

void AudioApplicationCore::UndoRedoHandler::performUndo(const Action& action)
{
    perform(action, action.oldValue);
}

void AudioApplicationCore::UndoRedoHandler::performRedo(const Action& action)
{
    perform(action, action.newValue);
}

void AudioApplicationCore::UndoRedoHandler::clear()
{
    // Pending gesture starts go as well, so an end that follows a clear records nothing.
    AbstractUndoRedoHandler::clear();
    gestureStartValues.clear();
}

void AudioApplicationCore::UndoRedoHandler::perform(const Action& action, const Variant& value)
{
    if (!action.kind.isString())
        return;
    if (action.kind.getString() == parameterKind())
    {
        // Keys and values come from the history, but a key that is no
        // parameter index (or a value that is no number) must not reach the
        // host.
        if (!action.key.isInt() || !value.isDouble())
            return;
        const int index = action.key.getInt();
        const double number = value.getDouble();
        if (index < 0 || index >= owner->getNumHostParameters() || !std::isfinite(number))
            return;
        // The value is clamped to the host range before it is sent: 1.3 becomes 1.0 and -0.2
        // becomes 0.0.
        owner->setHostParameterValueNotifyingHost(
            index, static_cast<float>(number < 0.0 ? 0.0 : (number > 1.0 ? 1.0 : number)));
    }
    else if (action.kind.getString() == metadataKind())
    {
        // This goes through applyProgramMetadata, not setProgramMetadata, so replaying an action
        // adds no new action. A new action would cut off the redo tail.
        if (action.key.isString())
            owner->applyProgramMetadata(action.key.getString(), value);
    }
}

// ---------------------------------------------------------------------------
// Construction

AudioApplicationCore::AudioApplicationCore(const AudioApplicationDescriptor& applicationDescriptor)
    : descriptor(applicationDescriptor), programBanks(applicationDescriptor), undoRedoHandler(*this)
{
}

AudioApplicationCore::~AudioApplicationCore() = default;

void AudioApplicationCore::createParameterSlots(int count)
{
    // Slots only grow. A smaller or equal count keeps the current array.
    if (count <= numParameterSlots)
        return;
    std::unique_ptr<ParameterSlot[]> slots(new ParameterSlot[static_cast<size_t>(count)]);
    // Only the values are carried into the new array, not the changed flags.
    for (int i = 0; i < numParameterSlots; ++i)
        slots[i].value.store(parameterSlots[i].value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    parameterSlots = std::move(slots);
    numParameterSlots = count;
}

// ---------------------------------------------------------------------------
// Host parameter values

void AudioApplicationCore::receiveParameterValue(int index, float newValue)
{
    float value = newValue * parameterValueScale;
    // The value is scaled first, so a NaN or infinite product is dropped along with an
    // out-of-range index.
    if (!std::isfinite(value) || index < 0 || index >= numParameterSlots)
        return;
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    ParameterSlot& slot = parameterSlots[index];
    slot.value.store(value, std::memory_order_relaxed);
    // Release: whoever sees the flag sees this value or a later one.
    slot.changed.store(true, std::memory_order_release);
    // The hook receives the scaled and clamped value.
    onParameterChanged(index, value);
}

void AudioApplicationCore::foldParameterChanges()
{
    Program* program = findCurrentProgram();
    // With no current program the flags stay set, so the changes wait until a program is current.
    if (program == nullptr)
        return;
    for (int i = 0; i < numParameterSlots; ++i)
    {
        ParameterSlot& slot = parameterSlots[i];
        // The exchange clears the flag and pairs with the release store in receiveParameterValue.
        // A value that arrives after the exchange sets the flag again and is folded on the next
        // pass.
        if (slot.changed.exchange(false, std::memory_order_acquire))
            program->setParameterValue(i, slot.value.load(std::memory_order_relaxed));
    }
}

ProgramBank* AudioApplicationCore::findCurrentBank()
{
    const int index = programBanks.currentIndex;
    if (index < 0 || index >= programBanks.banks.getSize())
        return nullptr;
    return &programBanks.banks[index];
}

Program* AudioApplicationCore::findCurrentProgram()
{
    ProgramBank* bank = findCurrentBank();
    if (bank == nullptr || !hasCurrentProgram(*bank))
        return nullptr;
    return bank->programs[bank->currentIndex];
}

// ---------------------------------------------------------------------------
// Metadata

const Variant& AudioApplicationCore::getProgramMetadata(const String& name)
{
    Program* program = findCurrentProgram();
    if (program == nullptr)
        return Variant::null;
    const ParametricComponent::Metadata* entry = program->findMetadata(name);
    return entry != nullptr ? entry->value : Variant::null;
}

OperationResult AudioApplicationCore::setProgramMetadata(const String& name, const Variant& value)
{
    // Copied before the change is applied. A missing entry yields the null variant, so undoing
    // restores null.
    const Variant before(getProgramMetadata(name));
    OperationResult result = applyProgramMetadata(name, value);
    // Only a change that passed validation is recorded for undo.
    if (result.success)
        undoRedoHandler.addAction(
            AbstractUndoRedoHandler::Action(Variant(metadataKind()), Variant(name), before, value));
    return result;
}

OperationResult AudioApplicationCore::applyProgramMetadata(const String& name, const Variant& value)
{
    OperationResult result = onValidateProgramMetadata(name, value);
    if (!result.success)
        return result;
    // With no current program nothing is stored, but the hook still runs.
    if (Program* program = findCurrentProgram())
        program->setMetadataValue(name, value);
    onProgramMetadataChanged(name, value);
    return result;
}

const Variant& AudioApplicationCore::getSessionMetadata(const String& name) const
{
    const auto* entry = sessionMetadata.findEntry(name);
    return entry != nullptr ? entry->value : Variant::null;
}

OperationResult AudioApplicationCore::setSessionMetadata(const String& name, const Variant& value)
{
    OperationResult result = onValidateSessionMetadata(name, value);
    if (!result.success)
        return result;
    sessionMetadata.set(name, value);
    onSessionMetadataChanged(name, value);
    return result;
}

void AudioApplicationCore::addSessionMetadata(const String& name, const Variant& value)
{
    // Unlike setSessionMetadata, this skips both validation and the change hook.
    sessionMetadata.set(name, value);
}

// ---------------------------------------------------------------------------
// Plain forwards and default hooks

ProgramBankAggregator& AudioApplicationCore::getProgramBankAggregator()
{
    // Pending host edits are folded first, so the caller sees the current program as it sounds.
    foldParameterChanges();
    return programBanks;
}

OperationResult AudioApplicationCore::validateProgram(const Program& program)
{
    return onValidateProgram(program);
}

OperationResult AudioApplicationCore::validateProgramBank(const ProgramBank& bank)
{
    return onValidateProgramBank(bank);
}

void AudioApplicationCore::resetProcessing()
{
    onResetProcessing();
}

void AudioApplicationCore::onParameterChanged(int, float) {}

OperationResult AudioApplicationCore::onValidateProgramMetadata(const String&, const Variant&)
{
    return OperationResult::ok();
}

OperationResult AudioApplicationCore::onValidateSessionMetadata(const String&, const Variant&)
{
    return OperationResult::ok();
}

void AudioApplicationCore::onProgramMetadataChanged(const String&, const Variant&) {}
void AudioApplicationCore::onSessionMetadataChanged(const String&, const Variant&) {}
void AudioApplicationCore::onAboutToSaveState() {}
void AudioApplicationCore::onResetProcessing() {}

OperationResult AudioApplicationCore::onValidateProgram(const Program&)
{
    return OperationResult::ok();
}

OperationResult AudioApplicationCore::onValidateProgramBank(const ProgramBank&)
{
    return OperationResult::ok();
}

OperationResult AudioApplicationCore::handleEvent(Event event)
{
    return OperationResult::failure(String("Unsupported event").concatenate(event.getName()));
}

// ---------------------------------------------------------------------------
// Banks and programs

std::unique_ptr<ProgramBank> AudioApplicationCore::readBankFile(const File& file, const Program& defaultProgram) const
{
    // Only regular files: opening a FIFO would block, and a folder or device
    // named like a bank is no bank. Oversized files are not read at all.
    if (!file.isRegularFile())
        return nullptr;
    const std::int64_t size = file.getSize();
    // Empty files are refused as well as oversized ones.
    if (size <= 0 || size > maximumBankFileSize)
        return nullptr;

    // The bank starts as a default bank, and fromJSON then fills it from the file.
    std::unique_ptr<ProgramBank> bank(new ProgramBank(String("Default"), defaultProgram, descriptor));
    FileInputStream stream(file.getPath());
    stream.open();
    if (!stream.isOpen())
        return nullptr;
    const String text = stream.readRemaining();

    Variant json = Variant::createObject();
    if (!JSON::parse(text, json).success)
        return nullptr;
    // The bank's reader also refuses a name that, as the name of its file,
    // would lead out of the Banks folder.
    if (!bank->fromJSON(json).success)
        return nullptr;
    bank->file = file;

    // Sorted by name; the current program stays current.
    Program* current = hasCurrentProgram(*bank) ? bank->programs[bank->currentIndex] : nullptr;
    if (bank->programs.getSize() > 1)
        bank->programs.sort(ProgramBank::ProgramComparator::getInstance(), 0, bank->programs.getSize() - 1);
    bank->currentIndex = current != nullptr ? bank->programs.indexOf(current) : -1;
    if (bank->currentIndex < 0 && bank->programs.getSize() > 0)
        bank->currentIndex = 0;
    return bank;
}

void AudioApplicationCore::putLoadedBank(const ProgramBank& bank)
{
    // Banks are matched by the name stored in the file, not by the file name. Of two files holding
    // the same bank name, the later one in the sorted order remains.
    const int existing = programBanks.indexOfBank(bank.name);
    if (existing >= 0)
    {
        // In place; the bank keeps the file it was read from.
        programBanks.banks[existing] = bank;
        return;
    }
    programBanks.banks.add(bank);
    // The first bank that has a program is current while loading goes on.
    if (programBanks.currentIndex < 0 && hasCurrentProgram(bank))
        programBanks.currentIndex = programBanks.banks.getSize() - 1;
}

void AudioApplicationCore::loadBanks(const File& folder, const String& extension, const String& factoryBankName,
                                     const Program& defaultProgram)
{
    // An empty path, a missing folder or a null extension skips straight to the choice of the
    // default bank.
    if (!folder.getPath().isEmpty() && folder.exists() && !extension.isNull())
    {
        Array<File> entries;
        DirectoryIterator iterator(folder);
        while (iterator.hasEntry != 0)
            entries.add(iterator.next());
        // The case-insensitive sort gives a fixed load order, which decides which of two
        // same-named banks remains.
        if (entries.getSize() > 1)
            entries.sort(File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, entries.getSize() - 1);

        // The extension is compared in the form it was given: ".json" with its dot, "json"
        // without.
        const bool withDot = extension.startsWith('.');
        for (int i = 0; i < entries.getSize(); ++i)
        {
            const File& entry = entries[i];
            if (!entry.getFileExtension(withDot).equals(extension))
                continue;
            if (std::unique_ptr<ProgramBank> bank = readBankFile(entry, defaultProgram))
                putLoadedBank(*bank);
        }

        const int factory = programBanks.indexOfBank(factoryBankName);
        // The factory bank wins over the bank chosen while loading, but only if it has a program
        // to make current.
        if (factory >= 0 && hasCurrentProgram(programBanks.banks[factory]))
        {
            programBanks.currentIndex = factory;
            return;
        }
    }

    // A "Default" bank read from its file holds what the user saved into it:
    // it stays and becomes current. Replacing it would hide those presets and
    // lose them at the next write of that bank from memory.
    const String defaultBankName("Default");
    const int loadedDefault = programBanks.indexOfBank(defaultBankName);
    if (loadedDefault >= 0 && hasCurrentProgram(programBanks.banks[loadedDefault]))
    {
        programBanks.currentIndex = loadedDefault;
        return;
    }

    // A bank that did not come from a file: it is saved under its own name.
    const ProgramBank fallback(defaultBankName, defaultProgram, descriptor);
    if (loadedDefault >= 0)
    {
        // One read from a file but without any program to make current.
        programBanks.banks[loadedDefault] = fallback;
        programBanks.currentIndex = loadedDefault;
    }
    else
    {
        programBanks.banks.add(fallback);
        programBanks.currentIndex = programBanks.banks.getSize() - 1;
    }
}

void AudioApplicationCore::selectProgram(int index, bool force)
{
    ProgramBank* bank = findCurrentBank();
    // Choosing the program that is already current does nothing unless force is set.
    if (bank == nullptr || (!force && index == bank->currentIndex))
        return;
    if (index < 0 || index >= bank->programs.getSize())
        return;
    // Edits of the program that is left stay with it.
    foldParameterChanges();
    bank->currentIndex = index;
    applyCurrentProgram();
}

void AudioApplicationCore::selectBank(int index)
{
    if (index == programBanks.currentIndex || index < 0 || index >= programBanks.banks.getSize())
        return;
    ProgramBank& bank = programBanks.banks[index];
    // An empty bank cannot be selected, and the current bank stays.
    if (bank.programs.getSize() == 0)
        return;
    foldParameterChanges();
    // A bank whose stored index is out of range starts at its first program.
    if (!hasCurrentProgram(bank))
        bank.currentIndex = 0;
    programBanks.currentIndex = index;
    applyCurrentProgram();
}

void AudioApplicationCore::validateProgramBanks()
{
    for (int i = 0; i < programBanks.banks.getSize(); ++i)
        validateProgramBank(programBanks.banks[i]);
}

void AudioApplicationCore::applyCurrentProgram()
{
    Program* program = findCurrentProgram();
    if (program != nullptr)
    {
        const int numHostParameters = getNumHostParameters();
        for (int i = 0; i < program->getNumParameters(); ++i)
        {
            const float value = program->parameters[i]->value.load();
            if (i < numParameterSlots)
            {
                // Changes still waiting belong to the program that was left.
                parameterSlots[i].changed.store(false, std::memory_order_relaxed);
                parameterSlots[i].value.store(value, std::memory_order_relaxed);
            }
            // The host gets only the indices it knows, while the slots and the hook get every
            // index the slots cover.
            if (i < numHostParameters)
                setHostParameterValue(i, value);
            onParameterChanged(i, value * parameterValueScale);
        }

        // From a copy: a hook may change the program's metadata.
        Array<NamedVariant> entries;
        program->metadata.forEachEntry([&entries](const String& name, const ParametricComponent::Metadata& entry)
                                       { entries.add(NamedVariant(name, entry.value)); });
        for (int i = 0; i < entries.getSize(); ++i)
            if (onValidateProgramMetadata(entries[i].name, entries[i].value).success)
                onProgramMetadataChanged(entries[i].name, entries[i].value);

        // The program's own MIDI bindings replace those of the program left.
        if (midiBindings != nullptr)
            if (const ParametricComponent::Metadata* entry = program->findMetadata(midiBindings->metadataKey))
            {
                // A null value clears the preset bindings. A program without the key keeps the
                // bindings already in place.
                if (entry->value.isNull())
                    midiBindings->clearPresetBindings();
                else
                    midiBindings->fromJSON(entry->value);
            }
    }
    // This runs even when there is no current program, since the recorded actions belonged to the
    // program that was left.
    undoRedoHandler.clear();
}

void AudioApplicationCore::storeProgram(Program& program)
{
    // Pending edits go into the current program before the store may change which program is
    // current.
    foldParameterChanges();
    const int bankIndex = programBanks.indexOfBank(program.bank);
    if (bankIndex < 0)
    {
        ProgramBank* bank = findCurrentBank();
        if (bank == nullptr)
            return;
        // A program from an unknown bank is added to the current bank, made writable and marked
        // unsaved. It is added without the current bank being switched.
        program.readOnly = false;
        program.unsaved = true;
        // A free name in the current bank: Clean, Clean 2, Clean 2 2, ...
        if (!program.name.isNull())
            while (bank->indexOfProgram(program.name) >= 0)
                program.setName(program.name + " 2");
        bank->addProgram(program, true);
        return;
    }

    ProgramBank& bank = programBanks.banks[bankIndex];
    // Its own bank becomes current. A program there of the same name takes on the stored values
    // and becomes current instead of being added.
    programBanks.currentIndex = bankIndex;
    const int existing = bank.indexOfProgram(program.name);
    if (existing >= 0)
    {
        bank.currentIndex = existing;
        bank.programs[existing]->applyValuesFrom(program);
        return;
    }
    program.readOnly = false;
    program.unsaved = true;
    bank.addProgram(program, true);
}

// ---------------------------------------------------------------------------
// MIDI bindings

void AudioApplicationCore::setMidiBindings(MidiBindings* bindings)
{
    if (bindings == nullptr)
        return;
    // The unique_ptr takes ownership of the bindings. Resetting to the pointer it already holds
    // would delete that object, so the same pointer passed again is kept.
    if (bindings != midiBindings.get())
        midiBindings.reset(bindings);
    midiBindings->setChangeListener(this);
}

void AudioApplicationCore::startMidiLearn(std::uint32_t scope, std::uint32_t target, float min, float max)
{
    if (midiBindings != nullptr)
        midiBindings->startLearning(scope, target, min, max);
}

void AudioApplicationCore::midiLearnRequested(const MidiLearnRequest& request)
{
    // Learn requests with a scope other than 0 or 1 are ignored.
    if (request.scope != 0 && request.scope != 1)
        return;
    startMidiLearn(static_cast<std::uint32_t>(request.scope), request.target, request.min, request.max);
}

void AudioApplicationCore::midiBindingsChanged(MidiBindings& bindings)
{
    // Notifications from any bindings object other than the owned one are ignored.
    if (&bindings != midiBindings.get())
        return;
    Variant document = Variant::createObject();
    bindings.toJSON(document);
    Program* program = findCurrentProgram();
    // The bindings are written only into a program that already has the key. No program gains the
    // key here.
    if (program != nullptr && program->findMetadata(bindings.metadataKey) != nullptr)
        program->setMetadataValue(bindings.metadataKey, document);
}

void AudioApplicationCore::stepPreset(std::uint32_t target)
{
    ProgramBank* bank = findCurrentBank();
    Program* program = findCurrentProgram();
    if (bank == nullptr || program == nullptr)
        return;
    const int current = bank->currentIndex;
    const int count = bank->programs.getSize();
    int next;
    // Both directions wrap around. With five programs, next from index 4 gives 0, and previous
    // from index 0 gives 4.
    if (target == MidiBinding::nextPresetTarget)
        next = current >= count - 1 ? 0 : current + 1;
    else if (target == MidiBinding::previousPresetTarget)
        next = (current <= 0 ? count : current) - 1;
    else
        return;
    foldParameterChanges();
    // The edits are folded and then reset, so stepping away discards them from the program that is
    // left.
    program->resetToDefaults(true);
    // A bank of one program steps onto the same program: apply its restored
    // values, or the host and the sound would keep the discarded edits.
    if (next == current)
        applyCurrentProgram();
    else
        selectProgram(next, false);
}

float AudioApplicationCore::getCurrentParameterValue(int index) const noexcept
{
    if (index < 0 || index >= numParameterSlots)
        return 0.0f;
    return parameterSlots[index].value.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Host state block

String AudioApplicationCore::createStateText()
{
    // The hook runs first, so anything it changes is folded and saved too.
    onAboutToSaveState();
    foldParameterChanges();

    Variant root = Variant::createObject();
    if (Program* program = findCurrentProgram())
        program->toJSON(root);
    // The session member is written only when there is session metadata.
    if (sessionMetadata.count > 0)
    {
        Variant session = Variant::createObject();
        sessionMetadata.forEachEntry([&session](const String& name, const Variant& value)
                                     { session.setMember(name, value); });
        root.setMember(sessionMetadataMember(), session);
    }
    return JSON::toString(root);
}

bool AudioApplicationCore::isWellFormedStateBlock(const void* data, std::int64_t size)
{
    // The smallest block is "{}" plus its zero, which is 3 bytes. The size must also fit the
    // 32-bit count that the UTF-8 check takes.
    if (data == nullptr || size < 3 || size > std::numeric_limits<std::int32_t>::max())
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The block must begin with '{' and end with '}' followed by a zero byte.
    if (bytes[0] != '{' || bytes[size - 1] != 0 || bytes[size - 2] != '}')
        return false;
    return Unicode::isValidUTF8(bytes, static_cast<std::int32_t>(size));
}

void AudioApplicationCore::restoreState(const void* data, std::int64_t size)
{
    if (!isWellFormedStateBlock(data, size))
        return;
    // The text leaves out the terminating zero.
    const String text(static_cast<const char*>(data), size - 1);
    if (text.isEmpty())
        return;

    // A block that does not parse completely changes nothing.
    Variant root;
    if (!JSON::parse(text, root).success || !root.isObject())
        return;

    const Variant& session = root.getMember(sessionMetadataMember());
    // Session entries are applied before the program, each through validation and the change hook.
    // This happens even if the program part is then refused.
    if (const Variant::MemberList* members = session.getObject())
    {
        // From a copy: a hook may store into the session map.
        const Variant::MemberList entries(*members);
        for (int i = 0; i < entries.getSize(); ++i)
            setSessionMetadata(entries[i].name, entries[i].value);
    }

    ProgramBank* bank = findCurrentBank();
    if (bank == nullptr)
        return;
    // The program starts from the bank's prototype, and the JSON then overlays it.
    Program program(bank->prototype);
    if (!program.fromJSON(root).success)
        return;
    if (!validateProgram(program).success)
        return;
    // storeProgram files it by its bank name: it either overwrites the same-named program there or
    // is added to the current bank.
    storeProgram(program);
    applyCurrentProgram();
}

} // namespace Vantor
