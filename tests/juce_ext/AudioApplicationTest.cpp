/*
 * Builds a TestApplication on a temporary folder that holds one bank and drives it as a host
 * would: program and parameter queries, host value changes and gestures with undo, block
 * processing, the saved state block, the play head, and MIDI bindings and their learning. The
 * fixture writes the bank file before constructing the application, so the application finds the
 * bank and applies its first program while it is being built. stateOf and text turn state blocks
 * and Strings into std::string values that gtest can compare and print. Several tests read the
 * application's own test fields (gain, parameterChanges, secondChannelAtStart) to see what reached
 * the processor.
 */
#include "framework/juce_ext/AudioApplication.h"

#include "core/JSON.h"
#include "core/TemporaryFolder.h"
#include "juce_ext/TestApplication.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using juce_ext_test::TestApplication;

namespace
{

// The state block as text, with "|NUL" appended when its last byte is zero, so comparing two
// results also compares their terminators.
std::string stateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toString().toStdString() + (block.getSize() > 0 && block[block.getSize() - 1] == 0 ? "|NUL" : "");
}

// A null String becomes "<null>" rather than a std::string built from its bytes, so a failed check
// still prints something readable.
std::string text(const Vantor::String& s)
{
    return s.isNull() ? std::string("<null>") : std::string(s.getBytes());
}

// A processor on a folder holding the bank Factory {Clean 0.3, Lead 0.9}.
class JuceApplication : public ::testing::Test
{
protected:
    JuceApplication()
    {
        Vantor::ProgramBank bank("Factory", framework_test::makeDefaultProgram(), framework_test::testDescriptor());
        // The programs the bank starts with are removed, so Factory holds exactly Clean at index 0
        // and Lead at index 1.
        bank.programs.clear();
        for (const auto& preset : {std::make_pair("Clean", 0.3f), std::make_pair("Lead", 0.9f)})
        {
            Vantor::Program program(preset.first, framework_test::makeDefaultProgram());
            program.setParameterValue(0, preset.second);
            bank.addProgram(program, false);
        }
        // Clean becomes current, which is why the first parameter starts at 0.3 in the tests
        // below.
        bank.currentIndex = 0;
        Vantor::Variant json = Vantor::Variant::createObject();
        bank.toJSON(json);
        QuarnetTest::TemporaryFolder::writeFile(folder / "Factory.bank", text(Vantor::JSON::toString(json)));
        // The bank file is already on disk when the application is built on the folder, so the
        // application finds it while it is being constructed.
        app = std::make_unique<TestApplication>(Vantor::File(folder.path().c_str()));
    }

    juce::AudioProcessorParameter& parameter(int index) { return *app->getParameters()[index]; }

    QuarnetTest::TemporaryFolder folder;
    std::unique_ptr<TestApplication> app;
};

} // namespace

// The host sees one program named Default whatever the banks hold: selecting program 3 or renaming
// program 0 leaves the state text and the name unchanged.
TEST_F(JuceApplication, HostSeesOneDefaultProgramAndOneFloatParameterPerProgramParameter)
{
    EXPECT_EQ(app->getName(), "Test");
    EXPECT_EQ(app->getNumPrograms(), 1);
    EXPECT_EQ(app->getCurrentProgram(), 0);
    EXPECT_EQ(app->getProgramName(0), "Default");
    const std::string before = stateOf(*app);
    app->setCurrentProgram(3);
    app->changeProgramName(0, "Other");
    EXPECT_EQ(stateOf(*app), before);
    EXPECT_EQ(app->getProgramName(0), "Default");
    EXPECT_FALSE(app->acceptsMidi());
    EXPECT_FALSE(app->producesMidi());
    EXPECT_EQ(app->getTailLengthSeconds(), 0.0);

    // One host parameter for each of the three parameters of the default program.
    ASSERT_EQ(app->getParameters().size(), 3);
    const char* names[] = {"Gain", "Drive", "Tone"};
    // Exposed before the banks were loaded: the default program's defaults.
    const float defaults[] = {0.5f, 0.2f, 0.8f};
    for (int i = 0; i < 3; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(app->getParameters()[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), names[i]);
        EXPECT_EQ(p->getName(100), names[i]);
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_FLOAT_EQ(app->getParameters()[i]->getDefaultValue(), defaults[i]);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().interval, 0.01f);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().start, 0.0f);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().end, 1.0f);
        // Continuous to the host, as JUCE's float parameter of that step is.
        EXPECT_EQ(p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_FALSE(p->isDiscrete());
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
    // The current program (Clean) was applied to them.
    EXPECT_FLOAT_EQ(parameter(0).getValue(), 0.3f);
}

