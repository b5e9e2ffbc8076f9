// The child processes JUCE starts for the plug-in (started with
// posix_spawn, not fork, in the patched JUCE the plug-ins are built on) do
// what they did: ChildProcess hands over the streams asked for and the exit
// code, and Process::openDocument (what the editor's "Visit Site" button
// reaches) runs the command in a session of its own with its parameters.

#include "support/Waiting.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace
{

// One row of the stream table: `streams` is the flag set handed to ChildProcess::start, and
// `expected` is the exact text readAllProcessOutput must return for it.
struct StreamCase
{
    const char* name;
    int streams;
    const char* expected;
};

// gtest prints a parameter in failure messages through this overload, so a failing row is reported
// by its name rather than by its raw bytes.
void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChildProcessStreamsTest : public testing::TestWithParam<StreamCase>
{
};

std::string streamCaseName(const testing::TestParamInfo<StreamCase>& info)
{
    // gtest appends this to the test's name, so each row's name must be unique and made only of
    // letters, digits or underscores.
    return info.param.name;
}

} // namespace

// Every combination of the two flags; "Both" expects standard output first, and "Neither" (flags
// 0) expects nothing read at all.
INSTANTIATE_TEST_SUITE_P(Streams, ChildProcessStreamsTest,
                         testing::Values(StreamCase{"Output", juce::ChildProcess::wantStdOut, "out\n"},
                                         StreamCase{"Errors", juce::ChildProcess::wantStdErr, "err\n"},
                                         StreamCase{"Both", juce::ChildProcess::wantStdOut |
                                                                juce::ChildProcess::wantStdErr,
                                                    "out\nerr\n"},
                                         StreamCase{"Neither", 0, ""}),
                         streamCaseName);

TEST_P(ChildProcessStreamsTest, HandsOverTheStreamsAskedForAndTheExitCode)
{
    juce::ChildProcess child;
    // The script writes to standard output, sleeps, writes to standard error and exits with 3; the
    // sleep keeps the two writes apart so that "Both" reads them in that order.
    ASSERT_TRUE(child.start(juce::StringArray{"sh", "-c", "echo out; sleep 0.1; echo err >&2; exit 3"},
                            GetParam().streams));
    EXPECT_EQ(child.readAllProcessOutput().toStdString(), GetParam().expected);
    ASSERT_TRUE(child.waitForProcessToFinish(60000));
    // getExitCode returns an unsigned value, hence 3u.
    EXPECT_EQ(child.getExitCode(), 3u);
}

TEST(ChildProcess, ANameNotOnThePathStartsNothing)
{
    juce::ChildProcess child;
    // start reports false when the program cannot be found; nothing has to be waited for or
    // killed.
    EXPECT_FALSE(child.start(juce::StringArray{"quarnet-no-such-program"}));
}

TEST(OpenDocument, RunsTheCommandWithItsParametersInASessionOfItsOwn)
{
    // createTempFile only picks an unused name, and createDirectory then makes a folder there.
    const juce::File folder = juce::File::createTempFile("open-document");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File script = folder.getChildFile("show-arguments");
    const juce::File written = folder.getChildFile("written");
    // The script writes its two arguments and field 6 of /proc/$$/stat, the session ID, to a
    // ".part" file and then renames it, so the waiting below never reads a half-written file.
    ASSERT_TRUE(script.replaceWithText("#!/bin/sh\nprintf '%s %s %s' \"$1\" \"$2\" \"$(cut -d ' ' -f 6 /proc/$$/stat)\" > \"" +
                                       written.getFullPathName() + ".part\"\nmv \"" + written.getFullPathName() +
                                       ".part\" \"" + written.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE(script.setExecutePermission(true));

    // Both parameters go in one string; the script must still receive them as two separate
    // arguments.
    ASSERT_TRUE(juce::Process::openDocument(script.getFullPathName(), "first second"));
    ASSERT_TRUE(quarnet_test::waitUntil([&] { return written.existsAsFile(); })) << "the command never ran";
    const juce::StringArray said = juce::StringArray::fromTokens(written.loadFileAsString(), " ", "");
    ASSERT_EQ(said.size(), 3) << written.loadFileAsString();
    EXPECT_EQ(said[0], "first");
    EXPECT_EQ(said[1], "second");
    // getsid(0) is this test's own session, so a different number means the command ran in a
    // session of its own.
    EXPECT_NE(said[2].getIntValue(), static_cast<int>(::getsid(0)));
    folder.deleteRecursively();
}
