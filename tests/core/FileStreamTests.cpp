/*
 * Tests Vantor::FileInputStream and FileOutputStream on real files in a TemporaryFolder that each
 * test gets fresh. Reading covers failed opens, position clamping, line splitting, UTF-8
 * normalisation and validity checks, and readAll in chunks. Writing covers appending, truncation,
 * buffered versus direct writes, CR LF line ends, UTF-16, little-endian raw values and text
 * formatting. Failures must show in the stream's status. countOpenDescriptors compares counts
 * before and after to show that no file stays open, and on POSIX /dev/full and a lowered
 * RLIMIT_FSIZE cause real write failures.
 */
#include "core/FileInputStream.h"
#include "core/FileOutputStream.h"

#include "core/TemporaryFolder.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#endif

using QuarnetTest::TemporaryFolder;
using Vantor::FileInputStream;
using Vantor::FileOutputStream;
using Vantor::HeapBlock;
using Vantor::OperationResult;
using Vantor::StandardAllocator;
using Vantor::String;

namespace
{

std::string text(const String& s)
{
    // Maps a null String to a marker, so a null result is not mistaken for an empty text in
    // assertions.
    return s.isNull() ? std::string("<no text>") : std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

String bytes(const std::string& b)
{
    // Passes the byte count explicitly, so zero bytes inside b are kept.
    return String(b.data(), static_cast<std::int64_t>(b.size()));
}

// The process's open files (and, on Windows, its other handles).
int countOpenDescriptors()
{
#ifdef _WIN32
    // The handles of files and folders the process has open: every handle
    // value (a multiple of four) that names one. Not GetProcessHandleCount:
    // Wine counts nothing there, and it would count the registry keys and
    // events the system opens once for itself.
    int count = 0;
    for (std::uintptr_t value = 4; value < 0x10000; value += 4)
    {
        DWORD flags = 0;
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        // GetHandleInformation fails for values that name no open handle. Of the open handles,
        // only disk files and folders are counted.
        if (GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_DISK)
            ++count;
    }
    return count;
#else
    int count = 0;
    // The count includes "." and "..", plus the descriptor opendir holds itself. The tests only
    // compare two counts, so these cancel out.
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
#endif
}

#ifndef _WIN32
// Limits the size of files this process may write, for the duration of a scope.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is set, so a write past the limit fails with an error
    // instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) : oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limited = old;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    // Restores the old limit first and then the old handler, the reverse of setup.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }

private:
    struct rlimit old;
    void (*oldHandler)(int);
};
#endif

class Streams : public ::testing::Test
{
protected:
    // An empty path means the temporary folder could not be created, so no test on it can run.
    void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

    String at(const std::string& name) const { return String((folder / name).c_str()); }
    std::string fileAt(const std::string& name) const { return folder / name; }

    // The default 16-byte buffer makes longer bodies flush while they run.
    std::string writtenWith(const std::function<void(FileOutputStream&)>& body, std::int64_t bufferSize = 16)
    {
        {
            FileOutputStream out(at("out"), bufferSize);
            out.open();
            EXPECT_TRUE(out.status.success);
            body(out);
        }
        return TemporaryFolder::readFile(fileAt("out"));
    }

    TemporaryFolder folder;
};

} // namespace

TEST_F(Streams, InputFromAMissingFileOrAFolderFailsAtOpenAndReadsNothing)
{
    ASSERT_TRUE(TemporaryFolder::makeFolder(fileAt("dir")));
    for (const char* name : {"missing", "dir"})
    {
        SCOPED_TRACE(name);
        // The descriptor count after the stream is destroyed must match this, so a failed open
        // leaks nothing.
        const int before = countOpenDescriptors();
        {
            FileInputStream in(at(name));
            in.open();
            EXPECT_FALSE(in.status.success);
            EXPECT_GT(in.status.message.length(), 0);
            EXPECT_FALSE(in.isOpen());
            // A stream that failed to open reads as empty text and zero bytes.
            EXPECT_EQ(text(in.readRemaining()), "");
            EXPECT_EQ(text(in.readLine()), "");
            char byte;
            EXPECT_EQ(in.read(&byte, 1), 0);
        }
        EXPECT_EQ(countOpenDescriptors(), before);
    }
    FileInputStream never(at("missing"));
    // Even without open, a missing file has length 0 and counts as exhausted.
    EXPECT_EQ(never.getTotalLength(), 0);
    EXPECT_TRUE(never.isExhausted());
    // Braces pick the String constructor for a null path, which must fail at open.
    FileInputStream nullPath{String()};
    nullPath.open();
    EXPECT_FALSE(nullPath.status.success);
    EXPECT_EQ(nullPath.getTotalLength(), 0);
}

