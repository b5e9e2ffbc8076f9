/*
 * Tests ProgramBankAggregator, a list of ProgramBank values that shares one
 * AudioApplicationDescriptor and tracks a current bank index. Lookup by name ignores case, and
 * appending a name that is already present, in any case, is refused. toJSON writes a "Program
 * Banks" array built from each bank's own toJSON, plus the "Default Program Bank" index. fromJSON
 * rebuilds the list from such a document. It drops any bank that does not read, that belongs to
 * another application, or that repeats a name. It keeps the current index inside the list, and on
 * a failed read it leaves the list unchanged.
 */
#include "framework/ProgramBankAggregator.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using framework_test::text;
// Shorthand for the helper that turns JSON text into a Variant.
constexpr auto parse = framework_test::parseJSON;
using Vantor::AudioApplicationDescriptor;
using Vantor::OperationResult;
using Vantor::ProgramBank;
using Vantor::ProgramBankAggregator;
using Vantor::String;
using Vantor::Variant;

namespace
{

// Builds a minimal bank document with a single program "P". The program sets "Parameter 1", the
// generic name that a descriptor-built prototype gives index 1.
std::string bankDocument(const char* name, const char* application = "Test Amp")
{
    return std::string("{ \"Name\" : \"") + name + "\", \"Application\" : { \"Name\" : \"" + application +
           "\" }, \"Programs\" : [ { \"Name\" : \"P\", \"Parameters\" : [ { \"Parameter 1\" : 0.25 } ] } ] }";
}

class ProgramBankAggregatorTest : public ::testing::Test
{
protected:
    ProgramBankAggregatorTest()
    {
        // Documents pass only if their "Application" name matches this name, and banks built from
        // the descriptor get two parameters.
        descriptor.setName("Test Amp");
        descriptor.setNumParameters(2);
    }

    // Returns the bank names in list order, so whole lists can be compared in one assertion.
    std::vector<std::string> bankNames() const
    {
        std::vector<std::string> names;
        for (const ProgramBank& bank : list.banks)
            names.push_back(text(bank.name));
        return names;
    }

    AudioApplicationDescriptor descriptor;
    // Declared after descriptor so it is constructed after it. The list keeps the descriptor's
    // address, which the first test checks.
    ProgramBankAggregator list{descriptor};
};

} // namespace

TEST_F(ProgramBankAggregatorTest, ANewListHasNoBanks)
{
    EXPECT_EQ(list.banks.getSize(), 0);
    // A new list has no current bank, shown by -1.
    EXPECT_EQ(list.currentIndex, -1);
    EXPECT_EQ(list.descriptor, &descriptor);
    EXPECT_EQ(list.indexOfBank("Default"), -1);
    EXPECT_EQ(list.indexOfBank(String()), -1);
}

TEST_F(ProgramBankAggregatorTest, FindsBanksIgnoringCaseAndHoldsEachNameOnce)
{
    EXPECT_TRUE(list.banks.append(ProgramBank("Rock", descriptor)));
    EXPECT_TRUE(list.banks.append(ProgramBank("Jazz", descriptor)));
    // The refused append returns false and adds nothing, so the list still has two banks.
    EXPECT_FALSE(list.banks.append(ProgramBank("JAZZ", descriptor))) << "names equal ignoring case are one bank";
    EXPECT_EQ(list.indexOfBank("jazz"), 1);
    EXPECT_EQ(list.indexOfBank("ROCK"), 0);
    EXPECT_EQ(list.indexOfBank("Blues"), -1);
    EXPECT_EQ(list.indexOfBank(String()), -1);
    EXPECT_EQ(list.indexOfBank(String::empty), -1);
}

TEST_F(ProgramBankAggregatorTest, WritesTheBankListDocument)
{
    Variant empty = Variant::createObject();
    list.toJSON(empty);
    // Even an empty list writes both members: an empty array and a default index of -1.
    EXPECT_EQ(text(Vantor::JSON::toString(empty)), "{ \"Program Banks\" : [  ], \"Default Program Bank\" : -1 }");

    list.banks.append(ProgramBank("Rock", descriptor));
    list.banks.append(ProgramBank("Jazz", descriptor));
    list.currentIndex = 1;
    Variant out = Variant::createObject();
    list.toJSON(out);
    Variant rock = Variant::createObject();
    list.banks[0].toJSON(rock);
    Variant jazz = Variant::createObject();
    list.banks[1].toJSON(jazz);
    // Each bank appears exactly as its own toJSON writes it, the banks are joined by ", ", and the
    // current index is written last.
    EXPECT_EQ(text(Vantor::JSON::toString(out)), "{ \"Program Banks\" : [ " + text(Vantor::JSON::toString(rock)) +
                                                     ", " + text(Vantor::JSON::toString(jazz)) +
                                                     " ], \"Default Program Bank\" : 1 }");
}

