/*
 * Exercises MidiBindings against a five-parameter component: reading preset bindings from a JSON
 * document, writing them back, looking bindings up, learning new ones and naming targets. A
 * fixture builds the holder over NamedParameters and reads its controller and program-change maps
 * directly. It turns each binding set into compact text, so one string comparison checks number,
 * target, message type and range together. Preset bindings come from fromJSON or from learning in
 * presetScope, while global bindings come only from learning in globalScope. Lookups ask the
 * preset map first, and fromJSON and clearPresetBindings leave global bindings in place.
 */
#include "framework/MidiBindings.h"

#include "core/JSON.h"
#include "framework/FrameworkTestText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using framework_test::parseJSON;
using framework_test::text;
using Vantor::MidiBinding;
using Vantor::MidiBindings;
using Vantor::ParametricComponent;
using Vantor::String;
using Vantor::Variant;

namespace
{

// Parameters 0..4 named Input, Drive, Bass, Gain, Output.
class NamedParameters : public ParametricComponent
{
public:
    // Every parameter starts at 0.5 over 0..1. The index of each name is the target number the
    // descriptions print, so Gain shows up as target 3.
    NamedParameters() : ParametricComponent(5, 0.5f)
    {
        const char* names[] = {"Input", "Drive", "Bass", "Gain", "Output"};
        for (int i = 0; i < 5; ++i)
            defineParameter(i, String(names[i]), 0.5f, framework_test::range(0.0f, 1.0f, 0));
    }
};

class MidiBindingsTest : public ::testing::Test
{
protected:
    // The holder is built over the parameter component, whose names it resolves when reading and
    // writing; the string ends up as metadataKey, as the TargetNames test shows.
    MidiBindingsTest() : bindings(names, String("MIDI Bindings")) {}

    // "number:target:min:max" for every binding of the set, in set order.
    static std::string describe(const MidiBindings::BindingSet& set)
    {
        std::string out;
        for (const MidiBinding& b : set)
        {
            if (!out.empty())
                out += " ";
            // Fields come out as number:target:messageType:min:max, with std::to_string giving
            // floats six decimals; the tests show messageType 0 for controller and 1 for
            // program-change bindings.
            out += std::to_string(b.number) + ":" + std::to_string(b.target) + ":" + std::to_string(b.messageType) +
                   ":" + std::to_string(b.min) + ":" + std::to_string(b.max);
        }
        return out;
    }

    std::string describeController(unsigned char number)
    {
        auto* entry = bindings.controllerBindings.findEntry(number);
        return entry == nullptr ? std::string("<none>") : describe(entry->value);
    }

    std::string describeProgramChange(unsigned char number)
    {
        auto* entry = bindings.programChangeBindings.findEntry(number);
        return entry == nullptr ? std::string("<none>") : describe(entry->value);
    }

    Vantor::OperationResult read(const std::string& json) { return bindings.fromJSON(parseJSON(json)); }

    std::string written() const
    {
        Variant object = Variant::createObject();
        bindings.toJSON(object);
        // toJSON fills a fresh object; with no preset bindings it adds nothing, so the text is the
        // empty object form with two spaces.
        return text(Vantor::JSON::toString(object));
    }

    // names is declared before bindings, so it is constructed first and is ready when the bindings
    // constructor receives it; swapping the two declarations would hand over an unconstructed
    // component.
    NamedParameters names;
    MidiBindings bindings;
};

class RecordingListener : public Vantor::MidiBindingChangeListener
{
public:
    // Records every holder the callback reports, so tests can count notifications and check which
    // holder sent them.
    void midiBindingsChanged(MidiBindings& holder) override { changed.push_back(&holder); }
    std::vector<MidiBindings*> changed;
};

} // namespace

// ---------------------------------------------------------------------------
// Reading the document

TEST_F(MidiBindingsTest, ReadsControllerBindingWithClampedRange)
{
    const auto result = read(R"({ "CC": [ { "7": "Gain", "Min": 0, "Max": 2 } ] })");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(text(result.message), "OK");
    // Gain resolves to target 3, messageType is 0 for CC, and the Max of 2 is clamped down to 1.
    EXPECT_EQ(describeController(7), "7:3:0:0.000000:1.000000");
    EXPECT_EQ(bindings.controllerBindings.count, 1);
    EXPECT_EQ(bindings.programChangeBindings.count, 0);
}