TEST_F(Streams, WholeFilesReadAsNormalisedText)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("f"), "A\x80"
                                                        "bc"));
    FileInputStream in(at("f"));
    in.open();
    ASSERT_TRUE(in.status.success);
    EXPECT_EQ(text(in.status.message), "OK");
    EXPECT_EQ(in.getTotalLength(), 4);
    // The lone 0x80 byte is not valid UTF-8 and comes back as its two-byte UTF-8 form, C2 80. So
    // the text is 5 bytes while the file length and the position stay at 4 raw bytes.
    EXPECT_EQ(text(in.readRemaining()), "A\xC2\x80"
                                        "bc");
    EXPECT_TRUE(in.isExhausted());
    EXPECT_EQ(in.getPosition(), 4);

    // A zero byte ends the text that readString gives.
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("z"), std::string("ab\0cd", 5)));
    FileInputStream zero(at("z"));
    zero.open();
    EXPECT_EQ(text(zero.readString(5)), "ab");
    // All five bytes are consumed even though the text stops at the zero byte.
    EXPECT_EQ(zero.getPosition(), 5);
}

TEST_F(Streams, PositionsAreClampedAndReadsFollowThem)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("f"), "0123456789"));
    FileInputStream in(at("f"));
    in.open();
    EXPECT_TRUE(in.setPosition(4));
    EXPECT_EQ(text(in.readString(3)), "456");
    // A position past the end still returns true, but it clamps to the length 10.
    EXPECT_TRUE(in.setPosition(100));
    EXPECT_EQ(in.getPosition(), 10);
    EXPECT_TRUE(in.isExhausted());
    // A negative position clamps to 0.
    EXPECT_TRUE(in.setPosition(-3));
    EXPECT_EQ(in.getPosition(), 0);
    EXPECT_EQ(text(in.readString(2)), "01");
}

TEST_F(Streams, LinesEndAtLineFeedsCarriageReturnsAndZeroBytes)
{
    struct Case
    {
        std::string content;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {"a\rb", {"a"}, "b"},
        {"a\r\nb", {"a"}, "b"},
        {"a\nb", {"a"}, "b"},
        {std::string("a\0b", 3), {"a"}, "b"},
        {"\n\nx", {"", ""}, "x"},
        {"last", {"last"}, ""},
        {"a\r", {"a"}, ""},
        {"", {""}, ""},
        {"\xC3\x28x\n", {"\xC3\x28x"}, ""}, // taken as it is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("lines"), c.content));
        FileInputStream in(at("lines"));
        in.open();
        for (const std::string& line : c.lines)
            EXPECT_EQ(text(in.readLine()), line);
        EXPECT_EQ(text(in.readRemaining()), c.rest);
    }
}

TEST_F(Streams, ValidityCheckOfTheRemainderKeepsThePosition)
{
    struct Case
    {
        std::string content;
        bool valid;
    } cases[] = {
        {"x{\"a\": \"\xC3\xA9\"}", true},
        {"x\xC3", false},
        {"x\xF4\x90\x80\x80", false},
        {"x", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("u"), c.content));
        FileInputStream in(at("u"));
        in.open();
        EXPECT_TRUE(in.setPosition(1));
        EXPECT_EQ(in.remainingIsValidUTF8(), c.valid);
        EXPECT_EQ(in.getPosition(), 1);
        char next = 0;
        // Reading one byte shows the check left the position at 1. For "x" nothing is left, so the
        // read gives 0 and next keeps 0.
        EXPECT_EQ(in.read(&next, 1), c.content.size() > 1 ? 1 : 0);
        EXPECT_EQ(next, c.content.size() > 1 ? c.content[1] : 0);
    }
}

