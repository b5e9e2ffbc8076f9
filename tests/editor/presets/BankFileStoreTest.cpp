#include "editor/presets/PresetTestSupport.h"

#include "core/InterProcessLock.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PresetTest;

namespace
{

Vantor::ProgramBank bankNamed(const char* name)
{
    Vantor::ProgramBank bank(name, framework_test::makeDefaultProgram(), framework_test::testDescriptor());
    bank.programs[0]->setName("Only");
    return bank;
}

// A change that appends a program "Added".
bool addOne(Vantor::ProgramBank& fileBank)
{
    Vantor::Program added(fileBank.prototype);
    added.setName("Added");
    fileBank.addProgram(added, false);
    return true;
}

// Starts a process that adds a program to the bank's file through a store of
// its own and is killed part-way through the write by the file-size limit's
// signal (SIGXFSZ ends a process at once, as kill -9 does, with nothing
// cleaned up). Its process id once it is gone, or -1.
pid_t writerKilledWhileWriting(const BanksFolder& folder, const char* bankName)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limited;
        ::getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        BankFileStore store(Vantor::File(folder.path().c_str()));
        Vantor::File file;
        store.update(bankNamed(bankName), addOne, file);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGXFSZ)
        return -1;
    return child;
}

// One write through a store: a new bank "Jazz".
void writeAnotherBank(const BanksFolder& folder)
{
    BankFileStore store(Vantor::File(folder.path().c_str()));
    Vantor::File file;
    ASSERT_EQ(store.create(bankNamed("Jazz"), file), BankFileStore::Outcome::done);
}

} // namespace

TEST(BankFileStore, FindsABanksFileInAnyLetterCaseAndNeverOutsideTheFolder)
{
    BanksFolder folder;
    folder.write("my bank.bank", "{}");
    BankFileStore store(Vantor::File(folder.path().c_str()));
    EXPECT_EQ(text(store.fileNamed("My Bank").getPath()), folder / "my bank.bank");
    EXPECT_EQ(text(store.fileNamed("Other").getPath()), folder / "Other.bank");
    for (const char* name : {"../Up", "a/b", ".hidden", "", "x\ny"})
        EXPECT_TRUE(store.fileNamed(name).getPath().isNull()) << name;

    // A bank read from a file keeps to that file.
    Vantor::ProgramBank bank = bankNamed("Other");
    bank.file = Vantor::File((folder / "elsewhere.bank").c_str());
    EXPECT_EQ(text(store.fileOf(bank).getPath()), folder / "elsewhere.bank");

    EXPECT_TRUE(BankFileStore::checkBankName(std::string(250, 'b').c_str()).success);
    EXPECT_FALSE(BankFileStore::checkBankName(std::string(251, 'b').c_str()).success);
}

TEST(BankFileStore, AChangeWaitsForTheFoldersLockAndFailsWithoutIt)
{
    BanksFolder folder;
    folder.write("Held.bank", bankDocument("Held", {{"One", 0.1f}}));
    const std::string before = folder.read("Held.bank");
    BankFileStore store(Vantor::File(folder.path().c_str()));
    store.setLockTimeout(50);
    Vantor::File file;
    bool changed = false;
    {
        // Another instance in the middle of its change.
        const Vantor::InterProcessLock other(Vantor::File((folder / BankFileStore::lockFileName).c_str()), 100);
        ASSERT_TRUE(other.isLocked());
        const BankFileStore::Outcome outcome = store.update(
            bankNamed("Held"),
            [&](Vantor::ProgramBank&)
            {
                changed = true;
                return true;
            },
            file);
        EXPECT_EQ(outcome, BankFileStore::Outcome::failed);
        EXPECT_EQ(store.create(bankNamed("New"), file), BankFileStore::Outcome::failed);
        EXPECT_EQ(store.remove(bankNamed("Held")), BankFileStore::Outcome::failed);
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(folder.read("Held.bank"), before);
    EXPECT_FALSE(folder.exists("New.bank"));

    EXPECT_EQ(store.update(bankNamed("Held"), addOne, file), BankFileStore::Outcome::done);
    EXPECT_EQ(folder.bank("Held.bank").programList(), "One|Added");
}

TEST(BankFileStore, AFileTooLargeToReadIsNotReplaced)
{
    BanksFolder folder;
    const std::string path = folder / "Huge.bank";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, Vantor::AudioApplicationCore::maximumBankFileSize + 1), 0);
    ::close(fd);
    BankFileStore store(Vantor::File(folder.path().c_str()));
    Vantor::File file;
    EXPECT_EQ(store.update(bankNamed("Huge"), addOne, file), BankFileStore::Outcome::failed);
    EXPECT_EQ(QuarnetTest::TemporaryFolder::readFile(path).size(),
              static_cast<size_t>(Vantor::AudioApplicationCore::maximumBankFileSize + 1));
}

