// Presets saved into the bank "Default" of the product's processor, when no
// factory bank is installed: the next processor on the same Banks folder (the
// next start of the program, the next instance in a host) shows them, and
// the session the user left comes back as what is stored. A "Default.bank"
// the processor could not read in full loses none of its presets to a save.

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "editor/presets/PresetNames.h"
#include "editor/presets/PresetTestSupport.h"
#include "framework/PluginProperties.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace PresetTest;

namespace
{

std::string nameOf(const Vantor::String& name)
{
    return PresetNames::toJuce(name).toStdString();
}

std::string programNames(const Vantor::ProgramBank& bank)
{
    std::string names;
    for (int i = 0; i < bank.programs.getSize(); ++i)
        names += (i > 0 ? "|" : "") + nameOf(bank.programs[i]->name);
    return names;
}

// The preset commands on the product's processor, as its editor holds them,
// with scripted windows.
struct CommandsOnProcessor : juce::Component
{
    explicit CommandsOnProcessor(ScriptedDialogs& dialogs) { commands.setDialogs(dialogs); }

    RoVaAudioApplication processor;
    ComboBoxWithClickCallback presetSelector;
    juce::ComboBox routingSelector;
    PresetCommands commands{processor, *this, presetSelector, routingSelector};
};

} // namespace

TEST(SavedIntoDefault, ThePresetsAreThereAtTheNextStartAndTheSessionComesBackSaved)
{
    ScriptedDialogs dialogs;
    juce::MemoryBlock session;
    {
        CommandsOnProcessor first(dialogs);
        ASSERT_EQ(nameOf(first.processor.findCurrentBank()->name), "Default");

        // A bank of the user's own, then the sound saved into "Default".
        dialogs.ok("Mine");
        first.commands.choose(PresetMenu::newBank);
        first.processor.getParameters()[7]->setValueNotifyingHost(0.8f);
        const int defaultBank = first.processor.getProgramBankAggregator().indexOfBank(Vantor::String("Default"));
        ASSERT_GE(defaultBank, 0);
        dialogs.ok("Warm Lead");
        first.commands.choose(PresetMenu::saveIntoBank + defaultBank);
        ASSERT_EQ(dialogs.seen.size(), 2u) << dialogs.transcript();
        ASSERT_EQ(nameOf(first.processor.findCurrentProgram()->name), "Warm Lead");
        first.processor.getStateInformation(session);
    }

    // The next start on the same Banks folder.
    RoVaAudioApplication next;
    const Vantor::ProgramBank* bank = next.findCurrentBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(nameOf(bank->name), "Default");
    EXPECT_EQ(programNames(*bank), "Default|Warm Lead");
    EXPECT_GE(next.getProgramBankAggregator().indexOfBank(Vantor::String("Mine")), 0);

    // The session left on "Warm Lead" comes back to the stored preset, which
    // is no unsaved newcomer: "Next" asks nothing before leaving it.
    next.setStateInformation(session.getData(), static_cast<int>(session.getSize()));
    const Vantor::Program* program = next.findCurrentProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(nameOf(program->name), "Warm Lead");
    EXPECT_FALSE(program->unsaved);
    EXPECT_EQ(programNames(*next.findCurrentBank()), "Default|Warm Lead");
    EXPECT_NEAR(next.getParameters()[7]->getValue(), 0.8f, 1e-6f);
}

namespace
{

std::string banksFolderPath()
{
    return nameOf(PluginProperties::getInstance().getBanksFolder().getPath());
}

// The Banks folder of the test process, emptied.
void emptyBanksFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(banksFolderPath(), ignored);
    ASSERT_TRUE(std::filesystem::create_directories(banksFolderPath()));
}

