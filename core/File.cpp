#include "core/File.h"

#include "core/FileInputStream.h"
#include "core/FileOutputStream.h"
#include "core/platform/FileLock.h"
#include "core/platform/SpecialFolders.h"
#include "core/platform/SystemError.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

namespace Vantor
{
namespace
{
// The system's own separator: "\\" on Windows, "/" elsewhere.
constexpr char separator = Platform::pathSeparator;
char separatorBytes[] = {separator, 0};
StaticText separatorText(separatorBytes);

// Path texts are handled as their bytes: names on disk need not be valid
// UTF-8, and nothing here may change them.
std::string bytesOf(const String& text)
{
    return text.isNull() ? std::string() : std::string(text.getBytes(), static_cast<size_t>(text.byteLength()));
}

String textOf(const std::string& bytes)
{
    return String(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

const char* platformPath(const String& path)
{
    return path.isNull() ? "" : path.getBytes();
}

std::string withSeparator(std::string path)
{
    if (path.empty() || path.back() != separator)
        path += separator;
    return path;
}

const char* const locationTokens[] = {
    "${home}",
    "${documents}",
    "${desktop}",
    "${music}",
    "${videos}",
    "${pictures}",
    "${user_application_data}",
    "${common_application_data}",
    "${programs}",
    "${temp}",
    "${current_executable_file}",
    "${current_application_file}",
    "${current_working_directory}",
    "${invoked_executable_file}",
    "${host_application_path}",
};
constexpr int numLocationKinds = static_cast<int>(sizeof(locationTokens) / sizeof(locationTokens[0]));

File fileFromSystemText(const std::string& text)
{
    return text.empty() ? File() : File(textOf(text));
}

const std::string& executableFile()
{
    static const std::string file = Platform::getExecutableFile();
    return file;
}

// Neither missing nor a folder; what the comparator sorts after folders.
bool isNonDirectory(const File& file)
{
    return !file.path.isNull() && !file.path.isEmpty() &&
           (file.getAttributes() & Platform::FileAttributes::directory) == 0;
}

// One attribute query answers both "exists" and the kind.
bool existsWithAttribute(const File& file, std::uint32_t attribute)
{
    if (file.path.isNull() || file.path.isEmpty())
        return false;
    const std::uint32_t attributes = file.getAttributes();
    return attributes != Platform::FileAttributes::invalid && (attributes & attribute) != 0;
}

OperationResult cannotCreateParent()
{
    return OperationResult::failure(String("Cannot create parent directory"));
}

// Creates the missing folders above the file, from the top down. A path
// that is its own parent (no separator, or no path at all) has no parent
// to create: "Cannot create parent directory".
OperationResult createParentFolders(const File& file)
{
    const File parent = file.getParentDirectory();
    if (file.path.isNull() || (!parent.path.isNull() && parent.path.equalsIgnoreCase(file.path)))
        return cannotCreateParent();
    const OperationResult folders = parent.createDirectory();
    if (!folders.success)
        return OperationResult::failure(folders.message);
    return folders;
}

// At most `limit` bytes of a name, cut where a character starts.
std::string leadingBytes(const std::string& name, size_t limit)
{
    if (name.size() <= limit)
        return name;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// Temporary files of ours are named "." + the start of the target's name +
// ".tmp-" + the writer's process id + "-" + a number, and their writer holds
// an advisory lock on each from its creation until it has been renamed into
// place or deleted.
const char* const temporaryMark = ".tmp-";

bool allDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to || to - from > 18)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The writer's process id when the name is that of one of our temporary
// files, else -1.
long long temporaryFileWriter(const std::string& name)
{
    const size_t mark = name.rfind(temporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 1)
        return -1;
    const size_t idStart = mark + std::char_traits<char>::length(temporaryMark);
    const size_t dash = name.find('-', idStart);
    if (dash == std::string::npos || !allDigits(name, idStart, dash) || !allDigits(name, dash + 1, name.size()))
        return -1;
    return std::stoll(name.substr(idStart, dash - idStart));
}

// A new, empty file beside `target` that no one else uses, open and locked
// (where the file system offers locks) in `handle`. Its name holds no more
// than the start of the target's, so that a target whose name is as long as
// the file system allows still gets one.
OperationResult createTemporarySibling(const File& target, File& temporary, Platform::FileHandle& handle)
{
    static std::atomic<unsigned> counter{0};
    const std::string folder = withSeparator(bytesOf(target.getParentDirectory().path));
    const std::string name = leadingBytes(bytesOf(target.getFileName()), 64);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = folder + "." + name + temporaryMark +
                                      std::to_string(Platform::currentProcessId()) + "-" +
                                      std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        handle = Platform::createAndOpenNewFile(candidate.c_str());
        if (handle == Platform::noFileHandle)
        {
            if (!Platform::isAlreadyExistsError(Platform::getLastError()))
                return OperationResult::fromLastError();
            continue;
        }
        // Busy only when someone else took it for stale meanwhile: a fresh
        // name then. A file system without locks still has the process-id
        // rule.
        if (Platform::tryLockFile(handle) == Platform::LockAttempt::busy)
        {
            Platform::closeFile(handle);
            handle = Platform::noFileHandle;
            continue;
        }
        temporary = File(textOf(candidate));
        return OperationResult::ok();
    }
    return OperationResult::fromLastError();
}

// Gives the target new content: `write` fills a temporary file beside it,
// which takes the permissions of the file at `permissionsFrom` and is then
// renamed over the target. On any failure the target stays as it was and the
// temporary file is deleted.
template <typename Write>
OperationResult replaceThroughTemporaryFile(const File& target, const String& permissionsFrom, Write write)
{
    const OperationResult folders = createParentFolders(target);
    if (!folders.success)
        return folders;

    File temporary;
    Platform::FileHandle held = Platform::noFileHandle;
    const OperationResult created = createTemporarySibling(target, temporary, held);
    if (!created.success)
        return created;

    OperationResult result = OperationResult::ok();
    {
        FileOutputStream stream(temporary.path, 16384);
        stream.open();
        bool written = stream.status.success && write(stream);
        stream.close();
        if (!stream.status.success)
            result = stream.status;
        else if (!written)
            result = OperationResult::failure(String("The file could not be written completely."));
    }
    // A file system that has no permissions to set still gets the content.
    if (result.success)
        Platform::copyPermissions(platformPath(permissionsFrom), held);
    if (result.success)
        result = temporary.moveFileTo(target);
    if (!result.success)
        Platform::deleteFile(temporary.path.getBytes());
    // Only now, renamed or deleted, may the file go unlocked.
    Platform::closeFile(held);
    return result;
}
} // namespace

const String File::separatorString(separatorText, 1);

File::File(const String& text)
{
    const String expanded = expandLocationTokens(text);
    // A known location that cannot be found leaves no path to build on.
    if (expanded.isNull() && !text.isNull())
        return;
    path = normalizePath(expanded);
}

File File::getSpecialLocation(int kind)
{
    using Platform::SpecialFolder;
    switch (kind)
    {
        case userHomeDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::home));
        case userDocumentsDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::documents));
        case userDesktopDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::desktop));
        case userMusicDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::music));
        case userMoviesDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::videos));
        case userPicturesDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::pictures));
        case userApplicationDataDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::userConfiguration));
        case commonApplicationDataDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::commonApplicationData));
        case globalApplicationsDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::programs));
        case tempDirectory:
            return fileFromSystemText(Platform::getSpecialFolder(SpecialFolder::temporary));
        case currentExecutableFile:
        case currentApplicationFile:
        case invokedExecutableFile:
        case hostApplicationPath:
            return fileFromSystemText(executableFile());
        case currentWorkingDirectory:
            return getCurrentWorkingDirectory();
        default:
            return File();
    }
}

