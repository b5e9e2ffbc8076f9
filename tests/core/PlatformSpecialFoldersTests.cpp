/*
 * Tests how special folders and XDG data folders are resolved by handing findSpecialFolder and
 * findDataFolders a lookup that reads a fake environment map instead of the process environment.
 * Each fixture test starts with only HOME set, pointing at a fresh temporary folder, and clears
 * the map afterwards, so each case adds only the variables it needs. The data-folder cases create
 * and unlink one uniquely named file in several temporary folders to control which folder holds
 * it. They then check both the ordered search list and the entry findDataFolderHolding picks from
 * it. Separate tests cover reading user-dirs text and the process-wide getters.
 */
#include "core/platform/SpecialFolders.h"

#include "core/TemporaryFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Vantor::Platform;
using QuarnetTest::TemporaryFolder;

namespace
{

// The environment that findSpecialFolder sees in these tests.
std::map<std::string, std::string> fakeEnvironment;

// Stands in for getenv and returns null for a name not in the map, so an absent variable and an
// empty one stay distinguishable; the pointer stays valid only while that map entry is left
// unchanged.
const char* lookUp(const char* name)
{
    auto it = fakeEnvironment.find(name);
    return it == fakeEnvironment.end() ? nullptr : it->second.c_str();
}

class SpecialFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test early if no temporary home could be made, since every expected path below
        // is built from it.
        ASSERT_FALSE(home.path().empty());
        // Assigning replaces the whole map, so variables set by an earlier test cannot carry over
        // into this one.
        fakeEnvironment = {{"HOME", home.path()}};
    }
    void TearDown() override { fakeEnvironment.clear(); }

    TemporaryFolder home;
};

} // namespace

TEST_F(SpecialFolders, FallBackToTheUsualPlacesInHome)
{
    struct Case
    {
        SpecialFolder folder;
        std::string expected;
    } cases[] = {
        {SpecialFolder::home, home.path()},
        {SpecialFolder::documents, home / "Documents"},
        {SpecialFolder::desktop, home / "Desktop"},
        {SpecialFolder::music, home / "Music"},
        {SpecialFolder::videos, home / "Videos"},
        {SpecialFolder::pictures, home / "Pictures"},
        {SpecialFolder::userConfiguration, home / ".config"},
        {SpecialFolder::userData, home / ".local/share"},
        {SpecialFolder::commonApplicationData, "/usr/local/share"},
        {SpecialFolder::temporary, "/tmp"},
    };
    for (const Case& c : cases)
    {
        // The enum has no printer, so failures are tagged with its number to show which row
        // failed.
        SCOPED_TRACE(static_cast<int>(c.folder));
        EXPECT_EQ(findSpecialFolder(c.folder, &lookUp), c.expected);
    }
}

TEST_F(SpecialFolders, EnvironmentOverridesApplyWhenAbsolute)
{
    // Accepted values lose their trailing separators: HOME with a slash appended still yields the
    // bare path, and "/cfg/" yields "/cfg".
    fakeEnvironment["HOME"] = home.path() + "/";
    fakeEnvironment["XDG_CONFIG_HOME"] = "/cfg/";
    fakeEnvironment["XDG_DATA_HOME"] = "/data";
    fakeEnvironment["TMPDIR"] = "/scratch/tmp/";
    fakeEnvironment["VANTOR_COMMON_APPDATA"] = "/opt/common";
    EXPECT_EQ(findSpecialFolder(SpecialFolder::home, &lookUp), home.path());
    EXPECT_EQ(findSpecialFolder(SpecialFolder::userConfiguration, &lookUp), "/cfg");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::userData, &lookUp), "/data");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::temporary, &lookUp), "/scratch/tmp");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::commonApplicationData, &lookUp), "/opt/common");

    // Relative or empty values are not places: the defaults hold.
    fakeEnvironment["XDG_CONFIG_HOME"] = "relative";
    fakeEnvironment["TMPDIR"] = "";
    fakeEnvironment["VANTOR_COMMON_APPDATA"] = "";
    EXPECT_EQ(findSpecialFolder(SpecialFolder::userConfiguration, &lookUp), home / ".config");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::temporary, &lookUp), "/tmp");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::commonApplicationData, &lookUp), "/usr/local/share");
}

TEST_F(SpecialFolders, TheSystemsDataFolderIsTheFirstOfXdgDataDirsUnlessOverridden)
{
    // The relative first entry is skipped and the trailing slash of the next is trimmed, so
    // "/opt/share/" is taken as "/opt/share".
    fakeEnvironment["XDG_DATA_DIRS"] = "relative:/opt/share/:/usr/share";
    EXPECT_EQ(findSpecialFolder(SpecialFolder::commonApplicationData, &lookUp), "/opt/share");
    // Once the override variable is set and absolute, it wins over XDG_DATA_DIRS.
    fakeEnvironment["VANTOR_COMMON_APPDATA"] = "/srv/common";
    EXPECT_EQ(findSpecialFolder(SpecialFolder::commonApplicationData, &lookUp), "/srv/common");
}