TEST_F(Streams, ReadAllAppendsTheRestInChunks)
{
    std::string content(10000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("f"), content));
    FileInputStream in(at("f"));
    in.open();
    in.setPosition(1000);
    HeapBlock<char, StandardAllocator> block(3);
    block.data[0] = 'X';
    block.data[1] = 'Y';
    block.data[2] = 'Z';
    // The 9000 bytes after position 1000 come in 11 chunks of 777 and a last one of 453. They are
    // appended after the existing XYZ, not written over it.
    EXPECT_TRUE(in.readAll(block, 777));
    ASSERT_EQ(block.capacity, 3 + 9000);
    EXPECT_EQ(std::string(block.data, 3), "XYZ");
    EXPECT_EQ(std::string(block.data + 3, 9000), content.substr(1000));

    HeapBlock<char, StandardAllocator> fromNothing;
    FileInputStream missing(at("missing"));
    missing.open();
    // A file that never opened has nothing to read, so readAll still succeeds and leaves the block
    // empty.
    EXPECT_TRUE(missing.readAll(fromNothing, 0));
    EXPECT_EQ(fromNothing.capacity, 0);
}

TEST_F(Streams, OutputAppendsToAnExistingFile)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("out"), "0123456789"));
    FileOutputStream out(at("out"), 16384);
    out.open();
    ASSERT_TRUE(out.status.success);
    // Opening an existing file places the position at its end, so writes append.
    EXPECT_EQ(out.getPosition(), 10);
    EXPECT_TRUE(out.write("abc", 3));
    EXPECT_EQ(out.getPosition(), 13);
    out.close();
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(TemporaryFolder::readFile(fileAt("out")), "0123456789abc");
}

TEST_F(Streams, TruncatingAtTheStartReplacesTheContent)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("out"), "a long old content"));
    const std::string written = writtenWith(
        [](FileOutputStream& out)
        {
            // Truncating at position 0 cuts off all the old content before the new text is
            // written.
            EXPECT_TRUE(out.setPosition(0));
            const OperationResult cut = out.truncate();
            EXPECT_TRUE(cut.success);
            EXPECT_EQ(text(cut.message), "OK");
            EXPECT_TRUE(out.writeText("new"));
        },
        16384);
    EXPECT_EQ(written, "new");
}

TEST_F(Streams, SmallWritesCollectInTheBufferLargeOnesBypassIt)
{
    FileOutputStream out(at("out"), 8);
    out.open();
    auto onDisk = [&] { return TemporaryFolder::readFile(fileAt("out")); };
    EXPECT_TRUE(out.write("12345", 5));
    EXPECT_EQ(onDisk(), "");
    EXPECT_TRUE(out.write("678", 3)); // 5 + 3 fills the buffer: the 5 go first
    EXPECT_EQ(onDisk(), "12345");
    EXPECT_TRUE(out.write("ABCDEFGH", 8)); // as large as the buffer: straight through
    EXPECT_EQ(onDisk(), "12345678ABCDEFGH");
    EXPECT_EQ(out.getPosition(), 16);
    EXPECT_TRUE(out.write("xy", 2));
    out.flush();
    EXPECT_EQ(onDisk(), "12345678ABCDEFGHxy");
    EXPECT_TRUE(out.status.success);
}

TEST_F(Streams, DestructionWritesWhatIsBuffered)
{
    // Nothing here calls flush, so "pending" reaches the file only through the destructor.
    EXPECT_EQ(writtenWith([](FileOutputStream& out) { out.write("pending", 7); }, 16384), "pending");
}