TEST_F(JuceApplication, ParametersExposedWhileABankIsCurrentTakeItsValuesAsDefaults)
{
    // Exposing again appends three more parameters, 3 to 6, whose defaults come from the current
    // program: index 3 (Gain) takes Clean's 0.3, and index 5 (Tone) keeps 0.8, which Clean did not
    // change.
    app->exposeParameters(framework_test::makeDefaultProgram());
    ASSERT_EQ(app->getParameters().size(), 6);
    EXPECT_FLOAT_EQ(app->getParameters()[3]->getDefaultValue(), 0.3f);
    EXPECT_FLOAT_EQ(app->getParameters()[5]->getDefaultValue(), 0.8f);
}

TEST_F(JuceApplication, HostChangesReachTheProgramAndTheHook)
{
    // parameterChanges counts the calls to the application's change hook, so a difference of one
    // means one value reached it.
    const int changes = app->parameterChanges.load();
    parameter(0).setValueNotifyingHost(0.62f);
    EXPECT_EQ(app->parameterChanges.load(), changes + 1);
    EXPECT_FLOAT_EQ(app->gain.load(), 0.62f);
    Vantor::Program& current = *app->getProgramBankAggregator().banks[0].programs[0];
    EXPECT_FLOAT_EQ(current.parameters[0]->value.load(), 0.62f);
    // A host change marks the current program as modified.
    EXPECT_TRUE(current.isModified());

    // A host value outside 0..1 or not finite never reaches the program,
    // set quietly (as the wrappers set a host's value on the audio thread)
    // or not.
    parameter(0).setValue(3.0f);
    // 3.0 is held at the top of the range, 1.0, and the NaN that follows leaves 1.0 in place.
    EXPECT_FLOAT_EQ(app->gain.load(), 1.0f);
    parameter(0).setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(app->gain.load(), 1.0f);
    // There is no parameter at index 9, so this value changes nothing.
    app->receiveParameterValue(9, 0.5f);
    // The quiet sets moved gain to 1.0, but the program still holds 0.62 until
    // foldParameterChanges brings the held value into it.
    EXPECT_FLOAT_EQ(app->findCurrentProgram()->parameters[0]->value.load(), 0.62f);
    app->foldParameterChanges();
    EXPECT_FLOAT_EQ(app->findCurrentProgram()->parameters[0]->value.load(), 1.0f);
}

TEST_F(JuceApplication, HostParametersHoldExactlyWhatTheProcessorHolds)
{
    // Values off the 0.01 step pass unchanged, both ways.
    const float offStep[] = {0.833f, 0.0049f, 0.1234567f, 0.995f, 1.0f, 0.0f};
    // Each value must read back exactly, both from the host parameter and in gain, with no
    // snapping to the 0.01 step.
    for (float v : offStep)
    {
        SCOPED_TRACE(v);
        parameter(0).setValueNotifyingHost(v);
        EXPECT_EQ(parameter(0).getValue(), v);
        EXPECT_EQ(app->gain.load(), v);
    }
    // Where it shows values, the host still sees the step.
    parameter(0).setValueNotifyingHost(0.833f);
    // 0.833 is shown as "0.83", rounded to the step.
    EXPECT_EQ(parameter(0).getCurrentValueAsText(), "0.83");

    // What the processor ignores the parameter ignores too, and reads back
    // what the processor holds; values past the range are held at its ends.
    const int changes = app->parameterChanges.load();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        // NaN and both infinities are dropped: the value stays at 0.833, and the unchanged hook
        // count checked after the loop shows none of them reached the processor.
        parameter(0).setValueNotifyingHost(bad);
        EXPECT_EQ(parameter(0).getValue(), 0.833f);
        EXPECT_EQ(app->gain.load(), 0.833f);
    }
    EXPECT_EQ(app->parameterChanges.load(), changes);
    // 1.5 is held at 1.0 and -0.5 at 0.0, both in the host parameter and in gain.
    parameter(0).setValueNotifyingHost(1.5f);
    EXPECT_EQ(parameter(0).getValue(), 1.0f);
    EXPECT_EQ(app->gain.load(), 1.0f);
    parameter(0).setValueNotifyingHost(-0.5f);
    EXPECT_EQ(parameter(0).getValue(), 0.0f);
    EXPECT_EQ(app->gain.load(), 0.0f);

    // A gesture around an ignored value records the held one, never a NaN.
    parameter(1).beginChangeGesture();
    parameter(1).setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    parameter(1).endChangeGesture();
    ASSERT_EQ(app->undoRedoHandler.getNumActions(), 1);
    // The recorded new value equals what the parameter now holds, which the next line confirms is
    // finite.
    EXPECT_EQ(app->undoRedoHandler.getAction(0).newValue.getDouble(), double(parameter(1).getValue()));
    EXPECT_TRUE(std::isfinite(app->undoRedoHandler.getAction(0).newValue.getDouble()));
}

