/*
 * Exercises ProgrammableComponent, which keeps two Programs, currentProgram and defaultProgram,
 * with the same parameters and metadata. Definitions, flags and ranges go to both programs.
 * setParameter and setMetadata change only the current program, after a lock check and a
 * validation hook, and then call the component's own change hook and each registered listener.
 * ProbeComponent records every hook call as a string and vetoes chosen values, and Listener
 * records notifications, so each test can check both the stored state and the exact order of
 * calls. Loading a program, reloading the defaults and storing the current values as defaults are
 * checked for the hooks they fire and for how they treat a read-only program.
 */
#include "framework/ProgrammableComponent.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vantor::OperationResult;
using Vantor::ParameterRange;
using Vantor::ParametricComponent;
using Vantor::Program;
using Vantor::ProgrammableComponent;
using Vantor::String;
using Vantor::Variant;

namespace
{

using framework_test::range;
using framework_test::text;

// Records every hook call; refuses parameter 2 values above 0.9 and the
// metadata value "Forbidden".
class ProbeComponent : public ProgrammableComponent
{
public:
    // Model name "Probe" and 3 parameters; the setup test shows both programs then hold generic
    // "Parameter i" entries at value 0.5.
    ProbeComponent() : ProgrammableComponent("Probe", 3) {}

