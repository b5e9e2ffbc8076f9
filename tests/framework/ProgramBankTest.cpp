/*
 * Tests ProgramBank, a named list of Program copies that is built from a shared
 * AudioApplicationDescriptor and a prototype program. The helpers set up a two-parameter
 * descriptor and a prototype with named parameters and three metadata entries. Each test then
 * builds banks, changes them through addProgram, setName, copying or fromJSON, and inspects the
 * public fields. toJSON writes a fixed member order. fromJSON checks the root, the name, the
 * application and then the rest in sequence, and it replaces the name, version and programs only
 * when the whole document has been read. Program elements that fail are dropped, values are
 * clamped, and the default index falls back to 0.
 */
#include "framework/ProgramBank.h"
#include "framework/PluginProperties.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using framework_test::text;
constexpr auto parse = framework_test::parseJSON;
using Vantor::AudioApplicationDescriptor;
using Vantor::OperationResult;
using Vantor::Program;
using Vantor::ProgramBank;
using Vantor::String;
using Vantor::Variant;

namespace
{

// The application the banks below belong to: version 1.2.0 (1200), two
// parameters.
AudioApplicationDescriptor makeDescriptor()
{
    AudioApplicationDescriptor d;
    d.setName("Test Amp");
    d.setVendor("Test Vendor");
    d.setVersion("1.2.0");
    d.setNumParameters(2);
    return d;
}

// A prototype laid out like the product's default program: named parameters
// and the three metadata entries, added in the product's order.
Program makePrototype()
{
    // A null name and two parameters. defineParameter below gives them real names and the unit
    // range.
    Program p(String(), 2);
    p.defineParameter(0, "Gain", 0.5f, framework_test::range(0.0f, 1.0f, 0));
    p.defineParameter(1, "Level", 0.5f, framework_test::range(0.0f, 1.0f, 0));
    // Entries are added in the order Cab1, Cab2, Routing. The written documents list them in a
    // different order, Routing first, so output order does not follow insertion order.
    p.addMetadata("Cab1IRPath", Variant());
    p.addMetadata("Cab2IRPath", Variant());
    p.addMetadata("Routing", "Mono");
    return p;
}

Program namedProgram(const char* name, float gain, float level)
{
    // Starts from the prototype so every test program has the same layout. Only the name and the
    // two values differ.
    Program p = makePrototype();
    p.name = name;
    p.setParameterValue(0, gain);
    p.setParameterValue(1, level);
    return p;
}

std::string write(ProgramBank& bank)
{
    // Goes through a Variant object and then to text, because the tests compare exact strings.
    Variant out = Variant::createObject();
    bank.toJSON(out);
    return text(Vantor::JSON::toString(out));
}

std::vector<std::string> programNames(const ProgramBank& bank)
{
    std::vector<std::string> names;
    for (const Program* p : bank.programs)
        names.push_back(text(p->name));
    return names;
}

// The start of a document the test application accepts.
std::string documentHead(const char* bankName = "Rock")
{
    // Leaves the object open: callers add further members and the closing " }".
    return std::string("{ \"Name\" : \"") + bankName + "\", \"Application\" : { \"Name\" : \"Test Amp\" }";
}

std::string programElement(const char* name, double gain)
{
    // std::to_string prints six decimals, so 0.25 becomes "0.250000".
    return std::string("{ \"Name\" : \"") + name + "\", \"Parameters\" : [ { \"Gain\" : " + std::to_string(gain) +
           " } ] }";
}

class ProgramBankTest : public ::testing::Test
{
protected:
    AudioApplicationDescriptor descriptor = makeDescriptor();
    Program prototype = makePrototype();
};

} // namespace