TEST_F(MidiBindingsTest, ElementsThatMakeNoBindingAreSkipped)
{
    struct Case
    {
        const char* element;
        const char* expected; // bindings on number 7, or <none>
    };
    // As the rows show, the number key must come first in the element and read as a value in
    // 0..127 (7.5 and a leading space still give 7; 7a, 200 and -1 give nothing). Min must be a
    // number, while a missing or non-numeric Max becomes 0 and a negative Min becomes 0. Target
    // names match exactly, and the two preset commands become targets 65536 and 65537.
    const Case cases[] = {
        {R"({ "7": "Drive", "Min": 0.25, "Max": 0.75 })", "7:1:0:0.250000:0.750000"},
        {R"({ "7.5": "Drive", "Min": 0.25, "Max": 0.75 })", "7:1:0:0.250000:0.750000"},
        {R"({ " 7": "Drive", "Min": 0.25, "Max": 0.75 })", "7:1:0:0.250000:0.750000"},
        {R"({ "7": "Drive", "Min": 0.25 })", "7:1:0:0.250000:0.000000"},
        {R"({ "7": "Drive", "Min": 1, "Max": "high" })", "7:1:0:1.000000:0.000000"},
        {R"({ "7": "Drive", "Min": -3, "Max": 0.5 })", "7:1:0:0.000000:0.500000"},
        {R"({ "7": "Preset - Next", "Min": 0 })", "7:65536:0:0.000000:0.000000"},
        {R"({ "7": "Preset - Previous", "Min": 0 })", "7:65537:0:0.000000:0.000000"},
        {R"({ "7": "Drive", "Min": "0", "Max": 1 })", "<none>"},
        {R"({ "7": "Drive", "Max": 1 })", "<none>"},
        {R"({ "7a": "Drive", "Min": 0 })", "<none>"},
        {R"({ "200": "Drive", "Min": 0 })", "<none>"},
        {R"({ "-1": "Drive", "Min": 0 })", "<none>"},
        {R"({ "7": "drive", "Min": 0 })", "<none>"},
        {R"({ "7": 3, "Min": 0 })", "<none>"},
        {R"({ "Min": 0, "7": "Drive" })", "<none>"},
        {R"({ })", "<none>"},
        {R"([ "7", "Drive" ])", "<none>"},
        {R"("7")", "<none>"},
    };
    // Each element is read alone as the only entry of a CC array. The document still succeeds when
    // the element yields no binding, and each read replaces the previous result.
    for (const Case& c : cases)
    {
        const auto result = read(std::string(R"({ "CC": [ )") + c.element + " ] }");
        EXPECT_TRUE(result.success) << c.element;
        EXPECT_EQ(describeController(7), c.expected) << c.element;
    }
}

TEST_F(MidiBindingsTest, NumbersAtTheEndsOfTheMidiRange)
{
    EXPECT_TRUE(read(R"({ "PC": [ { "0": "Bass", "Min": 0 }, { "127": "Output", "Min": 1, "Max": 0 } ] })").success);
    // Both ends of 0..127 are accepted, messageType 1 marks program change, and Min 1 with Max 0
    // is stored unswapped.
    EXPECT_EQ(describeProgramChange(0), "0:2:1:0.000000:0.000000");
    EXPECT_EQ(describeProgramChange(127), "127:4:1:1.000000:0.000000");
    EXPECT_EQ(bindings.controllerBindings.count, 0);
}

TEST_F(MidiBindingsTest, OneBindingPerTargetAndNumber)
{
    EXPECT_TRUE(read(R"({ "CC": [ { "7": "Drive", "Min": 0.1, "Max": 0.2 },
                                  { "7": "Gain", "Min": 0.3, "Max": 0.4 },
                                  { "7": "Drive", "Min": 0.5, "Max": 0.6 },
                                  { "9": "Drive", "Min": 0.7, "Max": 0.8 } ] })")
                    .success);
    // The second Drive on 7 is dropped and the first kept, while a different target on the same
    // number and the same target on another number are both added in document order.
    EXPECT_EQ(describeController(7), "7:1:0:0.100000:0.200000 7:3:0:0.300000:0.400000");
    EXPECT_EQ(describeController(9), "9:1:0:0.700000:0.800000");
}