TEST_F(JuceApplication, GesturesRecordUndoThatGoesBackThroughTheHostParameter)
{
    // One gesture from begin to end makes one undo action, from Drive's default 0.2 to 0.5.
    parameter(1).beginChangeGesture();
    parameter(1).setValueNotifyingHost(0.5f);
    parameter(1).endChangeGesture();
    ASSERT_EQ(app->undoRedoHandler.getNumActions(), 1);
    EXPECT_NEAR(app->undoRedoHandler.getAction(0).oldValue.getDouble(), 0.2, 1e-6);
    EXPECT_NEAR(app->undoRedoHandler.getAction(0).newValue.getDouble(), 0.5, 1e-6);

    // Undo goes back through the host parameter, so both the host parameter and the program's
    // value return to 0.2; redo brings 0.5 back.
    EXPECT_TRUE(app->undoRedoHandler.undo());
    EXPECT_FLOAT_EQ(parameter(1).getValue(), 0.2f);
    EXPECT_FLOAT_EQ(app->getProgramBankAggregator().banks[0].programs[0]->parameters[1]->value.load(), 0.2f);
    EXPECT_TRUE(app->undoRedoHandler.redo());
    EXPECT_FLOAT_EQ(parameter(1).getValue(), 0.5f);

    // A gesture end without a begin records nothing.
    parameter(2).endChangeGesture();
    EXPECT_EQ(app->undoRedoHandler.getNumActions(), 1);
}

TEST_F(JuceApplication, SelectingAProgramSetsTheHostParametersWithoutNotifying)
{
    const int changes = app->parameterChanges.load();
    // Program 1 is Lead, whose first parameter is 0.9.
    app->selectProgram(1, false);
    EXPECT_FLOAT_EQ(parameter(0).getValue(), 0.9f);
    EXPECT_FLOAT_EQ(app->gain.load(), 0.9f);
    // Three hook calls from applying, none from host notifications.
    EXPECT_EQ(app->parameterChanges.load(), changes + 3);
}

TEST_F(JuceApplication, ProcessBlockClearsOutputsWithoutInputAndFlushesDenormals)
{
    // One input and two outputs: the second output channel has no input feeding it, so
    // processBlock clears it before processing.
    app->setPlayConfigDetails(1, 2, 48000.0, 64);
    app->prepareToPlay(48000.0, 64);
    EXPECT_EQ(app->preparedRate, 48000.0f);
    EXPECT_EQ(app->preparedBlockSize, 64);

    juce::AudioBuffer<float> buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(c, i, 1.0f);
    juce::MidiBuffer midi;
    // The setting is recorded here to check that processBlock disables denormals only while it
    // runs and restores the setting afterwards.
    const bool denormalsBefore = juce::FloatVectorOperations::areDenormalsDisabled();
    app->processBlock(buffer, midi);
    EXPECT_TRUE(app->denormalsWereDisabled);
    EXPECT_EQ(juce::FloatVectorOperations::areDenormalsDisabled(), denormalsBefore);
    // The second channel was filled with 1.0, yet the processor saw 0.0 in it, so it was cleared
    // before processing; channel 0 keeps its input scaled by Clean's gain, 1.0 × 0.3.
    EXPECT_EQ(app->secondChannelAtStart, 0.0f);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 10), 0.3f);
    EXPECT_EQ(buffer.getSample(1, 10), 0.0f);

    // A buffer flagged clear is left as it is.
    juce::AudioBuffer<float> cleared(2, 64);
    cleared.clear();
    app->processBlock(cleared, midi);
    EXPECT_EQ(app->secondChannelAtStart, 0.0f);
    app->releaseResources();
}