TEST_F(ProgramBankTest, ABankFromTheDescriptorHoldsOneCopyOfAGenericPrototype)
{
    // Set before the bank is built, so the model copied into the prototype and the first program
    // is the display name.
    descriptor.setDisplayName("Shown Amp");
    ProgramBank bank("Rock", descriptor);
    EXPECT_EQ(text(bank.name), "Rock");
    EXPECT_EQ(bank.version, 1200);
    EXPECT_EQ(bank.currentIndex, 0);
    EXPECT_FALSE(bank.readOnly);
    EXPECT_EQ(bank.metadata.count, 0);
    EXPECT_EQ(bank.descriptor, &descriptor);
    EXPECT_EQ(text(bank.prototype.model), "Shown Amp");
    EXPECT_EQ(bank.prototype.getNumParameters(), 2);
    // A bank built from the descriptor gives its prototype no bank name.
    EXPECT_TRUE(bank.prototype.bank.isNull()) << "the prototype belongs to no bank";

    // The bank starts with exactly one program, "Default". It is a copy of the prototype that
    // carries the bank's name and version.
    ASSERT_EQ(bank.programs.getSize(), 1);
    const Program& first = *bank.programs[0];
    EXPECT_EQ(text(first.name), "Default");
    EXPECT_EQ(text(first.model), "Shown Amp");
    EXPECT_EQ(text(first.bank), "Rock");
    EXPECT_EQ(first.version, 1200);
    // A descriptor-built prototype has generic parameter names and values of 0.5.
    EXPECT_EQ(text(first.parameters[1]->name), "Parameter 1");
    EXPECT_FLOAT_EQ(first.parameters[1]->value, 0.5f);
}

TEST_F(ProgramBankTest, ABankFromAPrototypeKeepsThePrototypesOwnBank)
{
    // The two arguments are the bank name and the version.
    prototype.setBank("Elsewhere", 7);
    ProgramBank bank("Rock", prototype, descriptor);
    EXPECT_EQ(text(bank.prototype.bank), "Elsewhere");
    EXPECT_EQ(bank.prototype.version, 7);
    ASSERT_EQ(bank.programs.getSize(), 1);
    EXPECT_EQ(text(bank.programs[0]->bank), "Rock");
    // The copy in the list takes this bank's name and the descriptor's version, while the
    // prototype keeps "Elsewhere" and 7.
    EXPECT_EQ(bank.programs[0]->version, 1200);
    // The list holds its own copy, not the prototype object.
    EXPECT_NE(bank.programs[0], &bank.prototype);
}

TEST_F(ProgramBankTest, WritesTheExactBankDocument)
{
    ProgramBank bank("Rock", prototype, descriptor);
    // Passing true makes "Lead" current, so "Default Program" is written as 1.
    bank.addProgram(namedProgram("Lead", 0.25f, 1.0f), true);
    // The model is null because the prototype's name String is null.
    const std::string program0 =
        "{ \"Model\" : null, \"Name\" : \"Default\", \"Attributes\" : { \"Read Only\" : false, "
        "\"Copyable\" : true, \"Bank\" : \"Rock\", \"Version\" : 1200 }, \"Parameters\" : [ "
        "{ \"Gain\" : 0.500000 }, { \"Level\" : 0.500000 } ], \"Metadata\" : { \"Routing\" : "
        "\"Mono\", \"Cab1IRPath\" : null, \"Cab2IRPath\" : null } }";
    const std::string program1 = "{ \"Model\" : null, \"Name\" : \"Lead\", \"Attributes\" : { \"Read Only\" : false, "
                                 "\"Copyable\" : true, \"Bank\" : \"Rock\", \"Version\" : 1200 }, \"Parameters\" : [ "
                                 "{ \"Gain\" : 0.250000 }, { \"Level\" : 1.000000 } ], \"Metadata\" : { \"Routing\" : "
                                 "\"Mono\", \"Cab1IRPath\" : null, \"Cab2IRPath\" : null } }";
    // Member order is Name, Application, Attributes, the optional Metadata, Programs and Default
    // Program. Application takes its values from the descriptor at write time.
    EXPECT_EQ(write(bank),
              "{ \"Name\" : \"Rock\", \"Application\" : { \"Name\" : \"Test Amp\", \"Vendor\" : \"Test Vendor\", "
              "\"Version\" : \"1.2.0\" }, \"Attributes\" : { \"Read Only\" : false, \"Version\" : 1200 }, "
              "\"Programs\" : [ " +
                  program0 + ", " + program1 + " ], \"Default Program\" : 1 }");

    // Bank metadata is written only when there is some, in the map's walk
    // order: Genre's bucket comes first, and of Author and Tempo (one
    // bucket) the later one heads the chain.
    bank.metadata.set("Author", Variant("Me"));
    bank.metadata.set("Tempo", Variant(120));
    bank.metadata.set("Genre", Variant("Blues"));
    // The Read Only attribute and the Application name are both read when the bank is written, so
    // these changes show up without rebuilding the bank.
    bank.readOnly = true;
    descriptor.setDisplayName("Shown Amp");
    EXPECT_EQ(write(bank),
              "{ \"Name\" : \"Rock\", \"Application\" : { \"Name\" : \"Shown Amp\", \"Vendor\" : \"Test Vendor\", "
              "\"Version\" : \"1.2.0\" }, \"Attributes\" : { \"Read Only\" : true, \"Version\" : 1200 }, "
              "\"Metadata\" : { \"Genre\" : \"Blues\", \"Tempo\" : 120, \"Author\" : \"Me\" }, \"Programs\" : [ " +
                  program0 + ", " + program1 + " ], \"Default Program\" : 1 }");
}