TEST_F(Streams, TextLineEndsBecomeCarriageReturnLineFeed)
{
    struct Case
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\nb\r\nc\rd", "a\r\nb\r\nc\rd"},
        {"\n", "\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\n", "\r\n"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        ::unlink(fileAt("out").c_str());
        EXPECT_EQ(writtenWith([&](FileOutputStream& out) { EXPECT_TRUE(out.writeText(bytes(c.in))); }, 4), c.out);
    }
    ::unlink(fileAt("out").c_str());
    // write with a text argument and no length converts line ends just like writeText.
    EXPECT_EQ(writtenWith([](FileOutputStream& out) { EXPECT_TRUE(out.write("x\ny")); }), "x\r\ny");
}

TEST_F(Streams, TextAsUTF16LittleEndian)
{
    const std::string written =
        writtenWith([](FileOutputStream& out)
                    { EXPECT_TRUE(out.writeText(String("a\n\xF0\x9F\x98\x80\r\n\xC3\xA9"), true, true)); });
    // The two true arguments give UTF-16 little endian with the FF FE mark in front. LF becomes 0D
    // 00 0A 00, and the four-byte UTF-8 character becomes a surrogate pair of four bytes.
    const unsigned char expected[] = {0xFF, 0xFE, 'a',  0,    0x0D, 0,    0x0A, 0,    0x3D,
                                      0xD8, 0x00, 0xDE, 0x0D, 0,    0x0A, 0,    0xE9, 0};
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));

    ::unlink(fileAt("out").c_str());
    // With false as the last argument no FF FE mark is written, so only 'b' and its zero high byte
    // remain.
    EXPECT_EQ(writtenWith([](FileOutputStream& out) { out.writeText(String("b"), true, false); }),
              std::string("b\0", 2));
}

TEST_F(Streams, RawValuesAreWrittenLittleEndian)
{
    const std::string written = writtenWith(
        [](FileOutputStream& out)
        {
            out.write(static_cast<std::int32_t>(0x01020304));
            out.write(static_cast<std::uint16_t>(0xA1B2));
            out.write(static_cast<std::int16_t>(-2));
            out.write(static_cast<std::uint64_t>(0x0102030405060708ull));
            out.write(1.0);
            out.write(1.0f);
            out.write(true);
            out.write(static_cast<wchar_t>(0x1234));
            out.write('c');
            out.write(static_cast<unsigned char>(0xFE));
            out.write(static_cast<std::int64_t>(-1));
            out.write(static_cast<std::uint32_t>(7));
        });
    // 45 bytes in all: each integer is low byte first, 1.0 as a double ends in F0 3F, 1.0f as a
    // float ends in 80 3F, the bool takes one byte and wchar_t takes two.
    const unsigned char expected[] = {4,    3,    2,    1,    0xB2, 0xA1, 0xFE, 0xFF, 8,    7,    6,    5,
                                      4,    3,    2,    1,    0,    0,    0,    0,    0,    0,    0xF0, 0x3F,
                                      0,    0,    0x80, 0x3F, 1,    0x34, 0x12, 'c',  0xFE, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7,    0,    0,    0};
    EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
}

TEST_F(Streams, ValuesAsText)
{
    const std::string written = writtenWith(
        [](FileOutputStream& out)
        {
            out << String("s") << "|" << 0.5 << "|" << 1000000.0 << "|" << 0.0 << "|" << 0.25f << "|"
                << static_cast<std::int32_t>(-5) << "|" << static_cast<std::uint32_t>(4000000000u) << "|"
                << static_cast<std::int64_t>(-9000000000LL) << "|" << std::numeric_limits<std::uint64_t>::max() << "|"
                << static_cast<std::int16_t>(-7) << "|" << static_cast<std::uint16_t>(65535) << "|" << true << "|"
                << false << "|" << static_cast<char>(0xE9) << "|" << static_cast<unsigned char>('z') << "|"
                << static_cast<wchar_t>(65) << "|"
                << "line\n";
        });
    // Doubles print with six decimals, 1000000.0 in exponent form and 0.0 as plain 0. The char
    // 0xE9 comes out UTF-8 encoded, the wchar_t as the number 65 and the unsigned char as the
    // letter z.
    EXPECT_EQ(written, "s|0.500000|1.000000e+06|0|0.250000|-5|4000000000|-9000000000|18446744073709551615|-7|65535|"
                       "true|false|\xC3\xA9|z|65|line\r\n");
}