TEST_F(JuceApplication, StateBlockIsTheJsonTextAndOneNulAndRoundTrips)
{
    juce::MemoryBlock block;
    // The block already holds six bytes; the state is appended after them, so its size is 6 plus
    // the state text plus one NUL.
    block.append("prefix", 6);
    app->getStateInformation(block);
    const std::string expected = text(app->createStateText());
    ASSERT_EQ(block.getSize(), 6 + expected.size() + 1);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(block.getData()) + 6, expected.data(), expected.size()), 0);
    EXPECT_EQ(block[block.getSize() - 1], 0);

    juce::MemoryBlock saved;
    parameter(0).setValueNotifyingHost(0.71f);
    app->getStateInformation(saved);
    parameter(0).setValueNotifyingHost(0.1f);
    // Restoring the saved block brings gain back from 0.1 to 0.71, and writing the state again
    // gives identical bytes.
    app->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_FLOAT_EQ(app->gain.load(), 0.71f);
    juce::MemoryBlock again;
    app->getStateInformation(again);
    EXPECT_EQ(again, saved);

    // A refused block leaves the next state byte-identical.
    app->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()) - 1);
    juce::MemoryBlock after;
    app->getStateInformation(after);
    EXPECT_EQ(after, saved);
}

TEST_F(JuceApplication, WithoutAPlayHeadTheLastKnownPositionIsReturned)
{
    // With no play head, the returned position is the application's own member, still all zeros.
    ASSERT_EQ(app->getPlayHead(), nullptr);
    const auto& position = app->getPlayHeadPosition();
    EXPECT_EQ(&position, &app->playHeadPosition);
    EXPECT_EQ(position.bpm, 0.0);
    EXPECT_EQ(position.timeInSamples, 0);

    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (!known)
                return {};
            PositionInfo info;
            info.setBpm(133.0);
            info.setTimeInSamples(4800);
            info.setIsPlaying(true);
            return info;
        }
        bool known = true;
    } playHead;
    app->setPlayHead(&playHead);
    EXPECT_EQ(app->getPlayHeadPosition().bpm, 133.0);
    EXPECT_TRUE(app->getPlayHeadPosition().isPlaying);
    // Once the play head reports nothing, the last position it did report (4800 samples) is still
    // returned, and the same holds after the play head is removed.
    playHead.known = false;
    EXPECT_EQ(app->getPlayHeadPosition().timeInSamples, 4800);
    app->setPlayHead(nullptr);
    EXPECT_EQ(app->getPlayHeadPosition().bpm, 133.0);
}

