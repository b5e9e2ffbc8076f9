#pragma once
// What the preset command tests share besides the processor and the editor
// stand-in: bank files read back independently of the code under test
// (JUCE's JSON reader), windows answered from a script, failing writes, and
// the checks of the windows' texts and buttons.

#include "core/TemporaryFolder.h"
#include "editor/presets/BankFileStore.h"
#include "editor/presets/PresetMenu.h"
#include "editor/presets/PresetTestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace PresetTest
{

// A bank file as JUCE's own JSON reader sees it.
struct BankOnDisk
{
    bool parsed = false;
    std::string name;
    int defaultProgram = -100;
    std::vector<std::string> programs;
    std::vector<std::string> programBanks;
    std::vector<double> gains;

    std::string programList() const
    {
        std::string names;
        for (size_t i = 0; i < programs.size(); ++i)
            names += (i > 0 ? "|" : "") + programs[i];
        return names;
    }
};

inline BankOnDisk readBank(const std::string& path)
{
    BankOnDisk bank;
    const std::string bytes = QuarnetTest::TemporaryFolder::readFile(path);
    juce::var root;
    if (!juce::JSON::parse(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())), root).wasOk() ||
        !root.isObject())
        return bank;
    bank.parsed = true;
    bank.name = root["Name"].toString().toStdString();
    bank.defaultProgram = root.hasProperty("Default Program") ? static_cast<int>(root["Default Program"]) : -100;
    if (const juce::Array<juce::var>* list = root["Programs"].getArray())
        for (const juce::var& program : *list)
        {
            bank.programs.push_back(program["Name"].toString().toStdString());
            bank.programBanks.push_back(program["Attributes"]["Bank"].toString().toStdString());
            double gain = -1.0;
            if (const juce::Array<juce::var>* values = program["Parameters"].getArray())
                for (const juce::var& value : *values)
                    if (value.hasProperty("Gain"))
                        gain = static_cast<double>(value["Gain"]);
            bank.gains.push_back(gain);
        }
    return bank;
}

// The bank document with the named program's parameter list renamed, so
// that the bank reader leaves that program out.
inline std::string withUnreadableParameters(std::string document, const std::string& programName)
{
    const size_t at = document.find("\"Parameters\"", document.find("\"" + programName + "\""));
    if (at != std::string::npos)
        document.replace(at, std::strlen("\"Parameters\""), "\"Parameter\"");
    return document;
}

// The warning after a change that kept the bytes of a bank file that did not
// read in full.
inline juce::String keptAsideWarning(const std::string& fileName, const std::string& keptPath)
{
    return "The bank file '" + juce::String(fileName) +
           "' could not be read in full.\nIts content has been kept unchanged in the bank folder as:\n\n" + keptPath;
}

// Windows answered from a script, each one recorded.
class ScriptedDialogs : public PresetDialogs
{
public:
    struct Step
    {
        int result;
        juce::String text;
        std::function<void()> whileOpen;
    };

    ~ScriptedDialogs() override { EXPECT_TRUE(steps.empty()) << steps.size() << " scripted answers left over"; }

    // "OK" with the text in the name field (for a prompt), or "OK" of a box.
    ScriptedDialogs& ok(const juce::String& fieldText = {}, std::function<void()> whileOpen = nullptr)
    {
        steps.push_back({PresetDialog::ok, fieldText, std::move(whileOpen)});
        return *this;
    }
    // What an error box's only button gives.
    ScriptedDialogs& acknowledge()
    {
        steps.push_back({PresetDialog::cancel, {}, nullptr});
        return *this;
    }
    ScriptedDialogs& cancel(std::function<void()> whileOpen = nullptr)
    {
        steps.push_back({PresetDialog::cancel, {}, std::move(whileOpen)});
        return *this;
    }

    PresetDialogAnswer run(const PresetDialog& dialog, juce::Component& owner) override
    {
        seen.push_back(dialog);
        owners.push_back(&owner);
        if (steps.empty())
        {
            ADD_FAILURE() << "unexpected window: " << dialog.title << " / " << dialog.message;
            return {};
        }
        Step step = steps.front();
        steps.pop_front();
        if (step.whileOpen)
            step.whileOpen();
        return {step.result, step.text};
    }

    // "title: message" of every window so far, one per line.
    std::string transcript() const
    {
        std::string lines;
        for (const PresetDialog& dialog : seen)
            lines += (dialog.title + ": " + dialog.message + "\n").toStdString();
        return lines;
    }