TEST_F(ProgramBankTest, TheProductDescriptorNamesItselfInTheDocument)
{
    // Builds a bank from the shipped descriptor singleton and checks the identity it writes, its
    // version attribute and the number of parameter elements in the default program.
    ProgramBank bank("Factory", PluginProperties::getInstance());
    const Variant document = parse(write(bank));
    const Variant& application = document.getMember("Application");
    EXPECT_EQ(text(application.getMember("Name").getString()), "Quarnet");
    EXPECT_EQ(text(application.getMember("Vendor").getString()), "Kelm Audio");
    EXPECT_EQ(text(application.getMember("Version").getString()), "1.0.0");
    EXPECT_EQ(document.getMember("Attributes").getMember("Version").getInt(), 1000);
    EXPECT_EQ(document.getMember("Programs").getElement(0).getMember("Parameters").getSize(), 38);
}

TEST_F(ProgramBankTest, ADocumentReadsBackIntoTheSameBank)
{
    ProgramBank source("Rock", prototype, descriptor);
    source.addProgram(namedProgram("Lead", 0.25f, 0.75f), false);
    source.addProgram(namedProgram("Clean", 0.125f, 0.375f), false);
    source.programs[2]->setMetadataValue("Routing", "Stereo");
    source.currentIndex = 2;
    source.version = 900;
    source.setName("Rock"); // passes the version on to the programs
    // Set after setName, because a read-only bank ignores renaming.
    source.readOnly = true;
    source.metadata.set("Author", Variant("Me"));
    const std::string written = write(source);

    ProgramBank target("Other", prototype, descriptor);
    // The target starts with another name and a single program. A successful read replaces both.
    const OperationResult result = target.fromJSON(parse(written));
    ASSERT_TRUE(result.success) << text(result.message);
    EXPECT_EQ(text(result.message), "OK");
    EXPECT_EQ(text(target.name), "Rock");
    EXPECT_EQ(target.version, 900);
    EXPECT_TRUE(target.readOnly);
    EXPECT_EQ(target.currentIndex, 2);
    EXPECT_EQ(text(target.metadata.findEntry("Author")->value.getString()), "Me");
    EXPECT_EQ(programNames(target), (std::vector<std::string>{"Default", "Lead", "Clean"}));
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Program& read = *target.programs[i];
        const Program& original = *source.programs[i];
        EXPECT_EQ(text(read.bank), "Rock");
        EXPECT_EQ(read.version, 900);
        // Read values also become the defaults, which is why no program counts as modified.
        EXPECT_FALSE(read.isModified());
        for (int p = 0; p < 2; ++p)
        {
            EXPECT_FLOAT_EQ(read.parameters[p]->value, original.parameters[p]->value);
            EXPECT_FLOAT_EQ(read.parameters[p]->defaultValue, original.parameters[p]->value);
        }
        EXPECT_EQ(text(read.findMetadata("Routing")->value.getString()),
                  text(original.findMetadata("Routing")->value.getString()));
    }
    // Writing the read bank again reproduces the source text exactly, including member and
    // metadata order.
    EXPECT_EQ(write(target), written) << "a second write gives the same text";
}