File File::findCommonApplicationDataFolder(const String& relativePath)
{
    return fileFromSystemText(Platform::findDataFolderHolding(Platform::getDataFolders(), bytesOf(relativePath)));
}

File File::getModuleFile(const void* addressInModule)
{
    return fileFromSystemText(Platform::getModuleFileContaining(addressInModule));
}

File File::getCurrentWorkingDirectory()
{
    return fileFromSystemText(Platform::getCurrentDirectory());
}

int File::parseLocationToken(const String& token)
{
    if (token.isNull())
        return -1;
    for (int kind = 0; kind < numLocationKinds; ++kind)
        if (bytesOf(token) == locationTokens[kind])
            return kind;
    return -1;
}

String File::expandLocationTokens(const String& text)
{
    const std::string bytes = bytesOf(text);
    if (bytes.compare(0, 2, "${") != 0)
        return text;
    const size_t close = bytes.find('}');
    if (close == std::string::npos)
        return text;
    const int kind = parseLocationToken(textOf(bytes.substr(0, close + 1)));
    if (kind < 0)
        return text;
    const File location = getSpecialLocation(kind);
    if (location.path.isNull())
        return String();
    return textOf(bytesOf(location.path) + bytes.substr(close + 1));
}

#ifdef _WIN32
// A drive path ("C:\\...", "C:" alone for the drive's root) or a network path
// ("\\\\server\\share"), with backslashes only.
String File::normalizePath(const String& text)
{
    if (text.isNull() || text.isEmpty())
        return String::empty;
    std::string bytes = bytesOf(text);
    std::replace(bytes.begin(), bytes.end(), '/', '\\');
    if (bytes[0] == '\\' && (bytes.size() < 2 || bytes[1] != '\\'))
    {
        // Rooted on the current drive: "\\Banks" is "C:\\Banks" while the
        // current directory lies on drive C.
        const std::string current = bytesOf(getCurrentWorkingDirectory().path);
        const size_t colon = current.find(':');
        bytes = (colon == std::string::npos ? current : current.substr(0, colon + 1)) + bytes;
    }
    else if (bytes[0] != '\\' && bytes.find(':') == std::string::npos)
    {
        // The resolved File is normalised already.
        return getCurrentWorkingDirectory().getChildFile(textOf(bytes)).path;
    }
    while (bytes.size() > 1 && bytes.back() == '\\')
        bytes.pop_back();
    return textOf(bytes);
}