    const PresetDialog& last() const { return seen.back(); }

    std::vector<PresetDialog> seen;
    std::vector<juce::Component*> owners;
    std::deque<Step> steps;
};

// A file-size limit for this process: writes beyond it fail as on a full
// disk, for root too.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }

private:
    struct rlimit old;
    void (*oldHandler)(int);
};

// Bank files whose deletion, or whose n-th write, fails.
class FailingBankFiles : public BankFileStore
{
public:
    using BankFileStore::BankFileStore;

    // Deleting the file of this name fails.
    std::string failDeleteOf;
    int failWriteNumber = 0;
    int writes = 0;

protected:
    Vantor::OperationResult writeText(const Vantor::File& file, const Vantor::String& content) override
    {
        if (++writes == failWriteNumber)
            return Vantor::OperationResult::failure("No space left on device");
        return BankFileStore::writeText(file, content);
    }
    Vantor::OperationResult deleteFile(const Vantor::File& file) override
    {
        if (file.getFileName() == Vantor::String(failDeleteOf.c_str()))
            return Vantor::OperationResult::failure("Permission denied");
        return BankFileStore::deleteFile(file);
    }
};

// The file names in a folder, sorted, "|" between them (the bank store's lock
// file left out).
inline std::string filesIn(const std::string& path)
{
    std::vector<std::string> names;
    const juce::File folder{juce::String(path)};
    for (const juce::File& file :
         folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (file.getFileName() != BankFileStore::lockFileName)
            names.push_back(file.getFileName().toStdString());
    std::sort(names.begin(), names.end());
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i > 0 ? "|" : "") + names[i];
    return list;
}

// A fresh temporary folder with a "Banks" folder in it.
class BanksFolder
{
public:
    BanksFolder() { ::mkdir(path().c_str(), 0777); }

    std::string path() const { return root / "Banks"; }
    std::string operator/(const std::string& name) const { return path() + "/" + name; }
    void write(const std::string& fileName, const std::string& bytes) const
    {
        ASSERT_TRUE(QuarnetTest::TemporaryFolder::writeFile(*this / fileName, bytes));
    }
    std::string read(const std::string& fileName) const
    {
        return QuarnetTest::TemporaryFolder::readFile(*this / fileName);
    }
    bool exists(const std::string& fileName) const { return QuarnetTest::TemporaryFolder::exists(*this / fileName); }
    BankOnDisk bank(const std::string& fileName) const { return readBank(*this / fileName); }

    std::string files() const { return filesIn(path()); }

    QuarnetTest::TemporaryFolder root;
};

// The preset menu as text: one line per entry, sub-menus indented, with the
// identifier and the disabled and ticked marks.
inline std::string describeMenu(const juce::PopupMenu& menu, const std::string& indent = "")
{
    std::string lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator)
        {
            lines += indent + "---\n";
            continue;
        }
        lines += indent + item.text.toStdString();
        if (item.itemID != 0)
            lines += " #" + std::to_string(item.itemID);
        if (!item.isEnabled)
            lines += " (off)";
        if (item.isTicked)
            lines += " (ticked)";
        lines += "\n";
        if (item.subMenu != nullptr)
            lines += describeMenu(*item.subMenu, indent + "  ");
    }
    return lines;
}

// The file error messages, which end with the banks folder's path.
inline juce::String folderError(const char* what, const BanksFolder& folder)
{
    return juce::String(what) + "\nPlease check your user permissions for the bank folder:\n\n" + folder.path();
}

// The input error message for a new bank name whose file is in the folder
// although no bank of the list has it.
inline juce::String bankFileInTheWay(const char* fileName, const BanksFolder& folder)
{
    return "A file named '" + juce::String(fileName) +
           "' already exists in the bank folder but could not be loaded as a bank (or another instance has just "
           "created it).\nPlease choose another name, or rename or remove that file in the bank folder:\n\n" +
           folder.path();
}

// The file error messages for a failure that is no matter of permissions:
// the system's own words for it, then the banks folder's path.
inline juce::String systemError(const char* what, const char* cause, const BanksFolder& folder)
{
    return juce::String(what) + "\n" + cause + ", in the bank folder:\n\n" + folder.path();
}

