// The factory banks of an installation reach a user's Banks folder only when
// that folder does not exist yet, whole or not at all, however many
// instances start at once.

#include "framework/FactoryBankCopy.h"

#include "core/TemporaryFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using QuarnetTest::TemporaryFolder;
using Vantor::File;
using Vantor::String;

namespace
{

bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A process id that no process has any more.
pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class FactoryBankCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(user.path().empty());
        ASSERT_FALSE(system.path().empty());
        ::mkdir((user / "Quarnet").c_str(), 0777);
        ::mkdir(factory().c_str(), 0777);
    }

    std::string factory() const { return system / "Banks"; }
    std::string banks() const { return user / "Quarnet/Banks"; }

    void installFactoryBank(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(TemporaryFolder::writeFile(factory() + "/" + name, bytes));
        installed[name] = bytes;
    }

    Vantor::OperationResult copy() const
    {
        return Vantor::copyFactoryBanksAtFirstStart(File(banks().c_str()), File(factory().c_str()), String(".bank"));
    }

    // The Banks folder holds exactly the installed banks, byte for byte.
    void expectEveryFactoryBank() const
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : installed)
        {
            names.push_back(name);
            EXPECT_EQ(TemporaryFolder::readFile(banks() + "/" + name), bytes) << name;
        }
        EXPECT_EQ(TemporaryFolder::entriesOf(banks()), names);
    }

    TemporaryFolder user, system;
    std::map<std::string, std::string> installed;
};

} // namespace

