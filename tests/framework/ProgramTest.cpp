/*
 * Exercises Program with gtest in four areas: construction and copies, the
 * readOnly/modified/unsaved flags, writing with toJSON, and reading back with fromJSON. Most tests
 * build the same three-parameter, three-metadata program with makeAmpProgram and change it through
 * its setters. They then check fields directly or compare the text that documentOf renders.
 * Reading tests feed documents either built as Variant trees or parsed from text through parse, so
 * both the tree path and the text round trip are covered. Each test makes its own programs; no
 * state is shared between tests.
 */
#include "framework/Program.h"

#include "core/JSON.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using Vantor::OperationResult;
using Vantor::ParameterRange;
using Vantor::ParametricComponent;
using Vantor::Program;
using Vantor::String;
using Vantor::Variant;

namespace
{

using framework_test::text;

// Serialises into a fresh empty object so that only the members toJSON writes appear, then renders
// the result to text. Comparing two such strings therefore checks member order and number
// formatting, not just values.
std::string documentOf(Program& program)
{
    Variant out = Variant::createObject();
    program.toJSON(out);
    return text(Vantor::JSON::toString(out));
}

// Returns whatever JSON::parse left in result even when parsing fails. The EXPECT reports the
// message and the source text but does not stop the test, so a bad literal shows up as this
// failure plus later mismatches.
Variant parse(const char* json)
{
    Variant result;
    const OperationResult parsed = Vantor::JSON::parse(String(json), result);
    EXPECT_TRUE(parsed.success) << text(parsed.message) << " in " << json;
    return result;
}

// A program laid out like the product's default program, small: three named
// parameters and the three metadata entries in the order the processor adds them.
Program makeAmpProgram()
{
    // An empty String model, which the default-layout test expects to be written as "Model" :
    // null.
    Program program(String(), 3);
    // One default-constructed range shared by all three parameters.
    const ParameterRange unit;
    program.defineParameter(0, "Input Gain", 0.5f, unit);
    program.defineParameter(1, "Gate", 0.0f, unit);
    program.defineParameter(2, "Output Gain", 0.75f, unit);
    // Both cab entries start with a null Variant value; a later test relies on assigning null
    // again counting as a change.
    program.addMetadata("Cab1IRPath", Variant());
    program.addMetadata("Cab2IRPath", Variant());
    program.addMetadata("Routing", "Mono");
    return program;
}

// Reads the atomic current value, not the default. The index is not range-checked, so it must be
// below getNumParameters().
float valueOf(const Program& program, int index)
{
    return program.parameters[index]->value.load();
}

// ---------------------------------------------------------------------------
// Construction, copies and flags

TEST(ProgramConstruction, NewProgramIsANamedDefaultInNoBank)
{
    // Expected state of a fresh program: name "Default", every flag false except copyable, and
    // unnamed parameters called "Parameter N" holding 0.5.
    Program program("Amp", 2);
    EXPECT_EQ(text(program.model), "Amp");
    EXPECT_EQ(text(program.name), "Default");
    EXPECT_FALSE(program.modified);
    EXPECT_FALSE(program.readOnly);
    EXPECT_FALSE(program.unsaved);
    EXPECT_TRUE(program.copyable);
    EXPECT_TRUE(program.bank.isNull());
    EXPECT_EQ(program.version, 0);
    ASSERT_EQ(program.getNumParameters(), 2);
    EXPECT_EQ(text(program.parameters[1]->name), "Parameter 1");
    EXPECT_EQ(valueOf(program, 1), 0.5f);
}

TEST(ProgramConstruction, CopyIsDeepAndUnmodified)
{
    Program source = makeAmpProgram();
    source.setBank("Factory", 7);
    source.readOnly = true;
    source.unsaved = true;
    source.copyable = false;
    source.setParameterValue(1, 0.3f);
    source.setParameterFlags(2, 2);
    ASSERT_TRUE(source.modified);

    // A copy is expected to clear modified but keep readOnly, unsaved, copyable, bank and version.
    // Its defaults stay the source's defaults: Gate's default is 0.0 even though its value is 0.3.
    Program copy(source);
    EXPECT_FALSE(copy.modified);
    EXPECT_TRUE(copy.readOnly);
    EXPECT_TRUE(copy.unsaved);
    EXPECT_FALSE(copy.copyable);
    EXPECT_EQ(text(copy.bank), "Factory");
    EXPECT_EQ(copy.version, 7);
    EXPECT_EQ(valueOf(copy, 1), 0.3f);
    EXPECT_EQ(copy.parameters[1]->defaultValue, 0.0f);
    EXPECT_EQ(copy.parameters[2]->flags, 2u);
    // Different pointers show that each parameter record is newly allocated for the copy rather
    // than shared.
    EXPECT_NE(copy.parameters[1], source.parameters[1]);

    // The copy's records are its own.
    copy.setParameterValue(1, 0.9f);
    copy.setMetadataValue("Routing", "Stereo");
    EXPECT_EQ(valueOf(source, 1), 0.3f);
    EXPECT_EQ(text(source.findMetadata("Routing")->value.getString()), "Mono");
    // Same walk order, so the same document.
    Program again(source);
    EXPECT_EQ(documentOf(again), documentOf(source));
}

TEST(ProgramConstruction, NamedCopyOfAReadOnlyProgramIsWritableAndSaved)
{
    Program source = makeAmpProgram();
    source.readOnly = true;
    source.unsaved = true;
    source.copyable = false;
    source.setParameterValue(0, 0.2f);
    source.setMetadataValue("Routing", "Stereo");

    // In the named copy, the source's current values become the copy's defaults: Input Gain 0.2
    // and Routing "Stereo". readOnly, unsaved and copyable are reset to a writable, saved,
    // copyable state whatever the source had.
    Program copy("Mine", source);
    EXPECT_EQ(text(copy.name), "Mine");
    EXPECT_FALSE(copy.readOnly);
    EXPECT_FALSE(copy.unsaved);
    EXPECT_TRUE(copy.copyable);
    EXPECT_FALSE(copy.modified);
    EXPECT_EQ(copy.parameters[0]->defaultValue, 0.2f);
    EXPECT_EQ(text(copy.findMetadata("Routing")->defaultValue.getString()), "Stereo");
}

TEST(ProgramConstruction, AssignmentTakesTheSourceLayoutExactly)
{
    Program source("Small", 1);
    source.defineParameter(0, "Only", 0.3f, ParameterRange());
    source.name = "Source";
    source.setBank("B", 2);
    Program target = makeAmpProgram();
    target.setParameterValue(0, 0.9f);
    ASSERT_TRUE(target.modified);

    // Assignment replaces the whole layout: parameter count goes from 3 to 1, metadata from 3
    // entries to 0, model and bank are taken from the source, and modified is cleared.
    target = source;
    EXPECT_FALSE(target.modified);
    ASSERT_EQ(target.getNumParameters(), 1);
    EXPECT_EQ(text(target.parameters[0]->name), "Only");
    EXPECT_EQ(text(target.name), "Source");
    EXPECT_EQ(text(target.model), "Small");
    EXPECT_EQ(text(target.bank), "B");
    EXPECT_EQ(target.metadata.count, 0);

    Program& alias = target;
    // Self-assignment through a reference must leave the single parameter intact rather than
    // emptying the program.
    target = alias;
    EXPECT_EQ(target.getNumParameters(), 1);
}

TEST(ProgramFlags, ReadOnlyGuardsNameAndDefaultsButNotValuesOrBank)
{
    // With readOnly set, setName, both setParameterDefault overloads, setMetadataDefault and
    // storeAsDefaults are all expected to do nothing. setParameterValue and setBank still take
    // effect.
    Program program = makeAmpProgram();
    program.readOnly = true;
    program.setName("Renamed");
    program.setParameterDefault(0, 0.1f);
    program.setParameterDefault(String("Gate"), 0.1f);
    program.setMetadataDefault("Routing", "Stereo");
    program.setParameterValue(2, 0.2f);
    program.storeAsDefaults();
    EXPECT_EQ(text(program.name), "Default");
    EXPECT_EQ(program.parameters[0]->defaultValue, 0.5f);
    EXPECT_EQ(program.parameters[1]->defaultValue, 0.0f);
    EXPECT_EQ(program.parameters[2]->defaultValue, 0.75f);
    EXPECT_EQ(text(program.findMetadata("Routing")->defaultValue.getString()), "Mono");
    EXPECT_EQ(valueOf(program, 2), 0.2f);
    EXPECT_TRUE(program.modified); // storeAsDefaults did nothing

    program.setBank("Factory", 3);
    EXPECT_EQ(text(program.bank), "Factory");
    EXPECT_EQ(program.version, 3);
}

TEST(ProgramFlags, ModifiedIsSetOnlyByAChangedValue)
{
    Program program = makeAmpProgram();
    // Every call down to the check writes a value equal to the current one or names an unknown
    // entry, so none of them may set modified.
    program.setParameterValue(0, 0.5f);
    program.setParameterValue(String("Input Gain"), 0.5f);
    program.setParameterValue(String("Unknown"), 0.1f);
    program.setMetadataValue("Routing", "Mono");
    program.setMetadataValue("Unknown", "Mono");
    EXPECT_FALSE(program.modified);

    program.setParameterValue(String("Gate"), 0.25f);
    EXPECT_TRUE(program.modified);
    // resetToDefaults(false) restores values from the defaults and clears modified; Gate goes back
    // from 0.25 to 0.0.
    program.resetToDefaults(false);
    EXPECT_FALSE(program.modified);
    EXPECT_EQ(valueOf(program, 1), 0.0f);

    // Two null values are unequal: assigning null again counts as a change.
    program.setMetadataValue("Cab1IRPath", Variant());
    EXPECT_TRUE(program.modified);
    program.storeAsDefaults();
    EXPECT_FALSE(program.modified);

    // After a real change, resetToDefaults(true) also leaves modified false. What the true
    // argument changes beyond that is not checked here.
    program.setParameterValue(1, 0.6f);
    program.resetToDefaults(true);
    EXPECT_FALSE(program.modified);
}

TEST(ProgramFlags, ApplyValuesFromMatchesByNameAndMarksChanges)
{
    Program target = makeAmpProgram();
    Program source("Other", 2);
    source.defineParameter(0, "Output Gain", 0.1f, ParameterRange());
    source.defineParameter(1, "Unknown", 0.9f, ParameterRange());
    source.addMetadata("Routing", "Stereo");
    source.addMetadata("Extra", 1);

    // Matching is by name, not position: the source's index 0 "Output Gain" lands on the target's
    // index 2. The "Unknown" parameter and the "Extra" metadata have no counterpart and are
    // dropped, not added. Defaults are left as they were.
    target.applyValuesFrom(source);
    EXPECT_TRUE(target.modified);
    EXPECT_EQ(valueOf(target, 0), 0.5f);
    EXPECT_EQ(valueOf(target, 2), 0.1f);
    EXPECT_EQ(target.parameters[2]->defaultValue, 0.75f);
    EXPECT_EQ(text(target.findMetadata("Routing")->value.getString()), "Stereo");
    EXPECT_EQ(target.findMetadata("Extra"), nullptr);
    EXPECT_EQ(target.indexOfParameter("Unknown"), -1);
}

// ---------------------------------------------------------------------------
// Writing

TEST(ProgramDocument, DefaultLayoutWritesTheExactText)
{
    Program program = makeAmpProgram();
    // Parameters are written as an array in index order, each as a one-member object. Metadata
    // comes out as Routing, Cab1IRPath, Cab2IRPath, not in the order makeAmpProgram added them.
    // Zero is written as a bare 0 while other values get six decimals.
    EXPECT_EQ(documentOf(program),
              "{ \"Model\" : null, \"Name\" : \"Default\", "
              "\"Attributes\" : { \"Read Only\" : false, \"Copyable\" : true, \"Bank\" : null, \"Version\" : 0 }, "
              "\"Parameters\" : [ { \"Input Gain\" : 0.500000 }, { \"Gate\" : 0 }, { \"Output Gain\" : 0.750000 } ], "
              "\"Metadata\" : { \"Routing\" : \"Mono\", \"Cab1IRPath\" : null, \"Cab2IRPath\" : null } }");
}

TEST(ProgramDocument, AttributesAndModelAreWrittenAsStored)
{
    // The quotes in the name must come out escaped. No "Metadata" member is written when the
    // program has no metadata entries; contrast the test below, where entries exist but are all
    // NotSaved.
    Program program("Rova", 1);
    program.name = "Crunch \"Lead\"";
    program.readOnly = true;
    program.copyable = false;
    program.setBank("KELM AUDIO", 12);
    program.setParameterValue(0, 0.25f);
    EXPECT_EQ(
        documentOf(program),
        "{ \"Model\" : \"Rova\", \"Name\" : \"Crunch \\\"Lead\\\"\", "
        "\"Attributes\" : { \"Read Only\" : true, \"Copyable\" : false, \"Bank\" : \"KELM AUDIO\", \"Version\" : 12 }, "
        "\"Parameters\" : [ { \"Parameter 0\" : 0.250000 } ] }");
}

TEST(ProgramDocument, NotSavedEntriesAreLeftOut)
{
    Program program = makeAmpProgram();
    // A NotSaved parameter is dropped from the array entirely rather than written as null.
    // Combining NotSaved with Locked on Routing still leaves it out.
    program.setParameterFlags(1, ParametricComponent::NotSaved);
    program.setMetadataFlags("Routing", ParametricComponent::NotSaved | ParametricComponent::Locked);
    program.setMetadataFlags("Cab1IRPath", ParametricComponent::NotSaved);
    program.setMetadataFlags("Cab2IRPath", ParametricComponent::NotSaved);
    const std::string document = documentOf(program);
    EXPECT_NE(document.find("\"Parameters\" : [ { \"Input Gain\" : 0.500000 }, { \"Output Gain\" : 0.750000 } ]"),
              std::string::npos)
        << document;
    // Every entry left out: the object is still written, empty.
    EXPECT_NE(document.find("\"Metadata\" : {  }"), std::string::npos) << document;
}

TEST(ProgramDocument, NonFiniteValuesAreNeverWritten)
{
    Program program = makeAmpProgram();
    // setParameterValue stores NaN and infinity as given. toJSON then omits both elements, so the
    // array keeps only Gate.
    program.setParameterValue(0, std::numeric_limits<float>::quiet_NaN());
    program.setParameterValue(2, std::numeric_limits<float>::infinity());
    Variant out = Variant::createObject();
    program.toJSON(out);
    const Variant& values = out.getMember("Parameters");
    ASSERT_EQ(values.getSize(), 1);
    EXPECT_EQ(values.getElement(0).getMember("Gate").getDouble(), 0.0);
}

TEST(ProgramDocument, MembersOfOtherNamesInTheTargetStay)
{
    Program program = makeAmpProgram();
    Variant out = Variant::createObject();
    // Members already in the target stay in place. Name is overwritten at position 0 and Session
    // Metadata keeps position 1. Model, Attributes, Parameters and Metadata follow, for 6 members
    // in all.
    out.setMember("Name", "Old");
    out.setMember("Session Metadata", 5);
    program.toJSON(out);
    const Variant::MemberList& members = *out.getObject();
    ASSERT_EQ(members.getSize(), 6);
    EXPECT_EQ(text(members[0].name), "Name");
    EXPECT_EQ(text(members[0].value.getString()), "Default");
    EXPECT_EQ(text(members[1].name), "Session Metadata");
    EXPECT_EQ(text(members[2].name), "Model");
}

// ---------------------------------------------------------------------------
// Reading

TEST(ProgramReading, RoundTripThroughAVariantIsExact)
{
    Program source = makeAmpProgram();
    source.model = "Rova";
    source.name = "Lead";
    source.setBank("User", 4);
    source.copyable = false;
    source.setParameterValue(0, 0.123456789f);
    source.setParameterValue(2, 1.0f / 3.0f);
    source.setMetadataValue("Routing", "Stereo");
    source.setMetadataValue("Cab1IRPath", 2.5);
    Variant document = Variant::createObject();
    source.toJSON(document);

    Program target = makeAmpProgram();
    // A range, flags and a changed value are set on the target before reading. The checks below
    // expect fromJSON to overwrite both value and default with the document's value and to reset
    // flags to 0 and the range to max 1.0 with curve 0.
    target.setParameterRange(0, ParameterRange{0.0f, 10.0f, 2, true, true});
    target.setParameterFlags(0, 4);
    target.setParameterValue(1, 0.8f);
    const OperationResult result = target.fromJSON(document);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(text(result.message), "OK");
    // A successful read clears modified even though the target had a changed Gate value before it.
    EXPECT_FALSE(target.modified);
    EXPECT_EQ(text(target.model), "Rova");
    EXPECT_EQ(text(target.name), "Lead");
    EXPECT_EQ(text(target.bank), "User");
    EXPECT_EQ(target.version, 4);
    EXPECT_FALSE(target.copyable);
    // readOnly ends false because the document's Attributes carry "Read Only" : false.
    EXPECT_FALSE(target.readOnly);
    for (int i = 0; i < 3; ++i)
    {
        const ParametricComponent::Parameter& p = *target.parameters[i];
        EXPECT_EQ(p.value.load(), valueOf(source, i));
        EXPECT_EQ(p.defaultValue, p.value.load());
        EXPECT_EQ(p.flags, 0u);
        EXPECT_EQ(p.range.max, 1.0f); // the unit range, whatever it had
        EXPECT_EQ(p.range.curve, 0);
    }
    EXPECT_EQ(text(target.findMetadata("Routing")->value.getString()), "Stereo");
    EXPECT_EQ(text(target.findMetadata("Routing")->defaultValue.getString()), "Stereo");
    EXPECT_EQ(target.findMetadata("Cab1IRPath")->value.getDouble(), 2.5);
    EXPECT_TRUE(target.findMetadata("Cab2IRPath")->value.isNull());
}

TEST(ProgramReading, RoundTripThroughTextKeepsSixDecimals)
{
    Program source = makeAmpProgram();
    source.setParameterValue(0, 0.123456789f);
    Program target = makeAmpProgram();
    // Writing with six decimals loses precision: 0.123456789 comes back as about 0.123457. Writing
    // the re-read value still yields identical text.
    ASSERT_TRUE(target.fromJSON(parse(documentOf(source).c_str())).success);
    EXPECT_NEAR(valueOf(target, 0), 0.123457f, 1.0e-7f);
    EXPECT_EQ(documentOf(target), documentOf(source));
}

TEST(ProgramReading, NotSavedParameterKeepsTheRecordOfTheProgramReadInto)
{
    Program source = makeAmpProgram();
    source.setParameterFlags(1, ParametricComponent::NotSaved);
    source.setParameterValue(1, 0.9f);
    Program target = makeAmpProgram();
    target.setParameterRange(1, ParameterRange{-1.0f, 1.0f, 3, true, true});
    target.setParameterFlags(1, 2);
    target.setParameterValue(1, 0.4f);
    Variant document = Variant::createObject();
    source.toJSON(document);
    // Gate is NotSaved in the source, so the document has no Gate element. The target keeps its
    // own value 0.4, default, range and flags.
    ASSERT_TRUE(target.fromJSON(document).success);
    const ParametricComponent::Parameter& p = *target.parameters[1];
    EXPECT_EQ(p.value.load(), 0.4f);
    EXPECT_EQ(p.defaultValue, 0.0f);
    EXPECT_EQ(p.range.min, -1.0f);
    EXPECT_EQ(p.range.curve, 3);
    EXPECT_EQ(p.flags, 2u);
}

// Each failure with its message and what it leaves changed.
TEST(ProgramReading, FailuresReportTheirMessageAndKeepEarlierSteps)
{
    // The expected states trace the read order. The root must be an object, then Name must be a
    // string. Only after that are Model and Attributes applied: case 4 shows model "M" and
    // readOnly false, while case 2 with no Name leaves the model unchanged. Name is stored only
    // once the Parameters array is valid, so case 4 keeps "Default" while case 6, which fails
    // later on Metadata, shows "X".
    struct Case
    {
        const char* document;
        const char* message;
        const char* name;  // the program's name afterwards
        const char* model; // its model afterwards
        bool readOnly;
    } cases[] = {
        {"[ 1, 2 ]", "JSON root is not an Object.", "Default", "<null>", true},
        {"{ \"Model\" : \"M\", \"Parameters\" : [ ] }", "Program Name not valid.", "Default", "<null>", true},
        {"{ \"Name\" : 5, \"Parameters\" : [ ] }", "Program Name not valid.", "Default", "<null>", true},
        {"{ \"Name\" : \"X\", \"Model\" : \"M\", \"Attributes\" : { } }", "Parameters array not valid.", "Default", "M",
         false},
        {"{ \"Name\" : \"X\", \"Parameters\" : { } }", "Parameters array not valid.", "Default", "<null>", true},
        {"{ \"Name\" : \"X\", \"Parameters\" : [ { \"Gate\" : 0.3 } ], \"Metadata\" : 5 }",
         "Metadata object not valid.", "X", "<null>", true},
        {"{ \"Name\" : \"X\", \"Parameters\" : [ ], \"Metadata\" : [ ] }", "Metadata object not valid.", "X", "<null>",
         true},
    };
    for (const Case& c : cases)
    {
        Program program = makeAmpProgram();
        program.readOnly = true;
        program.setParameterValue(0, 0.1f);
        ASSERT_TRUE(program.modified);
        const OperationResult result = program.fromJSON(parse(c.document));
        EXPECT_FALSE(result.success) << c.document;
        EXPECT_EQ(text(result.message), c.message) << c.document;
        EXPECT_EQ(text(program.name), c.name) << c.document;
        EXPECT_EQ(text(program.model), c.model) << c.document;
        EXPECT_EQ(program.readOnly, c.readOnly) << c.document;
        // modified stays true after every failure, even when a parameter was read before the
        // failing step.
        EXPECT_TRUE(program.modified) << c.document;
    }

    // Parameters read before a metadata failure stay read.
    Program program = makeAmpProgram();
    // cases[5] reads Gate as 0.3 before failing on "Metadata" : 5. That value stays, and Routing
    // is not touched.
    program.fromJSON(parse(cases[5].document));
    EXPECT_NEAR(valueOf(program, 1), 0.3f, 1.0e-7f);
    EXPECT_EQ(text(program.findMetadata("Routing")->value.getString()), "Mono");

    // A root that is no object at all.
    EXPECT_EQ(text(program.fromJSON(Variant(3)).message), "JSON root is not an Object.");
    EXPECT_EQ(text(program.fromJSON(Variant()).message), "JSON root is not an Object.");
}

TEST(ProgramReading, MissingAttributesFallBackOrStay)
{
    Program program = makeAmpProgram();
    program.readOnly = true;
    program.copyable = false;
    program.setBank("Kept", 9);

    // No "Attributes": all four stay.
    ASSERT_TRUE(program.fromJSON(parse("{ \"Name\" : \"A\", \"Parameters\" : [ ] }")).success);
    EXPECT_TRUE(program.readOnly);
    EXPECT_FALSE(program.copyable);
    EXPECT_EQ(text(program.bank), "Kept");
    EXPECT_EQ(program.version, 9);

    // An empty "Attributes" object: the flags and version fall back, the bank stays.
    ASSERT_TRUE(program
                    .fromJSON(parse("{ \"Name\" : \"\", \"Attributes\" : { \"Version\" : 2.0, \"Bank\" : 3 }, "
                                    "\"Parameters\" : [ ] }"))
                    .success);
    // "Version" given as 2.0 is not taken, so version falls back to 0 as if absent. "Bank" given
    // as a number is not taken either, so bank keeps "Kept". An empty string counts as a valid
    // Name.
    EXPECT_FALSE(program.readOnly);
    EXPECT_TRUE(program.copyable);
    EXPECT_EQ(text(program.bank), "Kept");
    EXPECT_EQ(program.version, 0);
    EXPECT_EQ(text(program.name), "");
}

TEST(ProgramReading, ParameterElementsThatCannotBeReadAreSkipped)
{
    Program program = makeAmpProgram();
    // The element checks expect the following: a string value, an unknown name, non-object
    // elements, an empty object and a null value are each skipped without failing the read. From
    // the two-member object only Gate is taken, so Input Gain stays 0.5. The read value also
    // becomes Gate's default, and no parameter is added.
    ASSERT_TRUE(program
                    .fromJSON(parse("{ \"Name\" : \"A\", \"Parameters\" : [ { \"Input Gain\" : \"loud\" }, "
                                    "{ \"Nothing\" : 0.1 }, 7, [ 0.2 ], { }, { \"Gate\" : 1, \"Input Gain\" : 0.2 }, "
                                    "{ \"Output Gain\" : null } ] }"))
                    .success);
    EXPECT_EQ(valueOf(program, 0), 0.5f);
    EXPECT_EQ(valueOf(program, 1), 1.0f);
    EXPECT_EQ(program.parameters[1]->defaultValue, 1.0f);
    EXPECT_EQ(valueOf(program, 2), 0.75f);
    EXPECT_EQ(program.indexOfParameter("Nothing"), -1);
    EXPECT_EQ(program.getNumParameters(), 3);
}

TEST(ProgramReading, OutsideValuesAreClampedAndNonFiniteOnesSkipped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Read values are expected to be clamped to the unit range: 1.5 becomes 1, -0.5 becomes 0, and
    // the integers 7 and -3 become 1 and 0. NaN and both infinities are skipped, leaving the prior
    // 0.25 as value and default.
    const struct
    {
        Variant value;
        float expected; // 0.25 (the value before) when skipped
    } cases[] = {
        {Variant(1.5), 1.0f},  {Variant(-0.5), 0.0f}, {Variant(1.0e300), 1.0f}, {Variant(-1.0e300), 0.0f},
        {Variant(nan), 0.25f}, {Variant(inf), 0.25f}, {Variant(-inf), 0.25f},   {Variant(7), 1.0f},
        {Variant(-3), 0.0f},   {Variant(0), 0.0f},    {Variant(0.75), 0.75f},
    };
    for (const auto& c : cases)
    {
        Program program = makeAmpProgram();
        program.setParameterValue(0, 0.25f);
        program.setParameterDefault(0, 0.25f);
        Variant element = Variant::createObject();
        element.setMember("Input Gain", c.value);
        Variant document = Variant::createObject();
        document.setMember("Name", "A");
        Variant values = Variant::createArray();
        values.append(element);
        document.setMember("Parameters", values);
        ASSERT_TRUE(program.fromJSON(document).success);
        // Prints the case both as a double and as an int, since the table mixes integer and
        // floating Variants.
        EXPECT_EQ(valueOf(program, 0), c.expected) << c.value.getDouble() << " / " << c.value.getInt();
        EXPECT_EQ(program.parameters[0]->defaultValue, c.expected);
        EXPECT_TRUE(std::isfinite(valueOf(program, 0)));
    }
}

TEST(ProgramReading, MetadataOnlyReplacesEntriesTheProgramHas)
{
    Program program = makeAmpProgram();
    // Routing gets flags 4 before the read; reading its value is expected to reset flags to 0.
    program.setMetadataFlags("Routing", 4);
    Variant document = parse("{ \"Name\" : \"A\", \"Parameters\" : [ ], \"Metadata\" : { \"Extra\" : 1, "
                             "\"Routing\" : \"Stereo\", \"Cab1IRPath\" : \"a.wav\" } }");
    // A second member of one name (the text reader would merge them).
    Variant metadata = document.getMember("Metadata");
    // Appending straight to the member list creates a duplicate "Routing" key. The read takes the
    // first one, "Stereo". "Extra" is not added, so the count stays 3.
    metadata.getObject()->append(Vantor::NamedVariant("Routing", "Mono/Stereo"));
    document.setMember("Metadata", metadata);

    ASSERT_TRUE(program.fromJSON(document).success);
    EXPECT_EQ(program.metadata.count, 3);
    EXPECT_EQ(program.findMetadata("Extra"), nullptr);
    const ParametricComponent::Metadata* routing = program.findMetadata("Routing");
    EXPECT_EQ(text(routing->value.getString()), "Stereo"); // the first of the two members
    EXPECT_EQ(text(routing->defaultValue.getString()), "Stereo");
    EXPECT_EQ(routing->flags, 0u);
    EXPECT_EQ(text(program.findMetadata("Cab1IRPath")->value.getString()), "a.wav");

    // A null "Metadata" is the same as none.
    ASSERT_TRUE(program.fromJSON(parse("{ \"Name\" : \"A\", \"Parameters\" : [ ], \"Metadata\" : null }")).success);
    EXPECT_EQ(text(program.findMetadata("Routing")->value.getString()), "Stereo");
}

TEST(ProgramReading, UnsavedIsNeverTouched)
{
    Program program = makeAmpProgram();
    program.unsaved = true;
    // unsaved is neither read nor cleared by fromJSON.
    ASSERT_TRUE(program.fromJSON(parse("{ \"Name\" : \"A\", \"Parameters\" : [ ] }")).success);
    EXPECT_TRUE(program.unsaved);
    // Searching for the substring catches the member name whether it starts with an upper- or
    // lower-case letter.
    EXPECT_EQ(documentOf(program).find("nsaved"), std::string::npos);
}

} // namespace