TEST_F(JuceApplication, MidiMessagesDriveTheBoundParameters)
{
    // No bindings are set yet, so controller 7 leaves gain at Clean's 0.3.
    app->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 7, 127)); // no holder: nothing
    EXPECT_FLOAT_EQ(app->gain.load(), 0.3f);

    // The current program gets MIDI metadata: controller 7 drives Gain over 0.2..0.8, controller 8
    // drives Drive from 0.8 down to 0.2, controller 9 steps to the next preset, and program change
    // 5 drives Tone over 0..1.
    app->findCurrentProgram()->addMetadata(
        "MIDI",
        Vantor::JSON::parse(Vantor::String(
            "{ \"CC\": [ { \"7\": \"Gain\", \"Min\": 0.2, \"Max\": 0.8 }, { \"8\": \"Drive\", \"Min\": 0.8, \"Max\": "
            "0.2 }, "
            "{ \"9\": \"Preset - Next\", \"Min\": 0 } ], \"PC\": [ { \"5\": \"Tone\", \"Min\": 0, \"Max\": 1 } ] }")));
    app->setMidiBindings(new Vantor::MidiBindings(framework_test::makeDefaultProgram(), "MIDI"));
    app->selectProgram(0, true);

    struct Case
    {
        int controller;
        int value;
        int parameter;
        float expected;
    };
    // Worked case: controller 7 at value 64 gives 0.2 + 0.6 × 64/127 ≈ 0.502; controller 8 at 0
    // gives its Min, 0.8; controller 3 has no binding, so gain keeps the ≈ 0.502 from before.
    const Case cases[] = {{7, 0, 0, 0.2f}, {7, 127, 0, 0.8f}, {7, 64, 0, 0.2f + 0.6f * 64.0f / 127.0f},
                          {8, 0, 1, 0.8f}, {8, 127, 1, 0.2f}, {3, 127, 0, 0.2f + 0.6f * 64.0f / 127.0f}};
    for (const Case& c : cases)
    {
        // Any channel.
        app->handleMidiMessage(juce::MidiMessage::controllerEvent(1 + c.controller % 16, c.controller, c.value));
        EXPECT_NEAR(app->getCurrentParameterValue(c.parameter), c.expected, 1e-6f) << c.controller << " " << c.value;
    }

    // Program changes toggle between the two ends.
    app->handleMidiMessage(juce::MidiMessage::programChange(2, 5));
    // The first program change 5 sets Tone to its Max of 1.0 and the second to its Min of 0.0;
    // program change 6 has no binding and leaves it at 0.0.
    EXPECT_FLOAT_EQ(app->getCurrentParameterValue(2), 1.0f);
    app->handleMidiMessage(juce::MidiMessage::programChange(2, 5));
    EXPECT_FLOAT_EQ(app->getCurrentParameterValue(2), 0.0f);
    app->handleMidiMessage(juce::MidiMessage::programChange(2, 6));
    EXPECT_FLOAT_EQ(app->getCurrentParameterValue(2), 0.0f);

    // Preset steps run later, on the message thread.
    app->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 9, 100));
    // Just after the message, the current program is still Clean; the step to Lead happens only
    // once the message loop runs.
    EXPECT_EQ(text(app->findCurrentProgram()->name), "Clean");
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return text(app->findCurrentProgram()->name) == "Lead"; }))
        << text(app->findCurrentProgram()->name);

    // A step posted for a processor that is gone does nothing.
    app->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 9, 100));
    // The application is destroyed while its step is still queued, and delivering the queued
    // messages afterwards must not touch it.
    app.reset();
    EXPECT_TRUE(quarnet_test::deliverPostedMessages());
}

TEST_F(JuceApplication, PendingLearnTakesTheNextControllerOrProgramChange)
{
    // A null MIDI entry leaves the new bindings without any binding, so only learning can add one.
    app->findCurrentProgram()->addMetadata("MIDI", Vantor::Variant());
    auto* bindings = new Vantor::MidiBindings(framework_test::makeDefaultProgram(), "MIDI");
    app->setMidiBindings(bindings);
    const float gainBefore = app->getCurrentParameterValue(0);

    // Gain over 0.2..0.8, learnt from controller 20: the message that teaches
    // the binding drives nothing.
    app->midiLearnRequested({0, 0, 0.2f, 0.8f});
    // Value 127 would set gain to 0.8 if this message drove the parameter; it only teaches the
    // binding.
    app->handleMidiMessage(juce::MidiMessage::controllerEvent(3, 20, 127));
    EXPECT_FALSE(bindings->learning);
    EXPECT_FLOAT_EQ(app->getCurrentParameterValue(0), gainBefore);
    ASSERT_TRUE(bindings->hasControllerBinding(20));
    // The learnt binding is stored with the program.
    EXPECT_EQ(app->getProgramMetadata("MIDI").getMember("CC").getSize(), 1);

    app->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 20, 0));
    EXPECT_FLOAT_EQ(app->getCurrentParameterValue(0), 0.2f);
    app->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 20, 127));
    EXPECT_FLOAT_EQ(app->getCurrentParameterValue(0), 0.8f);

    // A program change teaches a program-change binding; a note teaches nothing.
    app->midiLearnRequested({0, 2, 0.0f, 1.0f});
    // A note does not end the pending learn, which stays active until the program change below.
    app->handleMidiMessage(juce::MidiMessage::noteOn(1, 60, 0.5f));
    EXPECT_TRUE(bindings->learning);
    app->handleMidiMessage(juce::MidiMessage::programChange(1, 9));
    EXPECT_FALSE(bindings->learning);
    EXPECT_TRUE(bindings->hasProgramChangeBinding(9));
    EXPECT_EQ(app->getProgramMetadata("MIDI").getMember("PC").getSize(), 1);
}