TEST_F(FactoryBankCopy, AMissingBanksFolderGetsEveryFactoryBankAndNothingElse)
{
    installFactoryBank("KELM AUDIO.bank", "{\"Name\": \"KELM AUDIO\"}");
    installFactoryBank("Extra.bank", "{\"Name\": \"Extra\"}");
    // Not banks: other extensions, a bank kept aside, a folder.
    ASSERT_TRUE(TemporaryFolder::writeFile(factory() + "/README", "text"));
    ASSERT_TRUE(TemporaryFolder::writeFile(factory() + "/Old.bank.damaged", "x"));
    ::mkdir((factory() + "/Folder.bank").c_str(), 0777);

    const Vantor::OperationResult result = copy();
    EXPECT_TRUE(result.success) << result.message.getBytes();
    expectEveryFactoryBank();
    EXPECT_EQ(TemporaryFolder::entriesOf(user / "Quarnet"), std::vector<std::string>{"Banks"})
        << "nothing left beside it";
    // The copy may be read by whoever may read the installed file.
    ASSERT_EQ(::chmod((factory() + "/Extra.bank").c_str(), 0640), 0);
    ASSERT_EQ(std::system(("rm -rf '" + banks() + "'").c_str()), 0);
    EXPECT_TRUE(copy().success);
    struct stat info;
    ASSERT_EQ(::stat((banks() + "/Extra.bank").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FactoryBankCopy, AnExistingBanksFolderIsNeverTouched)
{
    installFactoryBank("KELM AUDIO.bank", "factory");
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> userFiles;
    } cases[] = {
        {"empty", {}},
        {"the factory bank changed by the user", {{"KELM AUDIO.bank", "changed"}}},
        {"the factory bank renamed", {{"MY AMP.bank", "factory"}}},
        {"only banks of the user's own", {{"Mine.bank", "mine"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(("rm -rf '" + banks() + "' && mkdir '" + banks() + "'").c_str()), 0);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : c.userFiles)
        {
            ASSERT_TRUE(TemporaryFolder::writeFile(banks() + "/" + name, bytes));
            names.push_back(name);
        }
        EXPECT_TRUE(copy().success);
        EXPECT_EQ(TemporaryFolder::entriesOf(banks()), names);
        for (const auto& [name, bytes] : c.userFiles)
            EXPECT_EQ(TemporaryFolder::readFile(banks() + "/" + name), bytes);
    }
    // Something else in the Banks folder's place stays as it is too.
    ASSERT_EQ(std::system(("rm -rf '" + banks() + "'").c_str()), 0);
    ASSERT_TRUE(TemporaryFolder::writeFile(banks(), "not a folder"));
    EXPECT_TRUE(copy().success);
    EXPECT_EQ(TemporaryFolder::readFile(banks()), "not a folder");
}

TEST_F(FactoryBankCopy, WithoutFactoryBanksNoBanksFolderIsMade)
{
    // A later installation still reaches the user's first start then.
    ASSERT_TRUE(TemporaryFolder::writeFile(factory() + "/README", "no banks here"));
    EXPECT_TRUE(copy().success);
    EXPECT_FALSE(TemporaryFolder::exists(banks()));

    ASSERT_EQ(std::system(("rm -rf '" + factory() + "'").c_str()), 0);
    EXPECT_TRUE(copy().success);
    EXPECT_FALSE(TemporaryFolder::exists(banks()));
    EXPECT_EQ(TemporaryFolder::entriesOf(user / "Quarnet"), std::vector<std::string>{});
}

TEST_F(FactoryBankCopy, AFailureIsReportedAndLeavesNothing)
{
    installFactoryBank("KELM AUDIO.bank", "factory");
    // The Banks folder's parent cannot be made: a file stands in its way.
    ASSERT_EQ(::rmdir((user / "Quarnet").c_str()), 0);
    ASSERT_TRUE(TemporaryFolder::writeFile(user / "Quarnet", "a file"));
    const Vantor::OperationResult result = copy();
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(TemporaryFolder::readFile(user / "Quarnet"), "a file");
    EXPECT_EQ(TemporaryFolder::entriesOf(user.path()), std::vector<std::string>{"Quarnet"});
}

TEST_F(FactoryBankCopy, CopiesLeftByAProcessThatIsGoneAreCleared)
{
    installFactoryBank("KELM AUDIO.bank", "factory");
    // A process killed while it copied, and one still copying.
    const std::string stale = user / ("Quarnet/.Banks.tmp-" + std::to_string(endedProcessId()) + "-0");
    const std::string live = user / ("Quarnet/.Banks.tmp-" + std::to_string(::getppid()) + "-3");
    for (const std::string& folder : {stale, live})
    {
        ::mkdir(folder.c_str(), 0777);
        ASSERT_TRUE(TemporaryFolder::writeFile(folder + "/KELM AUDIO.bank", "fact"));
    }

    EXPECT_TRUE(copy().success);
    expectEveryFactoryBank();
    EXPECT_FALSE(TemporaryFolder::exists(stale));
    EXPECT_EQ(TemporaryFolder::readFile(live + "/KELM AUDIO.bank"), "fact") << "a live process's copies stay";
}

// Several programs start for the first time at once (a host scanning while
// the program opens): every one of them succeeds, and whoever looks at the
// Banks folder meanwhile sees no folder or every bank complete, never a
// part of the set or of a bank.
TEST_F(FactoryBankCopy, InstancesStartingAtOnceNeverShowAPartOfTheBanks)
{
    // Large enough that copying takes a while.
    installFactoryBank("KELM AUDIO.bank", std::string(4 << 20, 'k'));
    installFactoryBank("Second.bank", std::string(1 << 20, 's'));
    installFactoryBank("Third.bank", "third");

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            char go;
            ::close(start[1]);
            const bool started = ::read(start[0], &go, 1) == 0;
            ::_exit(started && copy().success ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]); // every child starts now

    // Looks at the Banks folder again and again until every child has ended.
    std::string seen;
    int looks = 0;
    std::vector<int> statuses;
    const auto look = [&]
    {
        ++looks;
        if (!isDirectory(banks()))
            return;
        std::vector<std::string> expected;
        for (const auto& [name, bytes] : installed)
            expected.push_back(name);
        const std::vector<std::string> names = TemporaryFolder::entriesOf(banks());
        if (names != expected && seen.empty())
            seen = "a Banks folder holding " + std::to_string(names.size()) + " entries";
        for (const auto& [name, bytes] : installed)
            if (TemporaryFolder::readFile(banks() + "/" + name) != bytes && seen.empty())
                seen = name + " incomplete";
    };
    const auto allEnded = [&]
    {
        int status = 0;
        while (::waitpid(-1, &status, WNOHANG) > 0)
            statuses.push_back(status);
        return statuses.size() == children.size();
    };
    const ::testing::AssertionResult ended = quarnet_test::waitUntil(allEnded, look);
    if (!ended)
        for (pid_t child : children)
            ::kill(child, SIGKILL);
    ASSERT_TRUE(ended) << statuses.size() << " of " << children.size() << " instances ended";
    EXPECT_EQ(seen, "") << "after " << looks << " looks";
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expectEveryFactoryBank();
    EXPECT_EQ(TemporaryFolder::entriesOf(user / "Quarnet"), std::vector<std::string>{"Banks"})
        << "the losers removed their copies";
}
