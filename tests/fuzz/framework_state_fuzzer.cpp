// The host state block from arbitrary bytes: restoring never crashes, hangs or
// reads out of bounds, and the state written afterwards restores to itself.

#include "tests/framework/FakeHostApplication.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    framework_test::FakeHostApplication app;
    app.quiet = true;
    app.construct(Vantor::File());
    app.restoreState(data, static_cast<std::int64_t>(size));

    const Vantor::String first = app.createStateText();
    std::string block(first.getBytes(), static_cast<std::size_t>(first.byteLength()));
    block.push_back('\0');
    if (!Vantor::AudioApplicationCore::isWellFormedStateBlock(block.data(), static_cast<std::int64_t>(block.size())))
        __builtin_trap();
    app.restoreState(block.data(), static_cast<std::int64_t>(block.size()));
    const Vantor::String second = app.createStateText();
    if (!(first == second))
        __builtin_trap();
    return 0;
}
