#include "editor/presets/PresetTestSupport.h"

#include "core/InterProcessLock.h"

#include <fcntl.h>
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
