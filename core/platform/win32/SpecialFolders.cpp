/*
 * Finds the user's and the system's standard folders on Windows from the shell's folder table and
 * the temporary path. For common application data, an absolute VANTOR_COMMON_APPDATA in the
 * environment takes precedence over the shell. Every path comes back without trailing separators,
 * and empty when the system has none. getSpecialFolder and getDataFolders look everything up once,
 * reading the process environment as UTF-8, and keep the results for the rest of the process.
 */
#include "core/platform/SpecialFolders.h"

#include "core/platform/FileSystem.h"
#include "core/platform/win32/WideText.h"

#include <windows.h>

#include <shlobj.h>

#include <array>
#include <cstdlib>

namespace Vantor::Platform
{

namespace
{

// A drive path ("C:...") or a network path ("\\server...").
bool isAbsolute(const std::string& path)
{
    // Only the first two characters are checked: "D:\x" and "\\srv\share" pass, while "data\x" and
    // any single character do not.
    return (path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}

// Without trailing separators, except for a drive's root ("C:\").
std::string withoutTrailingSeparators(std::string path)
{
    // Stops at one character or at a drive's three-character root: "C:\data\\" gives "C:\data",
    // and "C:\\" gives "C:\".
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

std::string absoluteVariable(EnvironmentLookup environment, const char* name)
{
    const char* value = environment != nullptr ? environment(name) : nullptr;
    // A variable that is unset or not absolute is ignored, so the caller's default applies.
    if (value == nullptr || !isAbsolute(value))
        return std::string();
    return withoutTrailingSeparators(value);
}

// The shell's folder, not created when missing; empty when it has none.
std::string shellFolder(int csidl)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE))
        return std::string();
    return withoutTrailingSeparators(utf8Text(buffer));
}

std::string temporaryFolder()
{
    wchar_t buffer[2048] = {};
    // A return of 2048 or more is the size the path would need, so a path that does not fit gives
    // empty rather than a cut one.
    const DWORD n = GetTempPathW(2048, buffer);
    if (n == 0 || n >= 2048)
        return std::string();
    return withoutTrailingSeparators(utf8Text(buffer));
}

std::string findCommonApplicationData(EnvironmentLookup environment)
{
    const std::string common = absoluteVariable(environment, "VANTOR_COMMON_APPDATA");
    return common.empty() ? shellFolder(CSIDL_COMMON_APPDATA) : common;
}

// The process environment as UTF-8 (the narrow getenv would give the ANSI
// code page's bytes).
const char* processEnvironment(const char* name)
{
    // The returned pointer stays valid until this thread's next call, and threads never overwrite
    // each other's text.
    thread_local std::string value;
    const wchar_t* found = _wgetenv(wideText(name).c_str());
    if (found == nullptr)
        return nullptr;
    value = utf8Text(found);
    return value.c_str();
}

} // namespace

std::string findSpecialFolder(SpecialFolder folder, EnvironmentLookup environment)
{
    switch (folder)
    {
        case SpecialFolder::home:
            return shellFolder(CSIDL_PROFILE);
        case SpecialFolder::documents:
            return shellFolder(CSIDL_PERSONAL);
        case SpecialFolder::desktop:
            return shellFolder(CSIDL_DESKTOP);
        case SpecialFolder::music:
            return shellFolder(CSIDL_MYMUSIC);
        case SpecialFolder::videos:
            return shellFolder(CSIDL_MYVIDEO);
        case SpecialFolder::pictures:
            return shellFolder(CSIDL_MYPICTURES);
        case SpecialFolder::userConfiguration:
        case SpecialFolder::userData:
            // Both user kinds share the roaming application data folder.
            return shellFolder(CSIDL_APPDATA);
        case SpecialFolder::commonApplicationData:
            return findCommonApplicationData(environment);
        case SpecialFolder::programs:
            return shellFolder(CSIDL_PROGRAM_FILES);
        case SpecialFolder::temporary:
            return temporaryFolder();
    }
    return std::string();
}

const std::string& getSpecialFolder(SpecialFolder folder)
{
    constexpr size_t count = static_cast<size_t>(SpecialFolder::temporary) + 1;
    // Filled once, on first use. count relies on temporary being the last kind, and an index at or
    // past count gets the empty none.
    static const std::array<std::string, count> folders = []
    {
        std::array<std::string, count> found;
        for (size_t i = 0; i < count; ++i)
            found[i] = findSpecialFolder(static_cast<SpecialFolder>(i), &processEnvironment);
        return found;
    }();
    const auto index = static_cast<size_t>(folder);
    static const std::string none;
    return index < count ? folders[index] : none;
}

const char* const configuredDataFolder = "";

std::vector<std::string> findDataFolders(EnvironmentLookup environment, const std::string&)
{
    const std::string common = findCommonApplicationData(environment);
    if (common.empty())
        return {};
    return {common};
}

const std::vector<std::string>& getDataFolders()
{
    static const std::vector<std::string> folders = findDataFolders(&processEnvironment);
    return folders;
}

std::string findDataFolderHolding(const std::vector<std::string>& folders, const std::string& relativePath)
{
    // The first folder in which folder\relativePath exists wins. With none holding it the first
    // folder is returned, and with no folders, empty; each miss records the lookup's error as the
    // thread's last error.
    for (const std::string& folder : folders)
        if (getFileAttributes((folder + "\\" + relativePath).c_str()) != FileAttributes::invalid)
            return folder;
    return folders.empty() ? std::string() : folders.front();
}

} // namespace Vantor::Platform