bool File::isAbsolutePath(const String& text)
{
    if (text.isNull() || text.isEmpty())
        return false;
    const std::string bytes = bytesOf(text);
    return (bytes.size() >= 2 && bytes[0] == '\\' && bytes[1] == '\\') || (bytes.size() >= 2 && bytes[1] == ':');
}
#else
String File::normalizePath(const String& text)
{
    if (text.isNull() || text.isEmpty())
        return String::empty;
    std::string bytes = bytesOf(text);
    if (bytes[0] != '/')
    {
        // The resolved File is normalised already.
        return getCurrentWorkingDirectory().getChildFile(text).path;
    }
    if (bytes.size() == 1 || bytes.back() != '/')
        return text;
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    return textOf(bytes);
}

bool File::isAbsolutePath(const String& text)
{
    return !text.isNull() && !text.isEmpty() && text.getBytes()[0] == '/';
}
#endif

File File::getChildFile(String relativePath) const
{
    if (isAbsolutePath(relativePath))
        return File(relativePath);
    if (path.isNull())
        return File();
    std::string base = bytesOf(path);
    std::string relative = bytesOf(relativePath);
#ifdef _WIN32
    if (!relative.empty() && relative[0] == '.')
        std::replace(relative.begin(), relative.end(), '/', '\\');
#endif
    // Leading "./" and "../" only; names such as ".bank" or "...x" stay. Every
    // step checks the length first, so ".." or "." alone never cut past the end.
    while (!relative.empty() && relative[0] == '.')
    {
        if (relative.size() >= 2 && relative[1] == separator)
            relative.erase(0, 2);
        else if (relative.size() >= 2 && relative[1] == '.' && (relative.size() == 2 || relative[2] == separator))
        {
            const size_t lastSeparator = base.rfind(separator);
            if (lastSeparator != std::string::npos)
                base.erase(lastSeparator);
            relative.erase(0, relative.size() == 2 ? 2 : 3);
        }
        else
            break;
    }
    return File(textOf(withSeparator(base) + relative));
}