    // One entry per hook call, in call order; values keeps the value passed to each
    // parameterChanged so load tests can check values in index order.
    std::vector<std::string> calls;
    std::vector<float> values;

protected:
    // A failure here is returned unchanged by setParameter and by setParameterDefault. The
    // comparison is strict: 0.9 itself is accepted, while 0.95 is refused.
    OperationResult validateParameter(int index, float value) override
    {
        if (index == 2 && value > 0.9f)
            return OperationResult::failure("Too hot");
        return OperationResult::ok();
    }
    // The name is ignored and only the string "Forbidden" is refused, so integer values always
    // pass.
    OperationResult validateMetadata(const String&, const Variant& value) override
    {
        if (value.isString() && value.getString() == String("Forbidden"))
            return OperationResult::failure("No");
        return OperationResult::ok();
    }
    void parameterChanged(int index, float value) override
    {
        calls.push_back("changed " + std::to_string(index));
        values.push_back(value);
    }
    void parameterDefaultChanged(int index, float) override { calls.push_back("default " + std::to_string(index)); }
    void parameterRangeChanged(int index, const ParameterRange&) override
    {
        calls.push_back("range " + std::to_string(index));
    }
    void defaultsStored() override { calls.push_back("stored"); }
    void metadataChanged(const String& name, const Variant&) override { calls.push_back("metadata " + text(name)); }
};

// The "p" and "m" prefixes keep listener entries apart from the component's own hook strings; the
// component argument is not used.
class Listener : public ProgrammableComponent::ParameterChangeListener
{
public:
    void parameterChanged(ProgrammableComponent&, int index, float) override
    {
        calls.push_back("p" + std::to_string(index));
    }
    void metadataChanged(ProgrammableComponent&, const String& name, const Variant&) override
    {
        calls.push_back("m" + text(name));
    }
    std::vector<std::string> calls;
};

TEST(ProgrammableComponentSetup, BothProgramsStartWithGenericParameters)
{
    ProbeComponent component;
    for (const Program* program : {&component.currentProgram, &component.defaultProgram})
    {
        EXPECT_EQ(text(program->model), "Probe");
        EXPECT_EQ(text(program->name), "Default");
        ASSERT_EQ(program->getNumParameters(), 3);
        EXPECT_EQ(text(program->parameters[2]->name), "Parameter 2");
    }
    for (int i = 0; i < 3; ++i)
    {
        // Both reads give 0.5, so the generic range maps normalized 0.5 to plain 0.5.
        EXPECT_EQ(component.getParameterValue(i), 0.5f);
        EXPECT_EQ(component.getParameterPlainValue(i), 0.5f);
    }
}

TEST(ProgrammableComponentSetup, DefinitionsApplyToBothPrograms)
{
    ProbeComponent component;
    component.defineParameter(0, "Bass", 0.25f, range(20.0f, 500.0f, 0));
    component.addMetadata("Routing", "Mono");
    component.setParameterFlags(0, 2);
    component.setMetadataFlags("Routing", 2);
    component.setParameterRange(1, range(-1.0f, 1.0f, 2));
    // Only setParameterRange fires a hook; defineParameter, addMetadata and both flag setters
    // change the programs silently.
    EXPECT_EQ(component.calls, std::vector<std::string>{"range 1"});
    for (const Program* program : {&component.currentProgram, &component.defaultProgram})
    {
        EXPECT_EQ(text(program->parameters[0]->name), "Bass");
        EXPECT_EQ(program->parameters[0]->flags, 2u);
        EXPECT_EQ(program->parameters[1]->range.curve, 2);
        EXPECT_EQ(program->findMetadata("Routing")->flags, 2u);
    }
    EXPECT_EQ(component.getParameterValue(0), 0.25f);
    EXPECT_EQ(component.getParameterDefault(0), 0.25f);
    EXPECT_EQ(component.getParameterRange(1).min, -1.0f);
    EXPECT_EQ(text(component.getParameter(0).name), "Bass");
}

// Linear range 20..500: plain 260 gives (260 - 20) / (500 - 20) = 0.5 normalized, and it reads
// back as 260.
TEST(ProgrammableComponentParameters, PlainValuesGoThroughTheDefaultProgramsRange)
{
    ProbeComponent component;
    component.defineParameter(0, "Bass", 0.25f, range(20.0f, 500.0f, 0));
    ASSERT_TRUE(component.setParameterPlainValue(0, 260.0f).success);
    EXPECT_EQ(component.getParameterValue(0), 0.5f);
    EXPECT_EQ(component.getParameterPlainValue(0), 260.0f);

    // Curve 1 makes the mapping non-linear: plain 0.1 is stored as normalized 0.5 and reads back
    // as 0.1 within 1e-7.
    component.defineParameter(1, "Curved", 0.5f, range(0.0f, 1.0f, 1));
    component.setParameterPlainValue(1, 0.1f);
    EXPECT_NEAR(component.getParameterValue(1), 0.5f, 1.0e-7f);
    EXPECT_NEAR(component.getParameterPlainValue(1), 0.1f, 1.0e-7f);
}

TEST(ProgrammableComponentParameters, AcceptedChangeStoresCallsTheHookAndTellsListeners)
{
    ProbeComponent component;
    Listener listener;
    component.addParameterChangeListener(&listener);
    // 1.7 lies outside 0..1 but is accepted and stored without clamping; the message of a success
    // is "OK".
    const OperationResult result = component.setParameter(1, 1.7f);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(text(result.message), "OK");
    EXPECT_EQ(component.getParameterValue(1), 1.7f); // stored as given
    EXPECT_TRUE(component.currentProgram.modified);
    // The change stays in the current program; the default program keeps its 0.5.
    EXPECT_EQ(component.defaultProgram.parameters[1]->value.load(), 0.5f);
    EXPECT_EQ(component.calls, std::vector<std::string>{"changed 1"});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"p1"});
}

TEST(ProgrammableComponentParameters, SameValueStillRunsTheHookButIsNoModification)
{
    ProbeComponent component;
    // 0.5 is already the value, yet parameterChanged still runs; only the modified flag is left
    // false.
    component.setParameter(0, 0.5f);
    EXPECT_EQ(component.calls, std::vector<std::string>{"changed 0"});
    EXPECT_FALSE(component.currentProgram.modified);
}