// The product's editor on a new processor, as a host opens it, its windows
// answered by the script.
struct ProductEditor
{
    explicit ProductEditor(ScriptedDialogs& dialogs)
        : editor(dynamic_cast<RoVaAudioApplicationEditor*>(processor.createEditorIfNeeded()))
    {
        editor->presetCommands.setDialogs(dialogs);
    }
    ~ProductEditor()
    {
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    // The user picks "New Preset" in the preset menu.
    void newPreset() { editor->presetSelector.setSelectedId(PresetMenu::newPreset, juce::sendNotificationSync); }

    RoVaAudioApplication processor;
    std::unique_ptr<RoVaAudioApplicationEditor> editor;
};

// Presets, each with its own value of one parameter: the user's five, and
// one the processor never showed.
struct Preset
{
    const char* name;
    double value;
};
using Presets = std::vector<Preset>;
const Presets userPresets = {{"Bluesy", 0.11}, {"Chimey", 0.22}, {"Dirty", 0.33}, {"Fat Lead", 0.44}, {"Rhythm", 0.55}};
const Presets otherPreset = {{"Other", 0.66}};
constexpr int valueParameter = 7;

std::string parameterName()
{
    return nameOf(RoVaAudioApplication::createStartProgram().parameters[valueParameter]->name);
}

// The bank document of the presets, as the product writes it.
Vantor::Variant userBankDocument(const Presets& presets = userPresets)
{
    const Vantor::Program start = RoVaAudioApplication::createStartProgram();
    Vantor::ProgramBank bank("Default", start, PluginProperties::getInstance());
    bank.programs.clear();
    for (const Preset& preset : presets)
    {
        Vantor::Program program(preset.name, start);
        program.setParameterValue(valueParameter, static_cast<float>(preset.value));
        program.storeAsDefaults();
        bank.addProgram(program, false);
    }
    bank.currentIndex = 0;
    Vantor::Variant json = Vantor::Variant::createObject();
    bank.toJSON(json);
    return json;
}

std::string textOf(const Vantor::Variant& json)
{
    return nameOf(Vantor::JSON::toString(json));
}

// The ways a "Default.bank" of the user's presets reaches the program.
struct BankFileCase
{
    const char* file;
    std::string bytes;
    // Read in full: nothing is kept aside and nothing said.
    bool readsInFull;
    // Of the presets the file holds, those it still holds after the save.
    int inBankAfterSave;
    Presets presets = userPresets;
};

std::vector<BankFileCase> bankFileCases()
{
    const std::string intact = textOf(userBankDocument());

    Vantor::Variant otherApplication = userBankDocument();
    Vantor::Variant application = Vantor::Variant::createObject();
    application.setMember("Name", "Other Amp");
    application.setMember("Vendor", "Someone Else");
    application.setMember("Version", "2.0.0");
    otherApplication.setMember("Application", application);

    Vantor::Variant array = Vantor::Variant::createArray();
    array.append(Vantor::Variant(std::int32_t(1)));
    Vantor::Variant metadataArray = userBankDocument();
    metadataArray.setMember("Metadata", array);
    // As many programs as the bank in memory holds (the processor did not
    // load this file and made a "Default" of one program of its own): no
    // count of programs tells that "Other" was not read.
    Vantor::Variant otherWithMetadataArray = userBankDocument(otherPreset);
    otherWithMetadataArray.setMember("Metadata", array);

    // The programs by number, as a hand edit might leave them.
    Vantor::Variant programsObject = userBankDocument();
    Vantor::Variant numbered = Vantor::Variant::createObject();
    const Vantor::Variant& programs = programsObject.getMember("Programs");
    for (int i = 0; i < programs.getSize(); ++i)
        numbered.setMember(std::to_string(i + 1).c_str(), programs.getElement(i));
    programsObject.setMember("Programs", numbered);

    // The third program's parameters as an object of names and values.
    Vantor::Variant unusableParameters = userBankDocument();
    Vantor::Variant third = unusableParameters.getMember("Programs").getElement(2);
    Vantor::Variant byName = Vantor::Variant::createObject();
    const Vantor::Variant& list = third.getMember("Parameters");
    for (int i = 0; i < list.getSize(); ++i)
    {
        const Vantor::NamedVariant& entry = (*list.getElement(i).getObject())[0];
        byName.setMember(entry.name, entry.value);
    }
    third.setMember("Parameters", byName);
    Vantor::Variant withThird = unusableParameters.getMember("Programs");
    (*withThird.getArray())[2] = third;
    unusableParameters.setMember("Programs", withThird);

    // Pretty-printed by another program, with Windows line ends.
    juce::var parsed;
    EXPECT_TRUE(juce::JSON::parse(juce::String(intact), parsed).wasOk());
    const std::string pretty =
        juce::JSON::toString(parsed, false).replace("\r\n", "\n").replace("\n", "\r\n").toStdString();
    EXPECT_NE(pretty.find("\r\n  "), std::string::npos);

    return {{"intact", intact, true, 5},
            {"cut short by 100 bytes", intact.substr(0, intact.size() - 100), false, 0},
            {"starting with a UTF-8 byte-order mark", "\xEF\xBB\xBF" + intact, true, 5},
            {"another application's name", textOf(otherApplication), false, 0},
            {"\"Metadata\" an array", textOf(metadataArray), false, 0},
            {"\"Metadata\" an array and one program \"Other\"", textOf(otherWithMetadataArray), false, 0, otherPreset},
            {"\"Programs\" not an array", textOf(programsObject), false, 0},
            {"one program with unusable \"Parameters\"", textOf(unusableParameters), false, 4},
            {"pretty-printed with CRLF", pretty, true, 5}};
}

// How many of the presets the bank file holds, each under its name with its
// value, as JUCE's JSON reader sees the file.
int presetsHeld(const std::string& bankFile, const Presets& presets)
{
    juce::var root;
    const std::string bytes = QuarnetTest::TemporaryFolder::readFile(bankFile);
    if (!juce::JSON::parse(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())), root).wasOk())
        return 0;
    const juce::Identifier valueName(parameterName());
    int held = 0;
    for (const Preset& preset : presets)
    {
        bool found = false;
        if (const juce::Array<juce::var>* programs = root["Programs"].getArray())
            for (const juce::var& program : *programs)
                if (const juce::Array<juce::var>* values = program["Parameters"].getArray())
                    for (const juce::var& value : *values)
                        found = found || (program["Name"].toString() == preset.name && value.hasProperty(valueName) &&
                                          std::abs(static_cast<double>(value[valueName]) - preset.value) < 1e-6);
        held += found ? 1 : 0;
    }
    return held;
}

