// Files stored by an earlier release (tests/data/stored/, written by the
// build of 9166617): a host's state block and a bank file the editor saved.
// They load as they did then: every parameter and the routing as that build
// read them, and the state saves back byte for byte.

#include "ProcessorTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace stored_files_test
{

using namespace processor_test;

namespace
{

std::string storedFile(const std::string& name)
{
    const char* data = std::getenv("QUARNET_TEST_DATA");
    return QuarnetTest::TemporaryFolder::readFile(std::string(data != nullptr ? data : "") + "/stored/" + name);
}

// What the earlier build read: per program, its 38 values (hexadecimal
// floats, exact) and its routing.
struct Reading
{
    std::string program;
    std::vector<float> values;
    std::string routing;
};

std::vector<Reading> readingsIn(const std::string& text)
{
    std::vector<Reading> readings(1);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("program ", 0) == 0)
        {
            if (!readings.back().values.empty())
                readings.emplace_back();
            readings.back().program = line.substr(8);
        }
        else if (line.rfind("routing ", 0) == 0)
            readings.back().routing = line.substr(8);
        else if (!line.empty())
            readings.back().values.push_back(std::strtof(line.substr(line.find(' ') + 1).c_str(), nullptr));
    }
    return readings;
}

Reading readingOf(RoVaAudioApplication& processor)
{
    processor.getProgramBankAggregator();
    const Vantor::Program* program = processor.findCurrentProgram();
    Reading r;
    r.program = std::string(program->name.getBytes(), size_t(program->name.byteLength()));
    for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        r.values.push_back(program->parameters[i]->value.load());
    const Vantor::Variant& routing = processor.getProgramMetadata(RoVaMetadata::routingKey);
    r.routing = routing.isString() ? std::string(routing.getString().getBytes()) : "-";
    return r;
}

void expectSame(const Reading& loaded, const Reading& stored)
{
    ASSERT_EQ(loaded.values.size(), stored.values.size());
    for (size_t i = 0; i < stored.values.size(); ++i)
        EXPECT_EQ(loaded.values[i], stored.values[i]) << "parameter " << i;
    EXPECT_EQ(loaded.routing, stored.routing);
}

} // namespace

TEST(StoredFiles, AStateBlockOfTheEarlierReleaseRestoresItsValuesAndSavesBackTheSameBytes)
{
    const std::string state = storedFile("state-9166617.bin");
    ASSERT_FALSE(state.empty());
    const std::vector<Reading> stored = readingsIn(storedFile("state-9166617.expected"));
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].values.size(), size_t(RoVaAudioApplication::numParameters));

    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    processor.setStateInformation(state.data(), int(state.size()));
    expectSame(readingOf(processor), stored[0]);
    for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        EXPECT_EQ(processor.getParameters()[i]->getValue(), stored[0].values[size_t(i)]) << i;
    juce::MemoryBlock again;
    processor.getStateInformation(again);
    EXPECT_EQ(std::string(static_cast<const char*>(again.getData()), again.getSize()), state);
}

TEST(StoredFiles, ABankFileOfTheEarlierReleaseLoadsEveryProgramAsItDid)
{
    const std::string bank = storedFile("My Sounds.bank");
    ASSERT_FALSE(bank.empty());
    const std::vector<Reading> stored = readingsIn(storedFile("My Sounds.expected"));
    ASSERT_EQ(stored.size(), 2u);

    clearBanksFolder();
    writeBankFile("My Sounds.bank", bank);
    RoVaAudioApplication processor;
    Vantor::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    int index = -1;
    for (int i = 0; i < banks.banks.getSize(); ++i)
        if (banks.banks[i].name == "My Sounds")
            index = i;
    ASSERT_GE(index, 0);
    processor.selectBank(index);
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(stored[size_t(k)].program);
        processor.selectProgram(k, true);
        const Reading loaded = readingOf(processor);
        EXPECT_EQ(loaded.program, stored[size_t(k)].program);
        expectSame(loaded, stored[size_t(k)]);
    }
}

} // namespace stored_files_test
