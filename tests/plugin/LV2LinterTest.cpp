// What LV2's community linter, lv2lint, says of the built bundle with its
// warnings treated as errors, in both its builds (../shared/validators): the
// one that checks each call in a child process of its own must end (an
// instance that left a thread running kept that child, and the linter, for
// ever), and neither prints a line that the LV2 bundle's notes
// (docs/lv2-bundle.md) do not explain. Skipped where the validators are not at
// hand.
//
// And what the linter's "Fork" lines read from the binaries, checked without
// it: neither plug-in binary imports fork.

#include "support/HostProcess.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{

// The lines the linter may still print, each explained in the LV2 bundle's
// notes, in their section on it.
const std::set<std::string>& explainedChecks()
{
    static const std::set<std::string> all{
        // No web site or e-mail address of the project's own.
        "Plugin Author Email", "Plugin Author Homepage",
        // JUCE's LV2 editor is the processor's own editor, in its binary.
        "UI Instance Access", "UI Mixed DSP/UI",
        // JUCE's LV2 editor tells the host its size through ui:resize.
        "UI Resize Interface", "UI Resize Feature"};
    return all;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

std::string outputFile(const char* name)
{
    return std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/" + name + "-" +
           std::to_string(::getpid()) + ".txt";
}

struct LinterBuild
{
    const char* name;
    const char* program;
};

void PrintTo(const LinterBuild& build, std::ostream* out)
{
    *out << build.name;
}

std::string linterName(const testing::TestParamInfo<LinterBuild>& info)
{
    std::string name = info.param.name;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

class LV2LinterTest : public testing::TestWithParam<LinterBuild>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Builds, LV2LinterTest,
                         testing::Values(LinterBuild{"lv2lint", "lv2lint/lv2lint"},
                                         LinterBuild{"lv2lint-full", "lv2lint/lv2lint-full"}),
                         linterName);

TEST_P(LV2LinterTest, EndsAndSaysNothingTheNotesLeaveUnexplained)
{
    const std::string program = std::string(QUARNET_VALIDATORS) + "/" + GetParam().program;
    if (!exists(program))
        GTEST_SKIP() << "no " << program << " here (the validators are not at hand)";

    // The tests' LV2_PATH holds the built bundle and the LV2 specifications
    // the linter reads, nothing installed.
    const std::string output = outputFile(GetParam().name);
    quarnet_test::HostProcess linter;
    ASSERT_TRUE(linter.start({program, "-S", "warn", "-E", "warn", QUARNET_LV2_URI}, output));
    ASSERT_TRUE(quarnet_test::waitUntil([&] { return !linter.running(); },
                                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
                                        std::chrono::seconds(180)))
        << "the linter never ended; it printed:\n"
        << readFile(output);
    const std::string said = readFile(output);
    std::remove(output.c_str());
    ASSERT_NE(said.find("<" QUARNET_LV2_URI ">"), std::string::npos) << said;

    const std::regex finding(R"(^\s*\[(FAIL|WARN)\]\s+(.*\S)\s*$)");
    std::istringstream lines(said);
    std::string line, unexplained;
    while (std::getline(lines, line))
    {
        std::smatch match;
        if (std::regex_match(line, match, finding) && explainedChecks().count(match[2].str()) == 0)
            unexplained += line + "\n";
    }
    EXPECT_EQ(unexplained, "") << "the whole report:\n" << said;
}

TEST(LV2Linter, TheNotesExplainWhatTheLinterMayStillSay)
{
    const std::string notes = readFile(QUARNET_LV2_NOTES);
    ASSERT_FALSE(notes.empty());
    for (const std::string& check : explainedChecks())
        EXPECT_NE(notes.find("\"" + check + "\""), std::string::npos) << check;
}

TEST(PluginBinaries, ImportNoFork)
{
    for (const char* binary : {QUARNET_LV2_BUNDLE "/Quarnet.so", QUARNET_VST3_BUNDLE "/Contents/" QUARNET_VST3_ARCHITECTURE_FOLDER "/Quarnet.so"})
    {
        SCOPED_TRACE(binary);
        const std::string output = outputFile("imports");
        quarnet_test::HostProcess nm;
        ASSERT_TRUE(nm.start({"nm", "-D", "--undefined-only", binary}, output));
        ASSERT_TRUE(quarnet_test::waitUntil([&] { return !nm.running(); }));
        const std::string imports = readFile(output);
        std::remove(output.c_str());
        ASSERT_EQ(nm.exitStatus(), 0) << imports;
        ASSERT_NE(imports.find(" U "), std::string::npos) << "nm listed nothing: " << imports;
        EXPECT_FALSE(std::regex_search(imports, std::regex(R"( U v?fork(@|\n))"))) << imports;
    }
}