TEST_F(MidiBindingsTest, FailuresLeaveTheBindingsAlone)
{
    ASSERT_TRUE(read(R"({ "CC": [ { "7": "Drive", "Min": 0 } ], "PC": [ { "3": "Gain", "Min": 0 } ] })").success);
    struct Case
    {
        const char* document;
        const char* message;
    };
    // A CC or PC that is null counts as absent, the keys are case-sensitive, and a key that is
    // present but not an array fails with its own message.
    const Case cases[] = {
        {R"([ { "CC": [] } ])", "JSON root is not an Object."},
        {R"({ })", "JSON does not contain any CC or PC binding"},
        {R"({ "CC": null, "PC": null })", "JSON does not contain any CC or PC binding"},
        {R"({ "cc": [] })", "JSON does not contain any CC or PC binding"},
        {R"({ "CC": { "7": "Drive" } })", "CC array not valid."},
        {R"({ "CC": 7, "PC": [] })", "CC array not valid."},
        {R"({ "CC": [], "PC": "none" })", "PC array not valid."},
    };
    for (const Case& c : cases)
    {
        const auto result = read(c.document);
        EXPECT_FALSE(result.success) << c.document;
        EXPECT_EQ(text(result.message), c.message) << c.document;
        // Every failure, including one found only in PC after a valid CC, leaves both maps as they
        // were.
        EXPECT_EQ(describeController(7), "7:1:0:0.000000:0.000000") << c.document;
        EXPECT_EQ(describeProgramChange(3), "3:3:1:0.000000:0.000000") << c.document;
    }
    // A non-object root passed directly as a Variant fails the same way.
    EXPECT_FALSE(bindings.fromJSON(Variant(3)).success);
}

TEST_F(MidiBindingsTest, DocumentReplacesBothPresetMaps)
{
    ASSERT_TRUE(read(R"({ "CC": [ { "7": "Drive", "Min": 0 } ], "PC": [ { "3": "Gain", "Min": 0 } ] })").success);
    ASSERT_TRUE(read(R"({ "CC": [ { "8": "Bass", "Min": 0 } ] })").success);
    EXPECT_EQ(describeController(7), "<none>");
    EXPECT_EQ(describeController(8), "8:2:0:0.000000:0.000000");
    // Reading a document without PC still empties the program-change map.
    EXPECT_EQ(bindings.programChangeBindings.count, 0);

    // A null PC counts as absent, and the empty CC array alone is enough for success, clearing the
    // CC map.
    ASSERT_TRUE(read(R"({ "PC": null, "CC": [] })").success);
    EXPECT_EQ(bindings.controllerBindings.count, 0);
}

TEST_F(MidiBindingsTest, GlobalBindingsAreNotPartOfTheDocument)
{
    // Learning in global scope stores the binding outside the preset maps, so the read that
    // follows cannot clear it and toJSON does not write it.
    bindings.startLearning(MidiBinding::globalScope, 1, 0.0f, 1.0f);
    ASSERT_TRUE(bindings.completeLearning(MidiBinding::controller, 20));
    ASSERT_TRUE(read(R"({ "CC": [] })").success);
    EXPECT_TRUE(bindings.hasControllerBinding(20));
    EXPECT_EQ(written(), "{  }");
}

// ---------------------------------------------------------------------------
// Writing the document

TEST_F(MidiBindingsTest, HolderWithoutPresetBindingsWritesNothing)
{
    EXPECT_EQ(written(), "{  }");
}