TEST(ProgrammableComponentParameters, RefusalsChangeNothingAndCallNoHook)
{
    ProbeComponent component;
    Listener listener;
    component.addParameterChangeListener(&listener);
    component.setParameterFlags(0, ParametricComponent::Locked);

    // One case per refusal path: a locked parameter, a vetoed value, index 3 (equal to the
    // parameter count) and a negative index.
    const struct
    {
        int index;
        float value;
        const char* message;
    } cases[] = {{0, 0.1f, "Parameter locked"},
                 {2, 0.95f, "Too hot"},
                 {3, 0.1f, "Parameter index out of range"},
                 {-1, 0.1f, "Parameter index out of range"}};
    for (const auto& c : cases)
    {
        const OperationResult result = component.setParameter(c.index, c.value);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(text(result.message), c.message);
    }
    EXPECT_EQ(component.getParameterValue(0), 0.5f);
    EXPECT_EQ(component.getParameterValue(2), 0.5f);
    EXPECT_FALSE(component.currentProgram.modified);
    // No refused call reaches the component hook or the listener.
    EXPECT_TRUE(component.calls.empty());
    EXPECT_TRUE(listener.calls.empty());

    // A locked default can still be changed: no lock check there.
    EXPECT_TRUE(component.setParameterDefault(0, 0.3f).success);
    // The validation hook still applies to defaults, with its own message.
    EXPECT_EQ(text(component.setParameterDefault(2, 0.95f).message), "Too hot");
}

TEST(ProgrammableComponentParameters, DefaultChangeReachesBothProgramsButNotTheCurrentValue)
{
    ProbeComponent component;
    component.setParameter(1, 0.8f);
    component.calls.clear();
    // The new default goes to the defaultValue of both programs and also becomes the default
    // program's value; the current value 0.8 is kept and one "default 1" hook fires.
    ASSERT_TRUE(component.setParameterDefault(1, 0.2f).success);
    EXPECT_EQ(component.currentProgram.parameters[1]->defaultValue, 0.2f);
    EXPECT_EQ(component.defaultProgram.parameters[1]->defaultValue, 0.2f);
    EXPECT_EQ(component.defaultProgram.parameters[1]->value.load(), 0.2f);
    EXPECT_EQ(component.getParameterValue(1), 0.8f);
    EXPECT_EQ(component.calls, std::vector<std::string>{"default 1"});

    // A read-only current program keeps its default.
    component.currentProgram.readOnly = true;
    // The default program is still updated to 0.4 even though the current program is read-only.
    component.setParameterDefault(1, 0.4f);
    EXPECT_EQ(component.currentProgram.parameters[1]->defaultValue, 0.2f);
    EXPECT_EQ(component.defaultProgram.parameters[1]->defaultValue, 0.4f);
}

TEST(ProgrammableComponentMetadata, SetMetadataHonoursLocksAndVetoes)
{
    ProbeComponent component;
    Listener listener;
    component.addParameterChangeListener(&listener);
    component.addMetadata("Routing", "Mono");
    component.addMetadata("Locked", 1);
    component.setMetadataFlags("Locked", ParametricComponent::Locked);

    // Only the current program changes; the default program keeps "Mono", as the next check shows.
    EXPECT_TRUE(component.setMetadata("Routing", "Stereo").success);
    EXPECT_EQ(text(component.getMetadata("Routing").getString()), "Stereo");
    EXPECT_EQ(text(component.defaultProgram.findMetadata("Routing")->value.getString()), "Mono");
    EXPECT_TRUE(component.currentProgram.modified);

    // The lock is checked before the veto hook, and each refusal returns its own message while
    // leaving the value as it was.
    EXPECT_EQ(text(component.setMetadata("Locked", 2).message), "Metadata locked");
    EXPECT_EQ(text(component.setMetadata("Routing", "Forbidden").message), "No");
    EXPECT_EQ(component.getMetadata("Locked").getInt(), 1);
    EXPECT_EQ(text(component.getMetadata("Routing").getString()), "Stereo");
    // Of the three setMetadata calls only the accepted one reaches the hook and the listener, once
    // each.
    EXPECT_EQ(component.calls, std::vector<std::string>{"metadata Routing"});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"mRouting"});
    // An unknown name gives a null Variant and flags 0 rather than a failure.
    EXPECT_TRUE(component.getMetadata("Absent").isNull());
    EXPECT_EQ(component.getMetadataFlags("Absent"), 0u);
    // The map returned is the current program's own metadata map, not a copy.
    EXPECT_EQ(&component.getMetadataMap(), &component.currentProgram.metadata);
}