// What the system says when a write passes the file-size limit
// (ScopedFileSizeLimit), as it says "No space left on device" on a full disk.
constexpr const char* fileTooLarge = "File too large";

// An input error box: "Error" with one "OK" (1, Return), placed by JUCE.
inline void expectInputError(const PresetDialog& dialog, const juce::String& message)
{
    EXPECT_EQ(dialog.title, "Error");
    EXPECT_EQ(dialog.message, message);
    ASSERT_EQ(dialog.buttons.size(), 1u);
    EXPECT_EQ(dialog.buttons[0].text, "OK");
    EXPECT_EQ(dialog.buttons[0].result, 1);
    EXPECT_EQ(dialog.buttons[0].key, juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(dialog.hasTextField);
    EXPECT_FALSE(dialog.centredOnOwner);
}

// A file error box: "Error" with one "OK" (0, no key of its own).
inline void expectFileError(const PresetDialog& dialog, const juce::String& message, bool centred = false)
{
    EXPECT_EQ(dialog.title, "Error");
    EXPECT_EQ(dialog.message, message);
    ASSERT_EQ(dialog.buttons.size(), 1u);
    EXPECT_EQ(dialog.buttons[0].text, "OK");
    EXPECT_EQ(dialog.buttons[0].result, 0);
    EXPECT_FALSE(dialog.buttons[0].key.isValid());
    EXPECT_FALSE(dialog.hasTextField);
    EXPECT_EQ(dialog.centredOnOwner, centred);
}

// A name prompt or a confirmation: "OK" (1, Return) and "Cancel" (0,
// Escape), centred on the editor; a prompt with its field.
inline void expectQuestion(const PresetDialog& dialog, const char* title, const char* message,
                           const char* fieldName = nullptr, const juce::String& initialText = {})
{
    EXPECT_EQ(dialog.title, title);
    EXPECT_EQ(dialog.message, message);
    ASSERT_EQ(dialog.buttons.size(), 2u);
    EXPECT_EQ(dialog.buttons[0].text, "OK");
    EXPECT_EQ(dialog.buttons[0].result, 1);
    EXPECT_EQ(dialog.buttons[0].key, juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(dialog.buttons[1].text, "Cancel");
    EXPECT_EQ(dialog.buttons[1].result, 0);
    EXPECT_EQ(dialog.buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(dialog.centredOnOwner);
    EXPECT_EQ(dialog.hasTextField, fieldName != nullptr);
    if (fieldName != nullptr)
    {
        EXPECT_EQ(dialog.fieldName, fieldName);
        EXPECT_EQ(dialog.initialText, initialText);
    }
}

// A processor and an editor on a banks folder of their own, with scripted
// windows.
class EditorFixture : public ::testing::Test
{
protected:
    struct BankEntry
    {
        std::string name;
        std::vector<ProgramEntry> programs;
    };

    // Writes the banks' files, then opens the processor and the editor.
    explicit EditorFixture(const std::vector<BankEntry>& banks)
    {
        for (const BankEntry& bank : banks)
            folder.write(bank.name + ".bank", bankDocument(bank.name, bank.programs));
        open();
    }

    ~EditorFixture() override { PresetCommands::presetClipboard.reset(); }

    // A new processor on the folder's files, and its editor.
    void open()
    {
        editor.reset();
        processor = std::make_unique<Processor>(folder.path());
        editor = std::make_unique<Editor>(*processor, dialogs);
    }

    // An undo action the commands may clear.
    void recordUndoAction()
    {
        processor->setProgramMetadata("Routing", Vantor::Variant("Stereo"));
        ASSERT_TRUE(processor->undoRedoHandler.canUndo());
    }

    std::string current() { return text(processor->currentProgram().name); }
    float value(int index) { return processor->currentProgram().parameters[index]->value.load(); }

    BanksFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};

// A program a host session brought: stored into the current bank as the
// framework stores one, unsaved and current (not applied).
inline void storeFromHost(Processor& processor, const char* name, float gain)
{
    Vantor::Program program(processor.currentProgram());
    program.setName(name);
    program.setParameterValue(0, gain);
    // A state block's program holds its values as its defaults.
    program.storeAsDefaults();
    processor.storeProgram(program);
}

// The user turns a knob: the host parameter changes.
inline void turnKnob(Processor& processor, int index, float value)
{
    processor.getParameters()[index]->setValueNotifyingHost(value);
}

} // namespace PresetTest