TEST_F(MidiBindingsTest, WritesNumbersInWalkOrderAndBindingsInSetOrder)
{
    // Small numbers land in the bucket of their own value: 3 is walked before 7.
    ASSERT_TRUE(read(R"({ "CC": [ { "7": "Gain", "Min": 0.5, "Max": 1 }, { "3": "Preset - Next", "Min": 0 },
                                  { "7": "Input", "Min": 1, "Max": 0 } ],
                          "PC": [ { "12": "Preset - Previous", "Min": 0, "Max": 0 } ] })")
                    .success);
    // A binding read without Max is written with Max 0, preset commands appear by their names, and
    // zero values are written as a bare 0 while others carry six decimals.
    EXPECT_EQ(written(), "{ \"CC\" : [ { \"3\" : \"Preset - Next\", \"Min\" : 0, \"Max\" : 0 }, "
                         "{ \"7\" : \"Gain\", \"Min\" : 0.500000, \"Max\" : 1.000000 }, "
                         "{ \"7\" : \"Input\", \"Min\" : 1.000000, \"Max\" : 0 } ], "
                         "\"PC\" : [ { \"12\" : \"Preset - Previous\", \"Min\" : 0, \"Max\" : 0 } ] }");
}

TEST_F(MidiBindingsTest, DocumentRoundTrips)
{
    ASSERT_TRUE(
        read(R"({ "CC": [ { "64": "Output", "Min": 0.25, "Max": 0.75 }, { "1": "Drive", "Min": 0.9, "Max": 0.1 } ],
                          "PC": [ { "5": "Preset - Next", "Min": 0 } ] })")
            .success);
    Variant document = Variant::createObject();
    bindings.toJSON(document);

    MidiBindings copy(names, String("MIDI Bindings"));
    // A second holder over the same parameters reads the written document. Writing it again gives
    // identical text, and the 0.9 to 0.1 range stays reversed.
    ASSERT_TRUE(copy.fromJSON(document).success);
    Variant again = Variant::createObject();
    copy.toJSON(again);
    EXPECT_EQ(text(Vantor::JSON::toString(again)), text(Vantor::JSON::toString(document)));
    EXPECT_EQ(describe(copy.getControllerBindings(1)), "1:1:0:0.900000:0.100000");
}