TEST_F(ProgramBankTest, ReaderFailuresReportTheirStepAndKeepWhatEarlierStepsChanged)
{
    // A valid Application member that the failure cases below reuse.
    const std::string app = ", \"Application\" : { \"Name\" : \"Test Amp\" }";
    const struct
    {
        const char* what;
        std::string document;
        const char* message;
        bool readOnlyAfter;
        // Number of bank metadata entries expected after the failed read.
        int metadataAfter;
    } cases[] = {
        {"array root", "[ 1 ]", "JSON root is not an Object.", false, 0},
        {"no name", "{ \"Programs\" : [  ] }", "Program Bank Name not valid.", false, 0},
        {"number name", "{ \"Name\" : 3" + app + " }", "Program Bank Name not valid.", false, 0},
        {"no application", "{ \"Name\" : \"Jazz\", \"Attributes\" : { \"Read Only\" : true } }",
         "Application object not present.", false, 0},
        {"application a string", "{ \"Name\" : \"Jazz\", \"Application\" : \"Test Amp\" }",
         "Application object not present.", false, 0},
        {"no application name", "{ \"Name\" : \"Jazz\", \"Application\" : { \"Vendor\" : \"Test Vendor\" } }",
         "Application name not valid.", false, 0},
        {"other case", "{ \"Name\" : \"Jazz\", \"Application\" : { \"Name\" : \"test amp\" } }",
         "Application name doesn't match.", false, 0},
        {"metadata a number",
         "{ \"Name\" : \"Jazz\"" + app +
             ", \"Attributes\" : { \"Read Only\" : true, \"Version\" : 5 }, \"Metadata\" : 4 }",
         "Metadata object not valid.", true, 0},
        {"programs a number",
         "{ \"Name\" : \"Jazz\"" + app +
             ", \"Attributes\" : { \"Read Only\" : true }, \"Metadata\" : { \"Author\" : \"Me\" }, \"Programs\" : 2 }",
         "Error parsing programs array.", true, 1},
    };
    // The expected results show the order of the steps. Root, name, application presence and
    // application name are checked first, and the name must match exactly, including case. Read
    // Only is applied next, so it stays set after a later failure. Metadata is merged before
    // Programs is checked, which is why one entry remains when Programs is a number.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh bank per case, holding Default and Lead, with Lead current.
        ProgramBank bank("Rock", prototype, descriptor);
        bank.addProgram(namedProgram("Lead", 0.25f, 0.75f), true);
        const OperationResult result = bank.fromJSON(parse(c.document));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(text(result.message), c.message);
        EXPECT_EQ(bank.readOnly, c.readOnlyAfter);
        EXPECT_EQ(bank.metadata.count, c.metadataAfter);
        // Name, version and programs change only once the document is whole.
        EXPECT_EQ(text(bank.name), "Rock");
        EXPECT_EQ(bank.version, 1200);
        EXPECT_EQ(programNames(bank), (std::vector<std::string>{"Default", "Lead"}));
        EXPECT_EQ(bank.currentIndex, 1);
    }
}

