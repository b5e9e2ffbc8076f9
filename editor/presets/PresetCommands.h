#pragma once

#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/presets/BankFileStore.h"
#include "editor/presets/PresetDialogs.h"
#include "framework/juce_ext/AudioApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the editor does with its preset selector, its previous and next
// buttons and its routing selector: the preset menu and its commands, the
// bank and preset operations with their windows and bank files, stepping
// through a bank, copy and paste through the process-wide clipboard, and the
// routing choice. The editor owns one (built after its two selectors) and
// hands on: its combo-box listener call (comboBoxChanged), the preset
// selector's click callback (rebuildPresetMenu) and its previous and next
// buttons (selectPreviousPreset, selectNextPreset). Nothing of the editor may
// be touched after such a call returns, since the editor may be gone by then.
//
// Every menu command runs through choose, which ends it with the one warning
// about each bank file the command kept aside (one that did not read in
// full): once the command is over, so that the window's modal loop runs
// with the folder's lock released and memory and files in step.
//
// Message thread only. The windows run nested modal loops: the editor (and
// this object with it) may be destroyed while one is open, so every step
// after a window first checks that this object still exists, and
// everything taken from the bank list before a window is looked up again
// after it.
class PresetCommands
{
public:
    // The owner is the editor (windows are centred on it); the selectors are
    // its own. The default windows are modal alert windows and the bank files
    // those of the processor's banks folder.
    PresetCommands(Vantor::juce_ext::AudioApplication& processor, juce::Component& owner,
                   ComboBoxWithClickCallback& presetSelector, juce::ComboBox& routingSelector);
    ~PresetCommands();

    // Replace the windows and the bank files (tests). Neither is owned; each
    // must outlive this object.
    void setDialogs(PresetDialogs& dialogsToUse);
    void setBankFiles(BankFileStore& bankFilesToUse);

    // The editor's combo-box listener call: the preset selector runs the
    // chosen command or program (choose), the routing selector sets the
    // routing; any other box rebuilds the preset menu.
    void comboBoxChanged(juce::ComboBox* box);
    // Runs what an identifier of the preset menu stands for (PresetMenu: a
    // command, "Save into Bank" b, or a program), rebuilds the menu, and
    // then tells the user where each bank file the command kept aside now
    // is, once.
    void choose(int menuId);
    // The preset selector's click callback and the end of every command.
    void rebuildPresetMenu();

    // The previous and next buttons: the neighbouring program of the current
    // bank, wrapping around; edits of the program left are discarded, and an
    // unsaved program (one a host session brought) is removed after the
    // user agreed.
    void selectPreviousPreset();
    void selectNextPreset();

    // The program (b, p) chosen in the menu; false when the user cancelled.
    bool selectPreset(int bankIndex, int programIndex);
    void revertPreset();
    void copyPreset();
    void pastePreset();

    // The process-wide clipboard of "Copy" and "Paste", shared by every
    // editor of the process; null until the first copy, freed at exit.
    static std::unique_ptr<Vantor::Program> presetClipboard;

private:
    // The bank and preset operations, each from its window to its bank file
    // (the bank ones in BankCommands.cpp); run by choose only.
    void createBank();
    void removeBank();
    void renameBank();
    void renamePreset();
    void createPreset();
    void removePreset();
    void savePreset();
    void savePresetToBank(int bankIndex);

    // Runs a window. False when this object was destroyed while it was open:
    // the caller then returns at once and touches nothing of it.
    bool ask(const PresetDialog& dialog, PresetDialogAnswer& answer);
    // An error box, with the same check.
    bool tell(const PresetDialog& dialog);
    // A question: true when it was answered with OK and this object lives.
    bool confirm(const PresetDialog& dialog);
    // A name window: true, with the typed name trimmed, when it was answered
    // with OK and this object lives.
    bool askName(const PresetDialog& prompt, Vantor::String& name);

    void presetSelectorChanged();
    void routingSelectorChanged();
    void selectNeighbourPreset(bool next);

    // The current bank and program, with host edits folded in; null when
    // there is none.
    Vantor::ProgramBank* currentBank();
    Vantor::Program* currentProgram();
    // The bank at the index when it still has the name it had; null
    // otherwise (the list changed while a window was open).
    Vantor::ProgramBank* bankAt(int index, const Vantor::String& name);

    // "'before'name'?".
    static juce::String quoted(const char* before, const Vantor::String& name);
    // The bank's program at the index, or its current one; null when there
    // is none.
    static Vantor::Program* programAt(Vantor::ProgramBank& bank, int index);
    static Vantor::Program* currentProgramOf(Vantor::ProgramBank& bank);
    // Removes (and deletes) a program; the current index follows the program
    // it was on, and stays inside the bank when that was the one removed.
    static void removeProgram(Vantor::ProgramBank& bank, int index);

    // The file error's text: what failed, then the permissions hint with the
    // banks folder, or, when the system named another cause, that cause.
    juce::String folderMessage(const char* what) const;
    // One change of a preset operation into a bank's file. False, after the
    // error box, when the file holds a preset of the name the change adds
    // (another instance stored it) or could not be written.
    bool writePresetChange(const Vantor::ProgramBank& bank, const BankFileStore::Change& change);
    // A name a new or renamed bank may take: a usable file name no bank
    // holds yet. False, after the error box, otherwise.
    bool acceptsNewBankName(const Vantor::String& name);
    // True when a new or renamed bank's file was written; false, after the
    // error box, when a file of the name is in the folder already (one that
    // could not be loaded, or another instance's) or the file failed.
    bool bankWritten(BankFileStore::Outcome outcome, const Vantor::String& name);
    void clearUndoHistory();
    // After a command: for each bank file it kept aside, the warning that
    // says where its bytes are now.
    void tellWhatWasKeptAside();

    Vantor::juce_ext::AudioApplication& processor;
    juce::Component& owner;
    ComboBoxWithClickCallback& presetSelector;
    juce::ComboBox& routingSelector;
    PresetDialogs* dialogs;
    BankFileStore ownBankFiles;
    BankFileStore* bankFiles;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetCommands)
    JUCE_DECLARE_NON_COPYABLE(PresetCommands)
};