TEST_F(MidiBindingsTest, TargetNames)
{
    EXPECT_EQ(text(bindings.getTargetName(0)), "Input");
    EXPECT_EQ(text(bindings.getTargetName(3)), "Gain");
    EXPECT_EQ(text(bindings.getTargetName(MidiBinding::nextPresetTarget)), "Preset - Next");
    EXPECT_EQ(text(bindings.getTargetName(MidiBinding::previousPresetTarget)), "Preset - Previous");
    // Indices past the last parameter, and targets past the two preset commands, have no name and
    // give an empty string.
    EXPECT_EQ(text(bindings.getTargetName(5)), "");
    EXPECT_EQ(text(bindings.getTargetName(0x10002)), "");
    EXPECT_EQ(text(bindings.metadataKey), "MIDI Bindings");
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(MidiBindingsTest, PresetSetTakesPrecedenceEvenWhenEmpty)
{
    bindings.startLearning(MidiBinding::globalScope, 2, 0.0f, 1.0f);
    ASSERT_TRUE(bindings.completeLearning(MidiBinding::controller, 11));
    EXPECT_TRUE(bindings.hasControllerBinding(11));
    // The global binding keeps the learnt 0..1 range and target 2, and its messageType 0 comes
    // from the controller message.
    EXPECT_EQ(describe(bindings.getControllerBindings(11)), "11:2:0:0.000000:1.000000");

    // An empty preset set for the number: asked first, it shadows the global one.
    bindings.controllerBindings.set(11, MidiBindings::BindingSet());
    EXPECT_TRUE(bindings.hasControllerBinding(11));
    EXPECT_EQ(bindings.getControllerBindings(11).getSize(), 0);

    EXPECT_FALSE(bindings.hasControllerBinding(12));
    // Controller and program-change bindings are kept apart: a controller binding on 11 says
    // nothing about program change 11.
    EXPECT_FALSE(bindings.hasProgramChangeBinding(11));
}

TEST_F(MidiBindingsTest, ProgramChangeLookupsMirrorControllerLookups)
{
    bindings.startLearning(MidiBinding::globalScope, 4, 0.0f, 1.0f);
    ASSERT_TRUE(bindings.completeLearning(MidiBinding::programChange, 2));
    EXPECT_TRUE(bindings.hasProgramChangeBinding(2));
    EXPECT_FALSE(bindings.hasControllerBinding(2));
    ASSERT_TRUE(read(R"({ "PC": [ { "2": "Bass", "Min": 0 } ] })").success);
    // The preset binding on 2 hides the global one with target 4.
    EXPECT_EQ(describe(bindings.getProgramChangeBindings(2)), "2:2:1:0.000000:0.000000");
    bindings.clearPresetBindings();
    // Clearing the preset bindings leaves the global one, which the lookup then returns.
    EXPECT_EQ(describe(bindings.getProgramChangeBindings(2)), "2:4:1:0.000000:1.000000");
}

// ---------------------------------------------------------------------------
// Learning

TEST_F(MidiBindingsTest, LearntBindingGoesToItsScopeAndTellsTheListener)
{
    RecordingListener listener;
    bindings.setChangeListener(&listener);
    // Completing without a prior startLearning returns false and sends no notification.
    EXPECT_FALSE(bindings.completeLearning(MidiBinding::controller, 5));
    EXPECT_TRUE(listener.changed.empty());

    bindings.startLearning(MidiBinding::presetScope, 3, 0.2f, 0.8f);
    EXPECT_TRUE(bindings.learning);
    // Until a message arrives, the pending binding has no message type and number -1.
    EXPECT_EQ(bindings.pendingBinding.messageType, static_cast<std::uint32_t>(MidiBinding::notYetKnown));
    EXPECT_EQ(bindings.pendingBinding.number, -1);
    // Completing stores the pending binding in the preset map for the given message type, ends
    // learning and notifies the listener once with this holder.
    ASSERT_TRUE(bindings.completeLearning(MidiBinding::controller, 5));
    EXPECT_FALSE(bindings.learning);
    EXPECT_EQ(describeController(5), "5:3:0:0.200000:0.800000");
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], &bindings);

    // Learnt again on another number: the earlier number lets go of it.
    bindings.startLearning(MidiBinding::presetScope, 3, 0.0f, 1.0f);
    ASSERT_TRUE(bindings.completeLearning(MidiBinding::controller, 6));
    // Relearning target 3 removes it from number 5 but leaves an empty set at that entry instead
    // of removing the entry. With no global binding on 5, the number then counts as unbound.
    EXPECT_EQ(describeController(5), "");
    EXPECT_EQ(describeController(6), "6:3:0:0.000000:1.000000");
    EXPECT_FALSE(bindings.hasControllerBinding(5));
    EXPECT_EQ(listener.changed.size(), 2u);

    bindings.setChangeListener(nullptr);
    bindings.startLearning(MidiBinding::presetScope, 1, 0.0f, 1.0f);
    // With the listener cleared, learning still completes but nobody is told; the program-change
    // map takes number 6 even though a controller binding also uses 6.
    EXPECT_TRUE(bindings.completeLearning(MidiBinding::programChange, 6));
    EXPECT_EQ(describeProgramChange(6), "6:1:1:0.000000:1.000000");
    EXPECT_EQ(listener.changed.size(), 2u);
}

TEST_F(MidiBindingsTest, LearnRangeIsClampedToNormalisedValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both range ends are clamped to 0..1, with NaN ending up as 0 and infinity as 1.
    bindings.startLearning(MidiBinding::presetScope, 0, -1.0f, nan);
    EXPECT_EQ(bindings.pendingBinding.min, 0.0f);
    EXPECT_EQ(bindings.pendingBinding.max, 0.0f);
    bindings.startLearning(MidiBinding::presetScope, 0, 2.0f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(bindings.pendingBinding.min, 1.0f);
    EXPECT_EQ(bindings.pendingBinding.max, 1.0f);
    // A notYetKnown message type is rejected and learning stays active.
    EXPECT_FALSE(bindings.completeLearning(MidiBinding::notYetKnown, 1));
    EXPECT_TRUE(bindings.learning);
}