TEST_F(ProgramBankTest, NamesThatWouldLeaveTheBanksFolderAreRefused)
{
    // Refused: any "..", path separators, a leading dot, the empty name, control characters and
    // DEL.
    const char* refused[] = {"../Escape", "..", "a..b",      "Sub/Bank",    "/abs",   "Back\\slash",
                             ".hidden",   "",   "Tab\tName", "Line\nBreak", "Del\x7f"};
    for (const char* name : refused)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ProgramBank::checkFileName(name).success);
        ProgramBank bank("Rock", prototype, descriptor);
        Variant json = Variant::createObject();
        json.setMember("Name", Variant(String(name)));
        json.setMember("Application", parse("{ \"Name\" : \"Test Amp\" }"));
        const OperationResult result = bank.fromJSON(json);
        EXPECT_FALSE(result.success);
        // rfind at position 0 tests for a prefix, so the message only has to start with this text.
        EXPECT_EQ(text(result.message).rfind("Program Bank Name can't be used as a file name", 0), 0u)
            << text(result.message);
        EXPECT_EQ(text(bank.name), "Rock");
        EXPECT_EQ(bank.programs.getSize(), 1);
    }
    // Accepted: spaces, non-ASCII letters, and dots that are inside the name or at its end.
    for (const char* name : {"Rock", "KELM AUDIO", "Live 1.2", "Ünïcode Bänk", "a.b.c", "trailing."})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ProgramBank::checkFileName(name).success);
    }
    // A null String is refused as well.
    EXPECT_FALSE(ProgramBank::checkFileName(String()).success);
}

TEST_F(ProgramBankTest, MissingAttributesGiveVersionZeroAndKeepReadOnly)
{
    ProgramBank bank("Rock", prototype, descriptor);
    bank.readOnly = true;
    // With no Attributes member, the version becomes 0 and Read Only keeps its current value.
    ASSERT_TRUE(bank.fromJSON(parse(documentHead("Jazz") + " }")).success);
    EXPECT_EQ(text(bank.name), "Jazz");
    EXPECT_EQ(bank.version, 0);
    EXPECT_TRUE(bank.readOnly);

    // Attributes without members: version 0, read-only unchanged.
    ASSERT_TRUE(
        bank.fromJSON(parse(documentHead("Jazz") + ", \"Attributes\" : { \"Read Only\" : 1, \"Version\" : 2.0 } }"))
            .success);
    EXPECT_EQ(bank.version, 0);
    EXPECT_TRUE(bank.readOnly);
}

TEST_F(ProgramBankTest, ABankWithoutProgramsHasNoCurrentProgram)
{
    // The cases are absent, null, empty, and only unreadable elements. Each read succeeds with no
    // programs, the current index becomes -1, and "Default Program" : 0 is ignored.
    for (const char* programs : {"", ", \"Programs\" : null", ", \"Programs\" : [  ]",
                                 ", \"Programs\" : [ 1, { \"Parameters\" : [  ] } ], \"Default Program\" : 0"})
    {
        SCOPED_TRACE(programs);
        ProgramBank bank("Rock", prototype, descriptor);
        const OperationResult result = bank.fromJSON(parse(documentHead() + programs + " }"));
        ASSERT_TRUE(result.success) << text(result.message);
        EXPECT_EQ(bank.programs.getSize(), 0);
        EXPECT_EQ(bank.currentIndex, -1);
    }
}

TEST_F(ProgramBankTest, ProgramElementsThatDoNotReadAreDroppedSilently)
{
    // Between the two readable programs sit an element with no Name, one with no Parameters, one
    // with a null Name and a bare string. All four are dropped without failing the read.
    const std::string document = documentHead() + ", \"Attributes\" : { \"Version\" : 77 }, \"Programs\" : [ " +
                                 programElement("First", 0.25) + ", { \"Parameters\" : [  ] }" // no Name
                                 + ", { \"Name\" : \"No Parameters\" }"                        // reader fails
                                 + ", { \"Name\" : null, \"Parameters\" : [  ] }"              // Name not a string
                                 + ", \"just text\", " + programElement("first", 0.75) +
                                 " ], \"Default Program\" : 1 }";
    ProgramBank bank("Rock", prototype, descriptor);
    const OperationResult result = bank.fromJSON(parse(document));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(text(result.message), "OK");
    // Unlike addProgram, reading does not merge names that differ only in case.
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"First", "first"})) << "a document may repeat a name";
    // "Default Program" : 1 indexes the list that was kept, which here is "first".
    EXPECT_EQ(bank.currentIndex, 1);
    EXPECT_FLOAT_EQ(bank.programs[0]->parameters[0]->value, 0.25f);
    EXPECT_FLOAT_EQ(bank.programs[1]->parameters[0]->value, 0.75f);
    for (const Program* p : bank.programs)
    {
        EXPECT_EQ(text(p->bank), "Rock");
        // Every program takes the version from the document's Attributes (77), not the
        // descriptor's.
        EXPECT_EQ(p->version, 77);
        // The prototype's layout: its Level and metadata, whatever the document holds.
        EXPECT_EQ(p->getNumParameters(), 2);
        EXPECT_FLOAT_EQ(p->parameters[1]->value, 0.5f);
        EXPECT_EQ(text(p->findMetadata("Routing")->value.getString()), "Mono");
    }
}

