// Every run of the processor suite gets a home folder of its own, made before
// the first test and removed after the last: the processor reads its Banks
// folder below Documents once per process, and test processes that run side
// by side must not see each other's bank files.
// Windows programs read Documents from the shell, not HOME: there the suite's
// tests share the Wine prefix's and run one after another
// (tests/CMakeLists.txt).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/TemporaryFolder.h"

namespace
{

class ProcessorHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
#ifndef _WIN32
        home = std::make_unique<QuarnetTest::TemporaryFolder>();
        ::setenv("HOME", home->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home->path() + "/.config").c_str(), 1);
#endif
    }

    void TearDown() override { home.reset(); }

private:
    std::unique_ptr<QuarnetTest::TemporaryFolder> home;
};

::testing::Environment* const processorHome = ::testing::AddGlobalTestEnvironment(new ProcessorHomeEnvironment);

} // namespace
