#pragma once

#include "core/Comparator.h"
#include "core/OperationResult.h"
#include "core/ReferenceCountedObject.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/platform/FileSystem.h"

#include <cstdint>

namespace Vantor
{
// A file-system path. Every constructor normalises it: special-location tokens
// at the start are expanded, a relative path is resolved against the current
// directory, trailing separators are removed (the root stays "/"). The empty
// path stands for no file; a null path is what a failed special-location
// lookup gives, and every path built from it stays null.
class File
{
public:
    // The path separator of this platform: "\\" on Windows, "/" elsewhere.
    static const String separatorString;

    // Kinds of getSpecialLocation, in the order of their tokens.
    enum SpecialLocation
    {
        userHomeDirectory = 0,          // "${home}"
        userDocumentsDirectory,         // "${documents}"
        userDesktopDirectory,           // "${desktop}"
        userMusicDirectory,             // "${music}"
        userMoviesDirectory,            // "${videos}"
        userPicturesDirectory,          // "${pictures}"
        userApplicationDataDirectory,   // "${user_application_data}"
        commonApplicationDataDirectory, // "${common_application_data}"
        globalApplicationsDirectory,    // "${programs}"
        tempDirectory,                  // "${temp}"
        currentExecutableFile,          // "${current_executable_file}"
        currentApplicationFile,         // "${current_application_file}"
        currentWorkingDirectory,        // "${current_working_directory}"
        invokedExecutableFile,          // "${invoked_executable_file}"
        hostApplicationPath             // "${host_application_path}"
    };

    // A file with a null path.
    File() = default;
    explicit File(const String& path);
    explicit File(const char* path) : File(String(path)) {}

    // The location of a kind of SpecialLocation; a null path for an unknown
    // kind or a location that cannot be determined.
    static File getSpecialLocation(int kind);
    // The common application-data folder for what lies at the relative path
    // below it: $VANTOR_COMMON_APPDATA when set; otherwise the first of the
    // data folders ($XDG_DATA_HOME, then each of $XDG_DATA_DIRS) below which
    // the path exists, else the user's own data folder. Null when no folder
    // can be determined. The folders are read from the environment once per
    // process; the file system is asked on every call.
    static File findCommonApplicationDataFolder(const String& relativePath);
    // The executable or shared library that holds the address.
    static File getModuleFile(const void* addressInModule);
    static File getCurrentWorkingDirectory();
    // The kind whose token equals the text exactly, else -1.
    static int parseLocationToken(const String& token);
    // Expands a token at the very start of the path. An unknown token leaves
    // the text as it is; a known one whose location cannot be found gives null.
    static String expandLocationTokens(const String& path);
    static String normalizePath(const String& path);
    static bool isAbsolutePath(const String& path);

    // The file below this folder. Leading "./" and "../" components are
    // resolved against this folder (never above the root); an absolute path is
    // taken as it is.
    File getChildFile(String relativePath) const;
    File getParentDirectory() const;
    // The text after the last separator; "<null>" for a null path.
    String getFileName() const;
    String getFileExtension(bool includeDot) const;
    String withTrailingSeparator() const;

    // Attribute bits (Platform::FileAttributes); invalid when missing.
    std::uint32_t getAttributes() const;
    bool exists() const;
    bool isDirectory() const;
    // True only for an existing regular file: not a folder, device or pipe.
    bool isRegularFile() const;
    // The size in bytes; 0 when it cannot be read.
    std::int64_t getSize() const;

    // Creates an empty file and its missing parent folders. An existing path
    // is a success with the message "File already exists".
    OperationResult create() const;
    // Creates the folder and its missing parents; an existing folder is a
    // success with "Directory already exists".
    OperationResult createDirectory() const;
    static OperationResult createDirectoryAtPath(const String& path);
    // Deletes the file or the empty folder; a missing path counts as deleted.
    // The message is null.
    OperationResult deleteFile() const;

    // The entry of this folder whose name equals `name` ignoring letter case
    // (the exact name first); the child of that exact name when there is none.
    // Names compared without case must find the one file on a file system that
    // tells letter case apart.
    File findChildIgnoringCase(const String& name) const;

    // Renames this file to the target, replacing an existing target in one step.
    OperationResult moveFileTo(const File& target) const;
    // Renames this file or folder to a path where nothing exists, in one step;
    // fails when anything is there, which is left as it is.
    OperationResult moveToNewPath(const File& target) const;

    // Replaces the file's content with the text, written as the text
    // operations of the output streams write it (UTF-8 or UTF-16, CR LF line
    // ends). The text goes to a new file beside this one, which is renamed into
    // place only after every byte was written and flushed: on any failure the
    // old content stays untouched and no temporary file is left behind. The
    // new content keeps the permissions of the file it replaces. Missing
    // parent folders are created. A writer killed while it wrote leaves its
    // temporary file; removeStaleTemporaryFiles clears such files away.
    OperationResult replaceWithText(const String& text, bool utf16 = false, bool byteOrderMark = false) const;

    // Copies this file's bytes, unchanged, into the target the way
    // replaceWithText replaces a file's content (through a temporary file
    // renamed into place); the copy takes this file's permissions.
    OperationResult copyFileTo(const File& target) const;

    // Removes the temporary files of replaceWithText and copyFileTo that a
    // writer which is gone left in the folder (a process killed while it
    // wrote, a power cut); those still being written, by this process or a
    // live one, stay. Lists the folder and asks after each writer's process:
    // for the owner of a folder to call before it writes there, not for
    // every write of a file.
    static void removeStaleTemporaryFiles(const File& folder);

    // Both paths present and equal ignoring letter case.
    bool operator==(const File& other) const;
    bool operator!=(const File& other) const { return !(*this == other); }

    const String& getPath() const { return path; }

    class CaseInsensitiveTypeAndNameComparator;

    String path;
};

// Orders folders before files, then by file name ignoring letter case. One
// process-wide instance: getInstance().
class File::CaseInsensitiveTypeAndNameComparator : public AbstractComparator<File>,
                                                   public Singleton<const CaseInsensitiveTypeAndNameComparator>
{
public:
    int compare(const File& a, const File& b) const override;
    bool equals(const File& a, const File& b) const override;
};

// Walks the entries of one folder ("." and ".." included, in the order the
// file system gives them). Built on a file, it lists the file's folder.
class DirectoryIterator : private Uncopyable
{
public:
    explicit DirectoryIterator(const File& file);

    // The waiting entry, then moves on; a null-path File when none is waiting.
    File next();

    String directory;
    // Non-zero while an entry is waiting to be returned by next().
    std::int32_t hasEntry = 0;
    String currentPath;

private:
    Platform::DirectorySearch search;
    String prefix;
};
} // namespace Vantor