TEST_F(ProgramBankTest, ADamagedDefaultProgramFallsBackToTheFirstProgram)
{
    const struct
    {
        const char* member;
        int expected;
    } cases[] = {
        {"", 0},
        {", \"Default Program\" : 1", 1},
        {", \"Default Program\" : 2", 0},
        {", \"Default Program\" : 99", 0},
        {", \"Default Program\" : -1", 0},
        {", \"Default Program\" : 1.0", 0},
        {", \"Default Program\" : \"1\"", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.member);
        ProgramBank bank("Rock", prototype, descriptor);
        const std::string document = documentHead() + ", \"Programs\" : [ " + programElement("A", 0.1) + ", " +
                                     programElement("B", 0.2) + " ]" + c.member + " }";
        ASSERT_TRUE(bank.fromJSON(parse(document)).success);
        EXPECT_EQ(bank.currentIndex, c.expected);
    }
}

TEST_F(ProgramBankTest, OutsideValuesAreClampedAndNonFiniteOnesSkipped)
{
    // Built as a Variant: JSON text cannot carry a NaN.
    Variant parameters = Variant::createArray();
    // 2.5 lies above the unit range and is clamped. NaN is skipped, so that parameter keeps the
    // prototype's value.
    const double values[] = {2.5, std::numeric_limits<double>::quiet_NaN()};
    const char* names[] = {"Gain", "Level"};
    for (int i = 0; i < 2; ++i)
    {
        Variant element = Variant::createObject();
        element.setMember(names[i], Variant(values[i]));
        parameters.append(element);
    }
    Variant element = Variant::createObject();
    element.setMember("Name", Variant("Hot"));
    element.setMember("Parameters", parameters);
    Variant programs = Variant::createArray();
    programs.append(element);
    // Parses the document head and then attaches the Programs array, so the NaN never passes
    // through JSON text.
    Variant document = parse(documentHead() + " }");
    document.setMember("Programs", programs);

    ProgramBank bank("Rock", prototype, descriptor);
    ASSERT_TRUE(bank.fromJSON(document).success);
    ASSERT_EQ(bank.programs.getSize(), 1);
    EXPECT_EQ(bank.programs[0]->parameters[0]->value, 1.0f);
    EXPECT_EQ(bank.programs[0]->parameters[1]->value, 0.5f) << "the prototype's value stays";

    ASSERT_TRUE(
        bank.fromJSON(parse(documentHead() + ", \"Programs\" : [ " + programElement("Cold", -0.5) + " ] }")).success);
    EXPECT_EQ(bank.programs[0]->parameters[0]->value, 0.0f);
}

TEST_F(ProgramBankTest, MetadataOfADocumentIsAddedToTheBanksOwn)
{
    ProgramBank bank("Rock", prototype, descriptor);
    // Existing entries stay. A document key with the same name overwrites an entry, and a null
    // value is still stored as an entry.
    bank.metadata.set("Kept", Variant(1));
    bank.metadata.set("Author", Variant("Old"));
    ASSERT_TRUE(
        bank.fromJSON(parse(documentHead() + ", \"Metadata\" : { \"Author\" : \"New\", \"Notes\" : null } }")).success);
    EXPECT_EQ(bank.metadata.count, 3);
    EXPECT_EQ(bank.metadata.findEntry("Kept")->value.getInt(), 1);
    EXPECT_EQ(text(bank.metadata.findEntry("Author")->value.getString()), "New");
    EXPECT_TRUE(bank.metadata.findEntry("Notes")->value.isNull());
}