TEST(BankFileStore, RenamingOntoTheBanksOwnFileUnderAnotherSpellingKeepsThatFile)
{
    BanksFolder folder;
    // The bank "Bar" was read from "baz.bank"; its new name is "Baz".
    folder.write("baz.bank", bankDocument("Bar", {{"One", 0.1f}}));
    Vantor::ProgramBank bank = bankNamed("Bar");
    bank.file = Vantor::File((folder / "baz.bank").c_str());
    BankFileStore store(Vantor::File(folder.path().c_str()));
    Vantor::ProgramBank renamed(bank);
    Vantor::File file;
    EXPECT_EQ(store.rename(bank, "Baz", renamed, file), BankFileStore::Outcome::done);
    EXPECT_EQ(folder.files(), "baz.bank");
    EXPECT_EQ(folder.bank("baz.bank").name, "Baz");
    EXPECT_EQ(folder.bank("baz.bank").programList(), "One");
    EXPECT_EQ(text(renamed.name), "Baz");
    EXPECT_EQ(text(renamed.file.getPath()), folder / "baz.bank");

    // A file that holds its bank as read-only is not renamed.
    Vantor::ProgramBank locked = bankNamed("Locked");
    locked.readOnly = true;
    Vantor::Variant json = Vantor::Variant::createObject();
    locked.toJSON(json);
    folder.write("Locked.bank", text(Vantor::JSON::toString(json)));
    EXPECT_EQ(store.rename(bankNamed("Locked"), "Free", renamed, file), BankFileStore::Outcome::readOnly);
    EXPECT_TRUE(folder.exists("Locked.bank"));
    EXPECT_FALSE(folder.exists("Free.bank"));
}

TEST(BankFileStore, RemovingAMissingFileNeedsNoWriteAccess)
{
    BanksFolder folder;
    ::rmdir(folder.path().c_str());
    BankFileStore store(Vantor::File(folder.path().c_str()));
    EXPECT_EQ(store.remove(bankNamed("Gone")), BankFileStore::Outcome::done);
    // Nothing was made for it.
    EXPECT_FALSE(QuarnetTest::TemporaryFolder::exists(folder.path()));
}

// ---------------------------------------------------------------------------
// Temporary files that writers killed part-way left

TEST(BankFileStore, AWriterKilledWhileWritingLeavesATemporaryFileThatTheNextWriteClearsAway)
{
    BanksFolder folder;
    folder.write("Rock.bank", bankDocument("Rock", {{"One", 0.1f}}));
    const std::string before = folder.read("Rock.bank");
    const pid_t writer = writerKilledWhileWriting(folder, "Rock");
    ASSERT_GT(writer, 0);
    const std::string left = folder.files();
    EXPECT_EQ(left.rfind(".Rock.bank.tmp-" + std::to_string(writer) + "-", 0), 0u) << left;
    EXPECT_EQ(left.substr(left.find('|')), "|Rock.bank") << left;
    EXPECT_EQ(folder.read("Rock.bank"), before);

    // The next write into the folder, of any bank, clears it away.
    writeAnotherBank(folder);
    EXPECT_EQ(folder.files(), "Jazz.bank|Rock.bank");
    EXPECT_EQ(folder.read("Rock.bank"), before);
}