TEST(ProgrammableComponentPrograms, LoadProgramTakesNamedValuesThenAppliesEverything)
{
    ProbeComponent component;
    component.defineParameter(0, "Bass", 0.25f, range(0, 1, 0));
    component.defineParameter(1, "Mid", 0.25f, range(0, 1, 0));
    component.addMetadata("Routing", "Mono");
    // Values are matched by name, not index: preset index 0 "Mid" feeds component index 1, "Other"
    // matches nothing and "Bass" gets no value, so it keeps 0.25.
    Program preset(String(), 2);
    preset.defineParameter(0, "Mid", 0.75f, range(0, 1, 0));
    preset.defineParameter(1, "Other", 0.1f, range(0, 1, 0));
    preset.addMetadata("Routing", "Stereo");

    component.loadProgram(preset);
    EXPECT_EQ(component.getParameterValue(0), 0.25f);
    EXPECT_EQ(component.getParameterValue(1), 0.75f);
    EXPECT_EQ(text(component.getMetadata("Routing").getString()), "Stereo");
    // After taking values, the load calls parameterChanged for every parameter in index order,
    // then metadataChanged for each entry.
    EXPECT_EQ(component.calls, (std::vector<std::string>{"changed 0", "changed 1", "changed 2", "metadata Routing"}));
    // 0.25 is the kept Bass value, 0.75 comes from the preset's Mid, and 0.5 is parameter 2's
    // untouched generic value.
    EXPECT_EQ(component.values, (std::vector<float>{0.25f, 0.75f, 0.5f}));

    component.calls.clear();
    component.loadDefaultProgram();
    EXPECT_EQ(component.getParameterValue(1), 0.25f);
    EXPECT_EQ(text(component.getMetadata("Routing").getString()), "Mono");
    // Three parameter hooks plus one metadata hook give 4 calls when the default program is
    // reloaded.
    EXPECT_EQ(component.calls.size(), 4u);
}

TEST(ProgrammableComponentPrograms, StoreCurrentAsDefaultsUpdatesBothPrograms)
{
    ProbeComponent component;
    component.addMetadata("Routing", "Mono");
    component.setParameter(0, 0.9f);
    component.setMetadata("Routing", "Stereo");
    component.calls.clear();

    // A single "stored" hook fires with no per-parameter hooks; the modified flag is cleared, and
    // the current values and metadata are copied into the default program.
    component.storeCurrentAsDefaults();
    EXPECT_EQ(component.calls, std::vector<std::string>{"stored"});
    EXPECT_FALSE(component.currentProgram.modified);
    EXPECT_EQ(component.currentProgram.parameters[0]->defaultValue, 0.9f);
    EXPECT_EQ(component.defaultProgram.parameters[0]->defaultValue, 0.9f);
    EXPECT_EQ(component.defaultProgram.parameters[0]->value.load(), 0.9f);
    EXPECT_EQ(text(component.defaultProgram.findMetadata("Routing")->value.getString()), "Stereo");
    EXPECT_EQ(component.getParameterDefault(0), 0.9f);
}

TEST(ProgrammableComponentPrograms, StoreWithAReadOnlyCurrentProgramStillUpdatesTheDefaultProgram)
{
    ProbeComponent component;
    component.setParameter(1, 0.7f);
    component.currentProgram.readOnly = true;
    // With a read-only current program, its defaults and modified flag stay as they were, but the
    // default program still takes the current values.
    component.storeCurrentAsDefaults();
    EXPECT_EQ(component.currentProgram.parameters[1]->defaultValue, 0.5f);
    EXPECT_TRUE(component.currentProgram.modified);
    EXPECT_EQ(component.defaultProgram.parameters[1]->defaultValue, 0.7f);
    EXPECT_EQ(component.defaultProgram.parameters[1]->value.load(), 0.7f);
}

TEST(ProgrammableComponentPrograms, ListenersCanBeRemoved)
{
    ProbeComponent component;
    Listener first, second;
    component.addParameterChangeListener(&first);
    component.addParameterChangeListener(&second);
    // Registering first a second time adds no second entry: after the first change first has 1
    // call, and after one removal it gets no more.
    component.addParameterChangeListener(&first);
    component.setParameter(0, 0.1f);
    component.removeParameterChangeListener(&first);
    component.setParameter(0, 0.2f);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 2u);
}

} // namespace
