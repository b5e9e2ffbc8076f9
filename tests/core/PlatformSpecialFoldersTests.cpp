#include "core/platform/SpecialFolders.h"

#include "core/TemporaryFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace Vantor::Platform;
using QuarnetTest::TemporaryFolder;

namespace
{

// The environment that findSpecialFolder sees in these tests.
std::map<std::string, std::string> fakeEnvironment;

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
        ASSERT_FALSE(home.path().empty());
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
        SCOPED_TRACE(static_cast<int>(c.folder));
        EXPECT_EQ(findSpecialFolder(c.folder, &lookUp), c.expected);
    }
}

TEST_F(SpecialFolders, EnvironmentOverridesApplyWhenAbsolute)
{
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

TEST_F(SpecialFolders, HomeComesFromTheUserDatabaseWithoutHOME)
{
    fakeEnvironment.clear();
    const std::string found = findSpecialFolder(SpecialFolder::home, &lookUp);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0], '/');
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
        EXPECT_EQ(findUserDirsEntry(c.text, "XDG_DOCUMENTS_DIR", "/home/u"), c.expected);
    }
}

TEST_F(SpecialFolders, DocumentsComeFromTheUserDirsFileInTheConfigurationFolder)
{
    TemporaryFolder config;
    fakeEnvironment["XDG_CONFIG_HOME"] = config.path();
    ASSERT_TRUE(TemporaryFolder::writeFile(config / "user-dirs.dirs",
                                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"/media/music\"\n"));
    EXPECT_EQ(findSpecialFolder(SpecialFolder::documents, &lookUp), home / "Dokumente");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::music, &lookUp), "/media/music");
    EXPECT_EQ(findSpecialFolder(SpecialFolder::pictures, &lookUp), home / "Pictures");
}

TEST(SpecialFoldersOfTheProcess, FollowTheProcessEnvironmentAndStayTheSame)
{
    const char* homeVariable = std::getenv("HOME");
    if (homeVariable != nullptr && homeVariable[0] == '/')
    {
        const auto processEnvironment = [](const char* name) -> const char* { return std::getenv(name); };
        EXPECT_EQ(getSpecialFolder(SpecialFolder::home), findSpecialFolder(SpecialFolder::home, processEnvironment));
    }
    const std::string& first = getSpecialFolder(SpecialFolder::temporary);
    EXPECT_EQ(&first, &getSpecialFolder(SpecialFolder::temporary));
    EXPECT_FALSE(getSpecialFolder(SpecialFolder::commonApplicationData).empty());
    EXPECT_FALSE(getSpecialFolder(SpecialFolder::documents).empty());
}