TEST_F(ProgramBankAggregatorTest, ReadsBackWhatItWrote)
{
    list.banks.append(ProgramBank("Rock", descriptor));
    list.banks.append(ProgramBank("Jazz", descriptor));
    // Changing one value in Jazz's program lets the read-back check that program data survives the
    // round trip.
    list.banks[1].programs[0]->setParameterValue(1, 0.75f);
    list.currentIndex = 1;
    Variant out = Variant::createObject();
    list.toJSON(out);

    ProgramBankAggregator other(descriptor);
    // The document is turned into text and parsed again, so the round trip passes through the JSON
    // writer as well.
    const OperationResult result = other.fromJSON(parse(text(Vantor::JSON::toString(out))));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(text(result.message), "OK");
    ASSERT_EQ(other.banks.getSize(), 2);
    EXPECT_EQ(text(other.banks[0].name), "Rock");
    EXPECT_EQ(text(other.banks[1].name), "Jazz");
    EXPECT_EQ(other.currentIndex, 1);
    EXPECT_FLOAT_EQ(other.banks[1].programs[0]->parameters[1]->value, 0.75f);
    // Each program read in takes the name of the bank it was read into.
    EXPECT_EQ(text(other.banks[1].programs[0]->bank), "Jazz");
}

TEST_F(ProgramBankAggregatorTest, ReaderFailuresLeaveTheListAlone)
{
    list.banks.append(ProgramBank("Rock", descriptor));
    list.currentIndex = 0;
    const struct
    {
        const char* document;
        const char* message;
    } cases[] = {
        {"[  ]", "JSON root is not an Object."},
        {"{  }", "Program Banks not found."},
        {"{ \"Program Banks\" : { \"Name\" : \"Jazz\" } }", "Program Banks not found."},
    };
    // Each case fails before any bank is read, so the list still holds "Rock" and the current
    // index stays 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.document);
        const OperationResult result = list.fromJSON(parse(c.document));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(text(result.message), c.message);
        EXPECT_EQ(bankNames(), (std::vector<std::string>{"Rock"}));
        EXPECT_EQ(list.currentIndex, 0);
    }
}

TEST_F(ProgramBankAggregatorTest, DropsBanksThatDoNotReadOrRepeatAName)
{
    list.banks.append(ProgramBank("Old", descriptor));
    // Of these seven elements, "ROCK" repeats Rock ignoring case, "Jazz" names another
    // application, the object has no Name, 7 is not an object and "../Up" cannot be a file name.
    // Only Rock and Blues remain.
    const std::string document = "{ \"Program Banks\" : [ " + bankDocument("Rock") + ", " + bankDocument("ROCK") +
                                 ", " + bankDocument("Jazz", "Other Amp") + ", { \"Programs\" : [  ] }, 7, " +
                                 bankDocument("../Up") + ", " + bankDocument("Blues") +
                                 " ], \"Default Program Bank\" : 1 }";
    const OperationResult result = list.fromJSON(parse(document));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(text(result.message), "OK");
    // A successful read replaces the whole list, so the earlier "Old" bank is gone.
    EXPECT_EQ(bankNames(), (std::vector<std::string>{"Rock", "Blues"}));
    EXPECT_EQ(list.currentIndex, 1);

    // Read into a bank built from the descriptor: generic parameter names.
    const ProgramBank& rock = list.banks[0];
    ASSERT_EQ(rock.programs.getSize(), 1);
    EXPECT_EQ(text(rock.programs[0]->name), "P");
    // The parameter count comes from the descriptor (2), not from the single value in the
    // document.
    EXPECT_EQ(rock.programs[0]->getNumParameters(), 2);
    EXPECT_FLOAT_EQ(rock.programs[0]->parameters[1]->value, 0.25f);
    EXPECT_EQ(rock.programs[0]->metadata.count, 0);
    // The prototype's model is the descriptor's name.
    EXPECT_EQ(text(rock.prototype.model), "Test Amp");
}

TEST_F(ProgramBankAggregatorTest, ADamagedDefaultProgramBankStaysInsideTheList)
{
    const struct
    {
        const char* banks;
        const char* member;
        int expected;
    } cases[] = {
        {"two", "", 0},
        {"two", ", \"Default Program Bank\" : 1", 1},
        {"two", ", \"Default Program Bank\" : 2", 0},
        {"two", ", \"Default Program Bank\" : -5", 0},
        {"two", ", \"Default Program Bank\" : true", 0},
        {"none", "", -1},
        {"none", ", \"Default Program Bank\" : 0", -1},
    };
    // The same list is reused across cases, and each successful read replaces it. A missing,
    // out-of-range, negative or non-integer default gives 0, and a list with no banks always gives
    // -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.banks) + c.member);
        const std::string banks =
            std::string(c.banks) == "two" ? bankDocument("Rock") + ", " + bankDocument("Jazz") : "";
        ASSERT_TRUE(list.fromJSON(parse("{ \"Program Banks\" : [ " + banks + " ]" + c.member + " }")).success);
        EXPECT_EQ(list.currentIndex, c.expected);
    }
}