TEST(BankFileStore, TemporaryFilesOfWritersStillAtWorkAndFilesNotOursStay)
{
    BanksFolder folder;
    const pid_t gone = writerKilledWhileWriting(folder, "Gone");
    ASSERT_GT(gone, 0);
    const std::string goneName = folder.files();
    ASSERT_EQ(goneName.find('|'), std::string::npos) << goneName;
    // Named after a writer that is gone, but locked by a live one (one in
    // another process-id namespace, say).
    const std::string locked = ".Held.bank.tmp-" + std::to_string(gone) + "-7";
    folder.write(locked, "held");
    const int lockHolder = ::open((folder / locked).c_str(), O_RDONLY);
    ASSERT_GE(lockHolder, 0);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
    // This process's own writers are at work by definition.
    const std::string own = ".Own.bank.tmp-" + std::to_string(::getpid()) + "-99";
    folder.write(own, "own");
    // Names that are not those of our temporary files, and a folder.
    const std::vector<std::string> others = {"notes.tmp-1-2", ".x.tmp-abc-1", ".x.tmp-1-", ".tmp-1-2", "Gone.bank"};
    for (const std::string& name : others)
        folder.write(name, "mine");
    const std::string folderName = ".Dir.bank.tmp-" + std::to_string(gone) + "-1";
    ASSERT_EQ(::mkdir((folder / folderName).c_str(), 0777), 0);

    writeAnotherBank(folder);
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {locked, own, folderName, "Jazz.bank"});
    std::sort(expected.begin(), expected.end());
    std::string expectedList;
    for (const std::string& name : expected)
        expectedList += (expectedList.empty() ? "" : "|") + name;
    EXPECT_EQ(folder.files(), expectedList);
    EXPECT_FALSE(folder.exists(goneName));
    ::close(lockHolder);
}

