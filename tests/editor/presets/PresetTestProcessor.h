#pragma once
// The test product's processor on a banks folder of its own, bank documents
// written the way the product writes them, and an editor stand-in that owns
// the selectors and the commands as the editor does. Free of GoogleTest: the
// helper program that tests run as separate processes uses it too.

#include "core/JSON.h"
#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/presets/PresetCommands.h"
#include "editor/presets/PresetDialogs.h"
#include "framework/FakeHostApplication.h"
#include "framework/juce_ext/AudioApplication.h"

#include <string>
#include <vector>

namespace PresetTest
{

inline std::string text(const Vantor::String& s)
{
    return s.isNull() ? std::string("<null>") : std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

struct DescriptorHolder
{
    explicit DescriptorHolder(const std::string& banksFolder) : descriptor(framework_test::testDescriptor())
    {
        descriptor.setBanksFolder(Vantor::File(banksFolder.c_str()));
    }
    Vantor::AudioApplicationDescriptor descriptor;
};

// The test product (Gain, Drive, Tone; metadata "Routing") on its own banks
// folder, built as the product builds its processor; it refuses "Routing"
// changes while the session metadata "RoutingLocked" is set, as the product
// does.
class Processor : private DescriptorHolder, public Vantor::juce_ext::AudioApplication
{
public:
    explicit Processor(const std::string& banksFolder)
        : DescriptorHolder(banksFolder), Vantor::juce_ext::AudioApplication(DescriptorHolder::descriptor)
    {
        const Vantor::Program defaultProgram = framework_test::makeDefaultProgram();
        exposeParameters(defaultProgram);
        loadBanks(getDescriptor().getBanksFolder(), ".bank", "Factory", defaultProgram);
        addSessionMetadata("RoutingLocked", Vantor::Variant());
        validateProgramBanks();
        applyCurrentProgram();
    }

    const Vantor::AudioApplicationDescriptor& getDescriptor() const override { return DescriptorHolder::descriptor; }

    Vantor::OperationResult onValidateProgramMetadata(const Vantor::String& name, const Vantor::Variant&) override
    {
        if (name == Vantor::String("Routing") && !getSessionMetadata("RoutingLocked").isNull())
            return Vantor::OperationResult::failure("Routing locked");
        return Vantor::OperationResult::ok();
    }

    void processAudioBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    Vantor::ProgramBank& bank(int index) { return getProgramBankAggregator().banks[index]; }
    Vantor::ProgramBank& currentBank() { return *findCurrentBank(); }
    Vantor::Program& currentProgram() { return *findCurrentProgram(); }
    int currentBankIndex() { return getProgramBankAggregator().currentIndex; }
    float hostValue(int index) { return getParameters()[index]->getValue(); }

    // The names of the bank's programs, "|" between them.
    std::string programNames(int bankIndex)
    {
        std::string names;
        const Vantor::ProgramBank& b = bank(bankIndex);
        for (int i = 0; i < b.programs.getSize(); ++i)
            names += (i > 0 ? "|" : "") + text(b.programs[i]->name);
        return names;
    }

    std::string bankNames()
    {
        std::string names;
        for (int i = 0; i < getProgramBankAggregator().banks.getSize(); ++i)
            names += (i > 0 ? "|" : "") + text(bank(i).name);
        return names;
    }
};

struct ProgramEntry
{
    std::string name;
    float gain;
};

// A bank document of the test product, written the way the product writes
// it.
inline std::string bankDocument(const std::string& name, const std::vector<ProgramEntry>& programs,
                                int defaultProgram = 0)
{
    Vantor::ProgramBank bank(name.c_str(), framework_test::makeDefaultProgram(), framework_test::testDescriptor());
    bank.programs.clear();
    for (const ProgramEntry& entry : programs)
    {
        Vantor::Program program(entry.name.c_str(), framework_test::makeDefaultProgram());
        program.setParameterValue(0, entry.gain);
        program.storeAsDefaults();
        bank.addProgram(program, false);
    }
    bank.currentIndex = defaultProgram;
    Vantor::Variant json = Vantor::Variant::createObject();
    bank.toJSON(json);
    return text(Vantor::JSON::toString(json));
}

// The editor's part in the preset commands: the two selectors, the commands,
// and its combo-box listener handing on to them.
class Editor : public juce::Component, private juce::ComboBox::Listener
{
public:
    Editor(Processor& processor, PresetDialogs& dialogs) : commands(processor, *this, presetSelector, routingSelector)
    {
        commands.setDialogs(dialogs);
        presetSelector.addListener(this);
        routingSelector.addListener(this);
        presetSelector.clickCallback = [this] { commands.rebuildPresetMenu(); };
        routingSelector.addItem("Mono", 1);
        routingSelector.addItem("Mono/Stereo", 2);
        routingSelector.addItem("Stereo", 3);
        commands.rebuildPresetMenu();
    }

    ~Editor() override
    {
        presetSelector.removeListener(this);
        routingSelector.removeListener(this);
    }

    // The user picks an entry of the preset menu.
    void choose(int id) { presetSelector.setSelectedId(id, juce::sendNotificationSync); }
    void chooseRouting(int id) { routingSelector.setSelectedId(id, juce::sendNotificationSync); }

    ComboBoxWithClickCallback presetSelector;
    ComboBoxWithClickCallback routingSelector;
    PresetCommands commands;

private:
    void comboBoxChanged(juce::ComboBox* box) override { commands.comboBoxChanged(box); }
};

} // namespace PresetTest
