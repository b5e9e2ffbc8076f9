// A user's first start after a system-wide installation, through the
// processor as a host or the program constructs it: the process runs with a
// HOME and a system data folder of its own ($VANTOR_COMMON_APPDATA), which
// holds the shipped factory bank where the package puts it, and each test
// arranges the user's Banks folder before it constructs processors.

#include "amp/processor/RoVaAudioApplication.h"
#include "framework/PluginProperties.h"

#include "core/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using QuarnetTest::TemporaryFolder;

namespace
{

// Made before the first test: the folders are found once per process.
class FirstStartEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<TemporaryFolder>();
        system = std::make_unique<TemporaryFolder>();
        ::setenv("HOME", home->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*home / ".local/share").c_str(), 1);
        ::setenv("VANTOR_COMMON_APPDATA", system->path().c_str(), 1);
        const std::string banks = *system / "Kelm Audio/Quarnet/Banks";
        ASSERT_EQ(std::system(("mkdir -p '" + banks + "'").c_str()), 0);
        ASSERT_TRUE(TemporaryFolder::writeFile(banks + "/KELM AUDIO.bank", factoryBank()));
    }

    void TearDown() override
    {
        home.reset();
        system.reset();
    }

    static std::string factoryBank() { return TemporaryFolder::readFile(QUARNET_FACTORY_BANK); }

private:
    std::unique_ptr<TemporaryFolder> home, system;
};

::testing::Environment* const firstStart = ::testing::AddGlobalTestEnvironment(new FirstStartEnvironment);

std::string textOf(const Vantor::String& s)
{
    return s.isNull() ? std::string() : std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

std::string banksFolder()
{
    return textOf(PluginProperties::getInstance().getBanksFolder().getPath());
}

void removeBanksFolder()
{
    ASSERT_EQ(std::system(("rm -rf '" + banksFolder() + "'").c_str()), 0);
}

struct StartedOn
{
    std::string bank, program;
};

StartedOn startProcessor()
{
    RoVaAudioApplication processor;
    StartedOn on;
    if (Vantor::ProgramBank* bank = processor.findCurrentBank())
        on.bank = textOf(bank->name);
    if (Vantor::Program* program = processor.findCurrentProgram())
        on.program = textOf(program->getName());
    return on;
}

} // namespace

TEST(FirstStart, TheFactoryBankIsCopiedIntoANewBanksFolder)
{
    ASSERT_FALSE(FirstStartEnvironment::factoryBank().empty());
    const std::string systemBanks = textOf(PluginProperties::getInstance().getFactoryBanksFolder().getPath());
    EXPECT_EQ(systemBanks, std::string(std::getenv("VANTOR_COMMON_APPDATA")) + "/Kelm Audio/Quarnet/Banks");
    removeBanksFolder();

    const StartedOn on = startProcessor();
    EXPECT_EQ(on.bank, "KELM AUDIO");
    EXPECT_EQ(on.program, "American Clean");
    EXPECT_EQ(TemporaryFolder::entriesOf(banksFolder()), std::vector<std::string>{"KELM AUDIO.bank"});
    EXPECT_EQ(TemporaryFolder::readFile(banksFolder() + "/KELM AUDIO.bank"), FirstStartEnvironment::factoryBank());
    const std::string parent = banksFolder().substr(0, banksFolder().rfind('/'));
    EXPECT_EQ(TemporaryFolder::entriesOf(parent), std::vector<std::string>{"Banks"}) << "no copies left beside it";
}

TEST(FirstStart, AnExistingBanksFolderIsLeftAsTheUserMadeIt)
{
    const std::string factory = FirstStartEnvironment::factoryBank();
    std::string changed = factory;
    changed.replace(changed.find("American Clean"), 14, "American Crunch");

    struct Case
    {
        const char* what;
        // Run on the Banks folder after a first start copied the factory bank.
        std::string arrange;
        std::vector<std::string> left;
        std::string bank, program;
    } cases[] = {
        {"emptied", "rm -f *.bank", {}, "Default", "Default"},
        {"the factory bank deleted, another bank made",
         "rm 'KELM AUDIO.bank' && cp /dev/null Mine.bank",
         {"Mine.bank"},
         "Default",
         "Default"},
        // As the editor renames a bank: a file of the new name, the old one gone.
        {"the factory bank renamed",
         "sed 's/KELM AUDIO/MY AMP/g' 'KELM AUDIO.bank' >'MY AMP.bank' && rm 'KELM AUDIO.bank'",
         {"MY AMP.bank"},
         "Default",
         "Default"},
        {"the factory bank changed", "", {"KELM AUDIO.bank"}, "KELM AUDIO", "American Crunch"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        removeBanksFolder();
        ASSERT_EQ(startProcessor().bank, "KELM AUDIO");
        if (c.arrange.empty())
        {
            ASSERT_TRUE(TemporaryFolder::writeFile(banksFolder() + "/KELM AUDIO.bank", changed));
        }
        else
        {
            ASSERT_EQ(std::system(("cd '" + banksFolder() + "' && " + c.arrange).c_str()), 0);
        }

        // The next start, and the one after, find the folder as it was left.
        for (int start = 0; start < 2; ++start)
        {
            const StartedOn on = startProcessor();
            EXPECT_EQ(TemporaryFolder::entriesOf(banksFolder()), c.left);
            EXPECT_EQ(on.bank, c.bank);
            EXPECT_EQ(on.program, c.program);
        }
        if (c.arrange.empty())
        {
            EXPECT_EQ(TemporaryFolder::readFile(banksFolder() + "/KELM AUDIO.bank"), changed);
        }
    }
}

TEST(FirstStart, AnEmptyBanksFolderMadeBeforeTheFirstStartStaysEmpty)
{
    removeBanksFolder();
    ASSERT_EQ(std::system(("mkdir -p '" + banksFolder() + "'").c_str()), 0);
    const StartedOn on = startProcessor();
    EXPECT_EQ(TemporaryFolder::entriesOf(banksFolder()), std::vector<std::string>{});
    EXPECT_EQ(on.bank, "Default");
}

// A host that opens several instances at once on its threads (or restores
// a session): each one starts on the factory bank, none on an empty or
// half-filled folder.
TEST(FirstStart, InstancesConstructedAtOnceAllStartOnTheFactoryBank)
{
    removeBanksFolder();
    constexpr int instances = 6;
    std::atomic<int> ready{0};
    std::vector<StartedOn> started(instances);
    std::vector<std::thread> threads;
    for (int i = 0; i < instances; ++i)
        threads.emplace_back(
            [&, i]
            {
                ready.fetch_add(1);
                while (ready.load() < instances)
                    std::this_thread::yield();
                started[static_cast<size_t>(i)] = startProcessor();
            });
    for (std::thread& t : threads)
        t.join();
    for (const StartedOn& on : started)
    {
        EXPECT_EQ(on.bank, "KELM AUDIO");
        EXPECT_EQ(on.program, "American Clean");
    }
    EXPECT_EQ(TemporaryFolder::entriesOf(banksFolder()), std::vector<std::string>{"KELM AUDIO.bank"});
    EXPECT_EQ(TemporaryFolder::readFile(banksFolder() + "/KELM AUDIO.bank"), FirstStartEnvironment::factoryBank());
    const std::string parent = banksFolder().substr(0, banksFolder().rfind('/'));
    EXPECT_EQ(TemporaryFolder::entriesOf(parent), std::vector<std::string>{"Banks"});
}