File File::getParentDirectory() const
{
    if (path.isNull())
        return File();
    const std::string bytes = bytesOf(path);
    const size_t lastSeparator = bytes.rfind(separator);
    if (lastSeparator == std::string::npos)
        return *this;
    if (lastSeparator == 0)
        return File(separatorString);
    return File(textOf(bytes.substr(0, lastSeparator)));
}

String File::getFileName() const
{
    if (path.isNull())
        return String("<null>");
    const std::string bytes = bytesOf(path);
    const size_t lastSeparator = bytes.rfind(separator);
    return lastSeparator == std::string::npos ? path : textOf(bytes.substr(lastSeparator + 1));
}

String File::getFileExtension(bool includeDot) const
{
    const std::string bytes = bytesOf(path);
    const size_t dot = bytes.rfind('.');
    const size_t lastSeparator = bytes.rfind(separator);
    if (dot == std::string::npos || (lastSeparator != std::string::npos && dot <= lastSeparator))
        return String::empty;
    return textOf(bytes.substr(includeDot ? dot : dot + 1));
}

String File::withTrailingSeparator() const
{
    if (path.isNull())
        return String();
    const std::string bytes = bytesOf(path);
    return !bytes.empty() && bytes.back() == separator ? path : path + separatorString;
}

std::uint32_t File::getAttributes() const
{
    return Platform::getFileAttributes(platformPath(path));
}

bool File::exists() const
{
    return !path.isNull() && !path.isEmpty() && getAttributes() != Platform::FileAttributes::invalid;
}

bool File::isDirectory() const
{
    return existsWithAttribute(*this, Platform::FileAttributes::directory);
}

bool File::isRegularFile() const
{
    return existsWithAttribute(*this, Platform::FileAttributes::normal);
}

std::int64_t File::getSize() const
{
    std::int64_t size = 0;
    return !path.isNull() && !path.isEmpty() && Platform::getFileSize(path.getBytes(), size) ? size : 0;
}

OperationResult File::create() const
{
    if (exists())
        return OperationResult(true, String("File already exists"));
    const OperationResult folders = createParentFolders(*this);
    if (!folders.success)
        return folders;
    FileOutputStream stream(path, 8);
    stream.open();
    return stream.status;
}

OperationResult File::createDirectory() const
{
    if (isDirectory())
        return OperationResult(true, String("Directory already exists"));
    const OperationResult folders = createParentFolders(*this);
    if (!folders.success)
        return folders;
    const OperationResult made = createDirectoryAtPath(path);
    // Another thread or program may make the same folder meanwhile (instances
    // starting at once): it is there all the same.
    if (!made.success && isDirectory())
        return OperationResult(true, String("Directory already exists"));
    return made;
}

OperationResult File::createDirectoryAtPath(const String& text)
{
    String folder = isAbsolutePath(text) ? text : normalizePath(text);
    if (!folder.isNull() && !folder.isEmpty())
        folder = folder.trim(' ');
    if (!Platform::createDirectory(platformPath(folder)))
        return OperationResult::fromLastError();
    return OperationResult::ok();
}

OperationResult File::deleteFile() const
{
    if (!exists())
        return OperationResult(true, String());
    const bool deleted =
        isDirectory() ? Platform::removeDirectory(path.getBytes()) : Platform::deleteFile(path.getBytes());
    return OperationResult(deleted, String());
}

File File::findChildIgnoringCase(const String& name) const
{
    const File exact = getChildFile(name);
    if (path.isNull() || name.isNull() || name.isEmpty() || exact.exists())
        return exact;
    Platform::DirectorySearch search;
    if (!search.open(path.getBytes()))
        return exact;
    // Several spellings may exist; take the same one every time.
    std::string best;
    bool found = false;
    std::string entry;
    while (search.next(entry))
    {
        if (entry == "." || entry == "..")
            continue;
        if (textOf(entry).equalsIgnoreCase(name) && (!found || entry < best))
        {
            best = entry;
            found = true;
        }
    }
    return found ? getChildFile(textOf(best)) : exact;
}