TEST_F(ProgramBankTest, AddProgramReplacesANameInAnyCaseInPlace)
{
    ProgramBank bank("Rock", prototype, descriptor);
    // With false the new program is appended, but the current index stays at 0.
    bank.addProgram(namedProgram("Lead", 0.25f, 0.25f), false);
    bank.addProgram(namedProgram("Clean", 0.5f, 0.5f), false);
    EXPECT_EQ(bank.currentIndex, 0) << "makeCurrent false does not move";
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"Default", "Lead", "Clean"}));

    // "LEAD" differs from "Lead" only in case, so it replaces index 1 in place and keeps its own
    // spelling.
    Program incoming = namedProgram("LEAD", 0.75f, 0.125f);
    incoming.setBank("Elsewhere", 3);
    bank.addProgram(incoming, false);
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"Default", "LEAD", "Clean"}));
    EXPECT_EQ(bank.currentIndex, 0);
    EXPECT_FLOAT_EQ(bank.programs[1]->parameters[0]->value, 0.75f);
    // The stored copy takes this bank's name and version, not the incoming program's "Elsewhere"
    // and 3.
    EXPECT_EQ(text(bank.programs[1]->bank), "Rock");
    EXPECT_EQ(bank.programs[1]->version, 1200);
    EXPECT_NE(bank.programs[1], &incoming) << "the bank holds copies only";
    EXPECT_EQ(text(incoming.bank), "Elsewhere");

    // Replacing "Clean" with true makes its slot, index 2, current. A new name is appended, and
    // true then makes the new last index current.
    bank.addProgram(namedProgram("clean", 0.0f, 0.0f), true);
    EXPECT_EQ(bank.currentIndex, 2);
    bank.addProgram(namedProgram("Crunch", 0.0f, 0.0f), true);
    EXPECT_EQ(bank.currentIndex, 3);
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"Default", "LEAD", "clean", "Crunch"}));
}

TEST_F(ProgramBankTest, AddingOneOfTheBanksOwnProgramsCopiesItBeforeReplacing)
{
    ProgramBank bank("Rock", prototype, descriptor);
    bank.addProgram(namedProgram("Lead", 0.25f, 0.75f), false);
    bank.programs[1]->setMetadataValue("Routing", "Stereo");
    // Passes a reference to the bank's own element. The bank copies it before replacing, so the
    // values and the metadata survive.
    bank.addProgram(*bank.programs[1], true);
    ASSERT_EQ(programNames(bank), (std::vector<std::string>{"Default", "Lead"}));
    EXPECT_EQ(bank.currentIndex, 1);
    EXPECT_FLOAT_EQ(bank.programs[1]->parameters[0]->value, 0.25f);
    EXPECT_FLOAT_EQ(bank.programs[1]->parameters[1]->value, 0.75f);
    EXPECT_EQ(text(bank.programs[1]->findMetadata("Routing")->value.getString()), "Stereo");
}

TEST_F(ProgramBankTest, RenamingMovesEveryProgramUnlessReadOnly)
{
    ProgramBank bank("Rock", prototype, descriptor);
    bank.addProgram(namedProgram("Lead", 0.25f, 0.75f), false);
    // Renaming also updates each program's bank name, while the version stays 1200.
    bank.setName("Blues");
    EXPECT_EQ(text(bank.name), "Blues");
    for (const Program* p : bank.programs)
    {
        EXPECT_EQ(text(p->bank), "Blues");
        EXPECT_EQ(p->version, 1200);
    }
    bank.readOnly = true;
    // A read-only bank ignores setName, so neither the bank nor its programs change.
    bank.setName("Jazz");
    EXPECT_EQ(text(bank.name), "Blues");
    EXPECT_EQ(text(bank.programs[1]->bank), "Blues");
}

