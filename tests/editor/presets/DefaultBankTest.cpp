// Presets saved into the bank "Default" of the product's processor, when no
// factory bank is installed: the next processor on the same Banks folder (the
// next start of the program, the next instance in a host) shows them, and
// the session the user left comes back as what is stored.

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/presets/PresetNames.h"
#include "editor/presets/PresetTestSupport.h"

#include <memory>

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
        first.commands.createBank();
        first.processor.getParameters()[7]->setValueNotifyingHost(0.8f);
        const int defaultBank = first.processor.getProgramBankAggregator().indexOfBank(Vantor::String("Default"));
        ASSERT_GE(defaultBank, 0);
        dialogs.ok("Warm Lead");
        first.commands.savePresetToBank(defaultBank);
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