TEST_F(Streams, FailedOpenShowsInStatusTruncateAndFlushWithoutLeaking)
{
    const int before = countOpenDescriptors();
    {
        FileOutputStream out(at("missing-folder/out"), 16384);
        out.open();
        EXPECT_FALSE(out.status.success);
        const String message = out.status.message;
        EXPECT_GT(message.length(), 0);
        EXPECT_FALSE(out.isOpen());
        const OperationResult cut = out.truncate();
        EXPECT_FALSE(cut.success);
        // truncate on a stream that never opened repeats the open's message instead of one of its
        // own.
        EXPECT_EQ(text(cut.message), text(message));
        // Bytes that fit the buffer count as taken; the flush cannot deliver them.
        EXPECT_TRUE(out.writeText("abc"));
        out.flush();
        EXPECT_FALSE(out.status.success);
        // The failed flush reports the same message as the failed open.
        EXPECT_EQ(text(out.status.message), text(message));
    }
    {
        // A folder cannot be opened as an output file.
        FileOutputStream onFolder(String(folder.path().c_str()), 8);
        onFolder.open();
        EXPECT_FALSE(onFolder.status.success);
    }
    EXPECT_EQ(countOpenDescriptors(), before);
}

TEST_F(Streams, OpeningAgainLeavesNoDescriptorBehind)
{
    const int before = countOpenDescriptors();
    ASSERT_TRUE(TemporaryFolder::writeFile(fileAt("f"), "x"));
    {
        FileInputStream in(at("f"));
        in.open();
        in.open();
        FileOutputStream out(at("g"), 8);
        out.open();
        out.open();
        // Each stream holds exactly one descriptor, so opening a second time replaced the first
        // instead of adding one.
        EXPECT_EQ(countOpenDescriptors(), before + 2);
    }
    EXPECT_EQ(countOpenDescriptors(), before);
}

TEST_F(Streams, WritesWithoutAnOpenFileNeverReadAsSuccess)
{
    FileOutputStream out(at("never-opened"), 8);
    // Three bytes fit the 8-byte buffer and count as taken, but the flush has no file to deliver
    // them to, and no file is created.
    EXPECT_TRUE(out.write("abc", 3));
    out.flush();
    EXPECT_FALSE(out.status.success);
    EXPECT_GT(out.status.message.length(), 0);
    EXPECT_FALSE(TemporaryFolder::exists(fileAt("never-opened")));

    FileOutputStream direct(at("never-opened"), 2);
    // Six bytes exceed the 2-byte buffer and go straight to the missing file, so the write itself
    // returns false.
    EXPECT_FALSE(direct.write("abcdef", 6));
    EXPECT_FALSE(direct.status.success);
}

#ifndef _WIN32

TEST_F(Streams, AFullDeviceShowsInTheStatusAfterFlush)
{
    FileOutputStream out(String("/dev/full"), 16384);
    out.open();
    if (!out.status.success)
        GTEST_SKIP() << "/dev/full is not available";
    EXPECT_TRUE(out.writeText("bank content")); // buffered only
    out.flush();
    EXPECT_FALSE(out.status.success);
    EXPECT_GT(out.status.message.length(), 0);
    // A write too large for the buffer goes directly to the device and fails at once.
    EXPECT_FALSE(out.write(std::string(20000, 'x').data(), 20000));
}

TEST_F(Streams, AWriteCutShortShowsInTheStatus)
{
    {
        FileSizeLimit limit(1000);
        FileOutputStream out(at("out"), 16384);
        out.open();
        ASSERT_TRUE(out.status.success);
        const std::string big(3000, 'x');
        EXPECT_TRUE(out.write(big.data(), 3000)); // buffered
        out.flush();
        EXPECT_FALSE(out.status.success);
        EXPECT_GT(out.status.message.length(), 0);
        EXPECT_FALSE(out.write(std::string(20000, 'y').data(), 20000));
    }
    // The limit allowed only the first 1000 of the 3000 buffered bytes to reach the file.
    EXPECT_EQ(TemporaryFolder::readFile(fileAt("out")).size(), 1000u);
}

#endif