OperationResult File::moveFileTo(const File& target) const
{
    if (!Platform::renameFile(platformPath(path), platformPath(target.path)))
        return OperationResult::fromLastError();
    return OperationResult::ok();
}

OperationResult File::moveToNewPath(const File& target) const
{
    if (!Platform::renameWithoutReplacing(platformPath(path), platformPath(target.path)))
        return OperationResult::fromLastError();
    return OperationResult::ok();
}

OperationResult File::replaceWithText(const String& text, bool utf16, bool byteOrderMark) const
{
    // The file replaced keeps its permissions (a bank only its owner may read
    // stays so).
    return replaceThroughTemporaryFile(
        *this, path, [&](FileOutputStream& stream) { return stream.writeText(text, utf16, byteOrderMark); });
}

OperationResult File::copyFileTo(const File& target) const
{
    FileInputStream source(path);
    source.open();
    if (!source.isOpen())
        return source.getStatus();
    return replaceThroughTemporaryFile(target, path,
                                       [&source](FileOutputStream& stream)
                                       {
                                           char chunk[16384];
                                           for (;;)
                                           {
                                               const std::int64_t n = source.read(chunk, sizeof(chunk));
                                               if (n > 0 && !stream.write(chunk, n))
                                                   return false;
                                               if (n < static_cast<std::int64_t>(sizeof(chunk)))
                                                   return source.getStatus().success;
                                           }
                                       });
}

void File::removeStaleTemporaryFiles(const File& folder)
{
    // Left over: its writer's process is gone and no one holds its lock.
    const std::string prefix = withSeparator(bytesOf(folder.path));
    Platform::DirectorySearch search;
    if (folder.path.isNull() || !search.open(prefix.c_str()))
        return;
    const long long self = Platform::currentProcessId();
    std::string name;
    while (search.next(name))
    {
        const long long writer = temporaryFileWriter(name);
        if (writer < 0 || writer == self || (writer <= INT_MAX && Platform::processExists(static_cast<int>(writer))))
            continue;
        const std::string file = prefix + name;
        if (Platform::isPlainRegularFile(file.c_str()))
            Platform::deleteFileUnlessLocked(file.c_str());
    }
}

bool File::operator==(const File& other) const
{
    return !path.isNull() && !other.path.isNull() && path.equalsIgnoreCase(other.path);
}

int File::CaseInsensitiveTypeAndNameComparator::compare(const File& a, const File& b) const
{
    const bool aIsFile = isNonDirectory(a);
    const bool bIsFile = isNonDirectory(b);
    if (aIsFile && b.isDirectory())
        return 1;
    if (a.isDirectory() && bIsFile)
        return -1;
    return a.getFileName().compareIgnoreCase(b.getFileName());
}

bool File::CaseInsensitiveTypeAndNameComparator::equals(const File& a, const File& b) const
{
    if ((isNonDirectory(a) && b.isDirectory()) || (a.isDirectory() && isNonDirectory(b)))
        return false;
    return a.getFileName().equalsIgnoreCase(b.getFileName());
}

DirectoryIterator::DirectoryIterator(const File& file)
{
    directory = file.isDirectory() ? file.path : file.getParentDirectory().path;
    if (directory.isNull())
        return;
    prefix = textOf(withSeparator(bytesOf(directory)));
    std::string name;
    if (search.open(directory.getBytes()) && search.next(name))
    {
        hasEntry = 1;
        currentPath = prefix + textOf(name);
    }
}

File DirectoryIterator::next()
{
    if (hasEntry == 0)
        return File();
    File result(currentPath);
    std::string name;
    if (search.next(name))
        currentPath = prefix + textOf(name);
    else
    {
        hasEntry = 0;
        search.close();
    }
    return result;
}
} // namespace Vantor