namespace
{

// Installed data is looked for the XDG way: which folder the lookup settles
// on for each environment, with the thing asked for present in some folders.
class DataFolders : public SpecialFolders
{
protected:
    // A path below the data folders that no installation on this machine
    // has, so that the default system folders hold it nowhere.
    const std::string relative =
        "Kelm Audio/lookup-test-" + std::to_string(::getpid()) + "/Resources/Quarnet.rsc";

    // Works like mkdir -p. The search starts at index 1 so that a leading "/" gives no empty
    // prefix, and mkdir results are ignored so that existing folders are passed over. For "/t/a/b"
    // it makes "/t", then "/t/a", then "/t/a/b".
    static void makeFolders(const std::string& path)
    {
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0777);
        ::mkdir(path.c_str(), 0777);
    }

    // Puts the thing asked for below the folder.
    void holdIn(const std::string& folder) const
    {
        const std::string file = folder + "/" + relative;
        // Only the parent chain is made as folders; the last component is then written as a file.
        makeFolders(file.substr(0, file.rfind('/')));
        ASSERT_TRUE(TemporaryFolder::writeFile(file, "archive"));
    }

    // Separate folders stand for XDG_DATA_HOME, two XDG_DATA_DIRS entries and the override, so a
    // case can place the file in any combination of them.
    TemporaryFolder dataHome, a, b, common;
};

} // namespace

TEST_F(DataFolders, TheFirstFolderHoldingItWinsInXdgOrder)
{
    const std::string userDefault = home / ".local/share";
    // A marker for "leave this variable out of the environment", as opposed to setting it to an
    // empty string; the setup loop compares each value against it.
    const std::string unset = "\x01unset";
    struct Case
    {
        const char* what;
        std::string dataHome, dataDirs, override;
        std::vector<std::string> holding;
        // The exact list findDataFolders must return, in search order.
        std::vector<std::string> searched;
        // Where no folder holds the file, this is the first searched folder, as the cases with
        // nothing held show (the user's default folder, the data home, or the lone override).
        std::string found;
        // The configured data folder, searched last.
        std::string lastResort = "";
    } cases[] = {
        {"defaults, the user's copy", unset, unset, unset, {userDefault},
         {userDefault, "/usr/local/share", "/usr/share"}, userDefault},
        {"defaults, no copy anywhere: the user's folder", unset, unset, unset, {},
         {userDefault, "/usr/local/share", "/usr/share"}, userDefault},
        {"the user's folder before the system's", dataHome.path(), a.path() + ":" + b.path(), unset,
         {dataHome.path(), a.path(), b.path()}, {dataHome.path(), a.path(), b.path()}, dataHome.path()},
        {"then the system's in their order", dataHome.path(), a.path() + ":" + b.path(), unset, {a.path(), b.path()},
         {dataHome.path(), a.path(), b.path()}, a.path()},
        {"a later system folder", dataHome.path(), a.path() + ":" + b.path(), unset, {b.path()},
         {dataHome.path(), a.path(), b.path()}, b.path()},
        {"empty and relative entries are skipped, separators trimmed", dataHome.path(),
         "::relative/share:" + b.path() + "/:", unset, {b.path()}, {dataHome.path(), b.path()}, b.path()},
        {"an empty XDG_DATA_DIRS means the defaults", dataHome.path(), "", unset, {},
         {dataHome.path(), "/usr/local/share", "/usr/share"}, dataHome.path()},
        {"a relative XDG_DATA_HOME means the default", "relative/data", a.path(), unset, {userDefault, a.path()},
         {userDefault, a.path()}, userDefault},
        {"the override alone, even where it holds nothing", dataHome.path(), a.path(), common.path(),
         {dataHome.path(), a.path()}, {common.path()}, common.path()},
        {"an empty override is none", dataHome.path(), a.path(), "", {a.path()}, {dataHome.path(), a.path()},
         a.path()},
        {"the configured folder last, where XDG_DATA_DIRS leaves it out", dataHome.path(), a.path(), unset,
         {b.path()}, {dataHome.path(), a.path(), b.path()}, b.path(), b.path() + "/"},
        {"the configured folder once, where XDG_DATA_DIRS names it", dataHome.path(), b.path() + ":" + a.path(),
         unset, {a.path()}, {dataHome.path(), b.path(), a.path()}, a.path(), b.path()},
        {"the configured folder last, after the default system folders", unset, unset, unset, {b.path()},
         {userDefault, "/usr/local/share", "/usr/share", b.path()}, b.path(), b.path()},
        {"the override alone, without the configured folder", dataHome.path(), a.path(), common.path(), {b.path()},
         {common.path()}, common.path(), b.path()},
        {"a relative configured folder is none", dataHome.path(), a.path(), unset, {}, {dataHome.path(), a.path()},
         dataHome.path(), "relative/share"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Reset on every row, because SetUp runs only once for the whole table.
        fakeEnvironment = {{"HOME", home.path()}};
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"XDG_DATA_HOME", c.dataHome},
                                          {"XDG_DATA_DIRS", c.dataDirs},
                                          {"VANTOR_COMMON_APPDATA", c.override}})
            if (value != unset)
                fakeEnvironment[name] = value;
        // Only what the case names holds it.
        for (const std::string& folder : {userDefault, dataHome.path(), a.path(), b.path(), common.path()})
            ::unlink((folder + "/" + relative).c_str());
        for (const std::string& folder : c.holding)
            holdIn(folder);

        // The same computed list feeds findDataFolderHolding, so the order check and the pick
        // check agree on their input.
        const std::vector<std::string> searched = findDataFolders(&lookUp, c.lastResort);
        EXPECT_EQ(searched, c.searched);
        EXPECT_EQ(findDataFolderHolding(searched, relative), c.found);
    }
}