const char* const keptName = "Default.bank.damaged";

// "title: message" of each window that was no name prompt.
std::vector<std::string> messagesShown(const ScriptedDialogs& dialogs)
{
    std::vector<std::string> shown;
    for (const PresetDialog& dialog : dialogs.seen)
        if (!dialog.hasTextField)
            shown.push_back((dialog.title + ": " + dialog.message).toStdString());
    return shown;
}

} // namespace

TEST(SavedIntoDefault, ABankFileNotReadInFullLosesNoPresetToTheNextSaveAndTheUserIsToldOnce)
{
    const std::string folder = banksFolderPath();
    for (const BankFileCase& bankFile : bankFileCases())
    {
        SCOPED_TRACE(bankFile.file);
        emptyBanksFolder();
        ASSERT_TRUE(QuarnetTest::TemporaryFolder::writeFile(folder + "/Default.bank", bankFile.bytes));
        const std::string filesAfter = bankFile.readsInFull ? "Default.bank" : std::string("Default.bank|") + keptName;
        int inBank = 0;
        {
            // The program starts on the folder, and one preset is saved into
            // "Default" from the menu.
            ScriptedDialogs dialogs;
            ProductEditor started(dialogs);
            ASSERT_EQ(nameOf(started.processor.findCurrentBank()->name), "Default");
            dialogs.ok("Saved Now");
            if (!bankFile.readsInFull)
                dialogs.ok();
            started.newPreset();
            EXPECT_EQ(nameOf(started.processor.findCurrentProgram()->name), "Saved Now");

            const int held = static_cast<int>(bankFile.presets.size());
            inBank = presetsHeld(folder + "/Default.bank", bankFile.presets);
            const bool keptWhole = QuarnetTest::TemporaryFolder::readFile(folder + "/" + keptName) == bankFile.bytes;
            const int onlyInKept = keptWhole ? held - inBank : 0;
            ::testing::Test::RecordProperty(bankFile.file, std::to_string(inBank) + " in the bank + " +
                                                               std::to_string(onlyInKept) + " in the kept bytes");
            EXPECT_EQ(inBank + onlyInKept, held) << inBank << " in the bank, " << onlyInKept << " only in kept bytes";
            EXPECT_EQ(inBank, bankFile.inBankAfterSave);
            EXPECT_EQ(filesIn(folder), filesAfter);
            EXPECT_EQ(messagesShown(dialogs),
                      bankFile.readsInFull
                          ? std::vector<std::string>{}
                          : std::vector<std::string>{
                                "Warning: " + keptAsideWarning("Default.bank", folder + "/" + keptName).toStdString()});
        }

        // The next start: the bytes kept aside are no bank, and a second save
        // neither keeps anything aside nor says anything.
        ScriptedDialogs dialogs;
        ProductEditor next(dialogs);
        EXPECT_EQ(next.processor.getProgramBankAggregator().banks.getSize(), 1);
        dialogs.ok("Saved Later");
        next.newPreset();
        EXPECT_EQ(messagesShown(dialogs), std::vector<std::string>{});
        EXPECT_EQ(presetsHeld(folder + "/Default.bank", bankFile.presets), inBank);
        EXPECT_EQ(filesIn(folder), filesAfter);
        if (!bankFile.readsInFull)
        {
            EXPECT_TRUE(QuarnetTest::TemporaryFolder::readFile(folder + "/" + keptName) == bankFile.bytes)
                << "the kept bytes changed";
        }
    }
    emptyBanksFolder();
}