TEST_F(ProgramBankTest, CopiesAreDeepAndCarryTheirOwnName)
{
    ProgramBank source("Rock", prototype, descriptor);
    source.addProgram(namedProgram("Lead", 0.25f, 0.75f), true);
    // Gives program 0 a stale bank name. The copy must overwrite it with its own name and version.
    source.programs[0]->setBank("Stale", 5);
    source.metadata.set("Author", Variant("Me"));
    source.readOnly = true;

    ProgramBank copy(source);
    EXPECT_EQ(text(copy.name), "Rock");
    EXPECT_EQ(copy.currentIndex, 1);
    EXPECT_TRUE(copy.readOnly);
    EXPECT_EQ(copy.descriptor, &descriptor);
    EXPECT_EQ(copy.metadata.count, 1);
    EXPECT_EQ(programNames(copy), programNames(source));
    EXPECT_EQ(text(copy.programs[0]->bank), "Rock") << "every copied program carries the copy's name";
    EXPECT_EQ(copy.programs[0]->version, 1200);
    // The copy holds distinct Program objects, so changing one copy leaves the source alone, as
    // the next lines check.
    EXPECT_NE(copy.programs[1], source.programs[1]);
    copy.programs[1]->setParameterValue(0, 0.9f);
    copy.metadata.set("Author", Variant("You"));
    EXPECT_FLOAT_EQ(source.programs[1]->parameters[0]->value, 0.25f);
    EXPECT_EQ(text(source.metadata.findEntry("Author")->value.getString()), "Me");

    ProgramBank assigned("Jazz", descriptor);
    assigned.metadata.set("Gone", Variant(1));
    // Assignment replaces metadata, programs and prototype instead of merging, so "Gone"
    // disappears.
    assigned = source;
    EXPECT_EQ(text(assigned.name), "Rock");
    EXPECT_EQ(programNames(assigned), programNames(source));
    EXPECT_EQ(assigned.metadata.count, 1);
    EXPECT_EQ(assigned.metadata.findEntry("Gone"), nullptr);
    EXPECT_EQ(assigned.prototype.getNumParameters(), 2);
    EXPECT_EQ(text(assigned.prototype.parameters[0]->name), "Gain");
    EXPECT_EQ(text(assigned.programs[0]->bank), "Rock");

    const ProgramBank& same = assigned;
    // Self-assignment must leave the programs in place.
    assigned = same;
    EXPECT_EQ(programNames(assigned), programNames(source));
}

TEST_F(ProgramBankTest, BanksAreEqualByNameIgnoringCase)
{
    const ProgramBank a("Rock", descriptor);
    const ProgramBank b("ROCK", prototype, descriptor);
    const ProgramBank c("Rocks", descriptor);
    // Equality compares names only, ignoring case. a and b are equal even though b was built from
    // a different prototype.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

TEST(ProgramComparator, OrdersNamesWithoutRegardToCase)
{
    Program apple(String(), 0), banana(String(), 0), upperBanana(String(), 0);
    apple.name = "Apple";
    banana.name = "banana";
    upperBanana.name = "BANANA";
    // A shared comparator instance that compares program names without regard to case.
    const auto& comparator = ProgramBank::ProgramComparator::getInstance();
    EXPECT_GT(comparator.compare(&banana, &apple), 0);
    EXPECT_LT(comparator.compare(&apple, &banana), 0);
    EXPECT_EQ(comparator.compare(&banana, &upperBanana), 0);
    EXPECT_TRUE(comparator.equals(&banana, &upperBanana));
    EXPECT_FALSE(comparator.equals(&apple, &banana));

    AudioApplicationDescriptor descriptor = makeDescriptor();
    ProgramBank bank("Rock", makePrototype(), descriptor);
    bank.addProgram(namedProgram("crunch", 0, 0), false);
    bank.addProgram(namedProgram("Big", 0, 0), false);
    bank.addProgram(namedProgram("apple", 0, 0), false);
    // The last argument is the last index, so size - 1 sorts all four programs. The result is in
    // case-insensitive name order.
    bank.programs.sort(comparator, 0, bank.programs.getSize() - 1);
    EXPECT_EQ(programNames(bank), (std::vector<std::string>{"apple", "Big", "crunch", "Default"}));
}