TEST_F(DataFolders, AFolderIsHeldLikeAFile)
{
    fakeEnvironment["XDG_DATA_HOME"] = dataHome.path();
    fakeEnvironment["XDG_DATA_DIRS"] = a.path() + ":" + b.path();
    // Only folders are made, with no file: a directory at the relative path counts as held, and
    // since neither the data home nor a has it, b is found.
    makeFolders(b / "Kelm Audio/Quarnet/Banks");
    EXPECT_EQ(findDataFolderHolding(findDataFolders(&lookUp, ""), "Kelm Audio/Quarnet/Banks"), b.path());
    // An empty folder list gives an empty answer rather than a default.
    EXPECT_EQ(findDataFolderHolding({}, "Kelm Audio/Quarnet/Banks"), "") << "no folders, no answer";
}

TEST(DataFoldersOfTheProcess, FollowTheProcessEnvironmentAndStayTheSame)
{
    const auto processEnvironment = [](const char* name) -> const char* { return std::getenv(name); };
    // The cached list must equal a fresh lookup through getenv.
    EXPECT_EQ(getDataFolders(), findDataFolders(processEnvironment));
    // Both calls must return a reference to one stored list.
    EXPECT_EQ(&getDataFolders(), &getDataFolders());
    EXPECT_FALSE(getDataFolders().empty());
}

TEST_F(SpecialFolders, HomeComesFromTheUserDatabaseWithoutHOME)
{
    fakeEnvironment.clear();
    const std::string found = findSpecialFolder(SpecialFolder::home, &lookUp);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0], '/');
    // Documents must lie beneath the home found in the user database; compare returns 0 when the
    // first found.size() characters match.
    EXPECT_EQ(findSpecialFolder(SpecialFolder::documents, &lookUp).compare(0, found.size(), found), 0);
}

TEST(UserDirsFile, EntriesAreReadTheWayXdgUserDirsWritesThem)
{
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
        {"# comment\n  XDG_DOCUMENTS_DIR = \"/srv/papers/\"\n", "/srv/papers"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Files\\\"\"", "/home/u/My \"Files\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/u"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/u/b"},
        {"XDG_DOCUMENTS_DIR=\"relative/path\"\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", ""},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", ""},
        {"XDG_DOCUMENTS_DIRX=\"/x\"\nXDG_DESKTOP_DIR=\"/d\"\n", ""},
        {"#XDG_DOCUMENTS_DIR=\"/commented\"\n", ""},
        {"XDG_DOCUMENTS_DIR=\"", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The rows check that $HOME is replaced by the given home, the value must be quoted,
        // escaped quotes are unescaped, a trailing slash is trimmed, and the last matching line
        // wins. A relative path, an unterminated or unquoted value, a commented line, or a key
        // that only starts with the name all give an empty result.
        EXPECT_EQ(findUserDirsEntry(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), c.expected);
    }
}

TEST_F(SpecialFolders, DocumentsComeFromTheUserDirsFileInTheConfigurationFolder)
{
    TemporaryFolder config;
    fakeEnvironment["XDG_CONFIG_HOME"] = config.path();
    // The file goes into the folder XDG_CONFIG_HOME names, so it is found through that variable.
    // Pictures has no entry and falls back to home/Pictures.
    ASSERT_TRUE(TemporaryFolder::writeFile(config / "user-dirs.dirs",
                                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"/media/music\"\n"));
    EXPECT_EQ(findSpecialFolder(SpecialFolder::documents, &lookUp), home / "Dokumente");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::music, &lookUp), "/media/music");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::pictures, &lookUp), home / "Pictures");
}

TEST(SpecialFoldersOfTheProcess, FollowTheProcessEnvironmentAndStayTheSame)
{
    const char* homeVariable = std::getenv("HOME");
    // Home is compared only where HOME is set and absolute, the case the fake-environment tests
    // pin down.
    if (homeVariable != nullptr && homeVariable[0] == '/')
    {
        const auto processEnvironment = [](const char* name) -> const char* { return std::getenv(name); };
        EXPECT_EQ(getSpecialFolder(SpecialFolder::home), findSpecialFolder(SpecialFolder::home, processEnvironment));
    }
    const std::string& first = getSpecialFolder(SpecialFolder::temporary);
    // Both calls must return a reference to the same stored string.
    EXPECT_EQ(&first, &getSpecialFolder(SpecialFolder::temporary));
    EXPECT_FALSE(getSpecialFolder(SpecialFolder::commonApplicationData).empty());
    EXPECT_FALSE(getSpecialFolder(SpecialFolder::documents).empty());
}