TEST(BankFileStore, AWriteInAnotherProcessIsNeverDisturbedByTheClearingAway)
{
    BanksFolder folder;
    // Another process writes a large file into the folder over and over; this
    // one writes a bank while that one is stopped in the middle of a write.
    const std::string big(8 * 1024 * 1024, 'x');
    // Made once, before the fork: the other process only writes.
    const Vantor::String text(big.c_str());
    const Vantor::File bigFile((folder / "Big.bank").c_str());
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Until this process closes its end of the pipe.
        ::close(stop[1]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        bool ok = true;
        char byte;
        while (ok && ::read(stop[0], &byte, 1) < 0)
            ok = bigFile.replaceWithText(text).success;
        ::_exit(ok ? 0 : 1);
    }
    ::close(stop[0]);
    // Whatever ends the test, the other process ends with it.
    struct Reaper
    {
        pid_t pid;
        ~Reaper()
        {
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};

    const std::string prefix = ".Big.bank.tmp-" + std::to_string(child) + "-";
    const auto writing = [&] { return folder.files().rfind(prefix, 0) == 0; };
    // Stopped while its temporary file is there: a write under way (a
    // slow machine may take a while to get there).
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!caught && std::chrono::steady_clock::now() < deadline)
    {
        if (!writing())
        {
            ::usleep(500);
            continue;
        }
        // The signal takes effect some time after it is sent: the state is
        // read once the system reports the process stopped.
        ::kill(child, SIGSTOP);
        int stopped = 0;
        ASSERT_EQ(::waitpid(child, &stopped, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(stopped)) << "the other process ended";
        caught = writing();
        if (!caught)
            ::kill(child, SIGCONT);
    }
    ASSERT_TRUE(caught) << "the other process was never caught in the middle of a write; the folder held "
                        << folder.files();
    writeAnotherBank(folder);
    EXPECT_TRUE(writing()) << folder.files();
    ::close(stop[1]);
    ::kill(child, SIGCONT);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaper.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write of the other process failed";
    EXPECT_EQ(folder.read("Big.bank"), big);
    EXPECT_EQ(folder.files(), "Big.bank|Jazz.bank");
}

// ---------------------------------------------------------------------------
// Bank files that do not read in full

TEST(BankFileStore, AFileNotReadInFullIsKeptAsideBeforeItIsReplacedRenamedOrRemoved)
{
    const std::string cut = bankDocument("Held", {{"One", 0.1f}, {"Two", 0.2f}}).substr(0, 150);
    struct Case
    {
        const char* operation;
        std::function<BankFileStore::Outcome(BankFileStore&)> run;
        const char* files;
    } cases[] = {
        {"update",
         [](BankFileStore& store)
         {
             Vantor::File file;
             return store.update(bankNamed("Held"), addOne, file);
         },
         "Held.bank|Held.bank.damaged"},
        {"rename",
         [](BankFileStore& store)
         {
             Vantor::ProgramBank renamed = bankNamed("Held");
             Vantor::File file;
             return store.rename(bankNamed("Held"), "Moved", renamed, file);
         },
         "Held.bank.damaged|Moved.bank"},
        {"remove", [](BankFileStore& store) { return store.remove(bankNamed("Held")); }, "Held.bank.damaged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        BanksFolder folder;
        folder.write("Held.bank", cut);
        BankFileStore store(Vantor::File(folder.path().c_str()));
        EXPECT_EQ(c.run(store), BankFileStore::Outcome::done);
        EXPECT_EQ(folder.files(), c.files);
        EXPECT_EQ(folder.read("Held.bank.damaged"), cut);
        const std::vector<BankFileStore::KeptAside> kept = store.takeKeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(text(kept[0].original.getPath()), folder / "Held.bank");
        EXPECT_EQ(text(kept[0].copy.getPath()), folder / "Held.bank.damaged");
        // Handed over once.
        EXPECT_TRUE(store.takeKeptAside().empty());

        // What the store writes reads in full: nothing more is kept aside.
        Vantor::File file;
        EXPECT_EQ(store.update(bankNamed("Held"), addOne, file), BankFileStore::Outcome::done);
        EXPECT_TRUE(store.takeKeptAside().empty());
        EXPECT_EQ(folder.read("Held.bank.damaged"), cut);
    }
}

TEST(BankFileStore, AFileWithAProgramThatDoesNotReadIsKeptAsideAndTheOthersStayInIt)
{
    BanksFolder folder;
    // The second program has no parameter list the reader can use.
    const std::string document =
        withUnreadableParameters(bankDocument("Held", {{"One", 0.1f}, {"Two", 0.2f}, {"Three", 0.3f}}), "Two");
    folder.write("Held.bank", document);

    BankFileStore store(Vantor::File(folder.path().c_str()));
    Vantor::File file;
    EXPECT_EQ(store.update(bankNamed("Held"), addOne, file), BankFileStore::Outcome::done);
    EXPECT_EQ(folder.bank("Held.bank").programList(), "One|Three|Added");
    EXPECT_EQ(folder.read("Held.bank.damaged"), document);
}

TEST(BankFileStore, AChangeThatIsNotWrittenKeepsNothingAsideAndAnOlderCopyStays)
{
    BanksFolder folder;
    folder.write("Held.bank", "not json");
    folder.write("Held.bank.damaged", "kept before");
    FailingBankFiles store(Vantor::File(folder.path().c_str()));
    store.failWriteNumber = 1;
    Vantor::File file;
    // Refused, or failed at the write: the file stays as it is, and nothing
    // beside it.
    EXPECT_EQ(store.update(
                  bankNamed("Held"), [](Vantor::ProgramBank&) { return false; }, file),
              BankFileStore::Outcome::refused);
    EXPECT_EQ(store.update(bankNamed("Held"), addOne, file), BankFileStore::Outcome::failed);
    EXPECT_TRUE(store.takeKeptAside().empty());
    EXPECT_EQ(folder.files(), "Held.bank|Held.bank.damaged");
    EXPECT_EQ(folder.read("Held.bank"), "not json");

    // Written: kept beside the older copy.
    EXPECT_EQ(store.update(bankNamed("Held"), addOne, file), BankFileStore::Outcome::done);
    EXPECT_EQ(folder.files(), "Held.bank|Held.bank.damaged|Held.bank.damaged-2");
    EXPECT_EQ(folder.read("Held.bank.damaged"), "kept before");
    EXPECT_EQ(folder.read("Held.bank.damaged-2"), "not json");
    EXPECT_EQ(folder.bank("Held.bank").programList(), "Only|Added");
}

TEST(BankFileStore, EveryFileKeptAsideIsHandedOverOnceInTheOrderKept)
{
    BanksFolder folder;
    folder.write("One.bank", "not json");
    folder.write("Two.bank", "[1]");
    FailingBankFiles store(Vantor::File(folder.path().c_str()));
    Vantor::File file;
    EXPECT_EQ(store.update(bankNamed("One"), addOne, file), BankFileStore::Outcome::done);
    // A change not written takes back its own copy, and no other.
    store.failWriteNumber = 2;
    EXPECT_EQ(store.update(bankNamed("Two"), addOne, file), BankFileStore::Outcome::failed);
    EXPECT_EQ(store.remove(bankNamed("Two")), BankFileStore::Outcome::done);

    const std::vector<BankFileStore::KeptAside> kept = store.takeKeptAside();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(text(kept[0].copy.getPath()), folder / "One.bank.damaged");
    EXPECT_EQ(text(kept[1].original.getPath()), folder / "Two.bank");
    EXPECT_EQ(text(kept[1].copy.getPath()), folder / "Two.bank.damaged");
    EXPECT_TRUE(store.takeKeptAside().empty());
    EXPECT_EQ(folder.files(), "One.bank|One.bank.damaged|Two.bank.damaged");
    EXPECT_EQ(folder.read("Two.bank.damaged"), "[1]");
}
