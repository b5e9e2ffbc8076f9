/*
 * Finds the well-known folders on POSIX systems by the freedesktop rules, each lookup reading the
 * environment through a function the caller passes. Home comes from HOME or the user database, and
 * configuration, data and the media folders are built below it, the media ones taken from the
 * user-dirs file with a fixed folder name as fallback. findDataFolders assembles the ordered
 * search list for installed data; getSpecialFolder and getDataFolders compute their answers once
 * from the process environment, and findDataFolderHolding probes a list on disk.
 */
#include "core/platform/SpecialFolders.h"

#include "core/platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace Vantor::Platform
{

namespace
{

// Used when XDG_DATA_DIRS names no absolute folder; the order is the search order.
constexpr const char* defaultSystemDataFolders = "/usr/local/share:/usr/share";
constexpr const char* systemPrograms = "/usr";
constexpr const char* systemTemporary = "/tmp";
constexpr size_t maximumUserDirsFileSize = 64 * 1024;

std::string withoutTrailingSeparators(std::string path)
{
    // A lone root survives: "/a//" becomes "/a", while "///" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An absolute path from the environment, or empty.
std::string absoluteVariable(EnvironmentLookup environment, const char* name)
{
    const char* value = environment != nullptr ? environment(name) : nullptr;
    // A missing or relative value counts as unset, as the XDG rules require of relative paths.
    if (value == nullptr || value[0] != '/')
        return std::string();
    return withoutTrailingSeparators(value);
}

// A path below a folder; the root as the folder gives no doubled separator.
std::string childOf(const std::string& folder, const std::string& relative)
{
    return (folder == "/" ? std::string() : folder) + "/" + relative;
}

std::string findHome(EnvironmentLookup environment)
{
    std::string home = absoluteVariable(environment, "HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no size, so 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd record{};
    passwd* found = nullptr;
    // The reentrant getpwuid_r keeps concurrent lookups apart; found stays null when the user has
    // no entry, and a relative home is refused like a relative HOME.
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return withoutTrailingSeparators(found->pw_dir);
    return std::string();
}

std::string findConfigurationHome(EnvironmentLookup environment, const std::string& home)
{
    std::string folder = absoluteVariable(environment, "XDG_CONFIG_HOME");
    // Without a usable XDG_CONFIG_HOME the default is ~/.config, and without a home there is no
    // configuration folder at all.
    if (folder.empty() && !home.empty())
        folder = childOf(home, ".config");
    return folder;
}

std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::string text(maximumUserDirsFileSize, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    // gcount trims the buffer to what was read, so a missing or unreadable file gives empty text
    // and the lookup falls back to the default name.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string findUserDataFolder(EnvironmentLookup environment)
{
    std::string data = absoluteVariable(environment, "XDG_DATA_HOME");
    const std::string home = findHome(environment);
    if (data.empty() && !home.empty())
        data = childOf(home, ".local/share");
    return data;
}

// The absolute folders of XDG_DATA_DIRS, or its default when it names none.
std::vector<std::string> findSystemDataFolders(EnvironmentLookup environment)
{
    const char* value = environment != nullptr ? environment("XDG_DATA_DIRS") : nullptr;
    const auto split = [](const std::string& list)
    {
        std::vector<std::string> folders;
        size_t start = 0;
        // Visiting start == size lets a trailing empty entry be seen and dropped:
        // "/usr/share:share:/opt/:" yields "/usr/share" and "/opt".
        while (start <= list.size())
        {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            const std::string entry = list.substr(start, end - start);
            if (!entry.empty() && entry[0] == '/')
                folders.push_back(withoutTrailingSeparators(entry));
            start = end + 1;
        }
        return folders;
    };
    std::vector<std::string> folders = split(value != nullptr ? value : "");
    // The default splits into two folders, so the result is never empty, which the
    // commonApplicationData case relies on.
    return folders.empty() ? split(defaultSystemDataFolders) : folders;
}

// A media folder: the user-dirs entry, else the folder of that name in home.
std::string findUserFolder(EnvironmentLookup environment, const char* key, const char* fallbackName)
{
    const std::string home = findHome(environment);
    if (home.empty())
        return std::string();
    const std::string configuration = findConfigurationHome(environment, home);
    std::string folder = findUserDirsEntry(readSmallFile(configuration + "/user-dirs.dirs"), key, home);
    if (folder.empty())
        folder = childOf(home, fallbackName);
    return folder;
}

} // namespace

std::string findUserDirsEntry(const std::string& fileText, const char* key, const std::string& home)
{
    // The format xdg-user-dirs writes: KEY="$HOME/relative" or KEY="/absolute",
    // one per line, '#' comments, backslash escapes inside the quotes. The last
    // entry for a key wins.
    std::string result;
    const std::string name(key);
    std::istringstream lines(fileText);
    std::string line;
    while (std::getline(lines, line))
    {
        size_t p = line.find_first_not_of(" \t");
        // Leading blanks are allowed; the key is matched at the start of the line, and the '='
        // check below rejects longer keys sharing its prefix.
        if (p == std::string::npos || line.compare(p, name.size(), name) != 0)
            continue;
        p += name.size();
        p = line.find_first_not_of(" \t", p);
        if (p == std::string::npos || line[p] != '=')
            continue;
        p = line.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || line[p] != '"')
            continue;
        ++p;
        // A value must start with "$HOME/", be exactly "$HOME", or be absolute; anything else,
        // such as "$HOMEdir" or a relative path, skips the line.
        bool relativeToHome = false;
        if (line.compare(p, 6, "$HOME/") == 0)
        {
            relativeToHome = true;
            p += 6;
        }
        else if (line.compare(p, 5, "$HOME") == 0 && p + 5 < line.size() && line[p + 5] == '"')
        {
            relativeToHome = true;
            p += 5;
        }
        else if (p >= line.size() || line[p] != '/')
            continue;
        std::string value;
        bool closed = false;
        for (; p < line.size(); ++p)
        {
            if (line[p] == '"')
            {
                closed = true;
                break;
            }
            // A backslash copies the next character literally, so \" keeps a quote in the value; a
            // backslash ending the line is copied as itself.
            if (line[p] == '\\' && p + 1 < line.size())
                ++p;
            value += line[p];
        }
        if (!closed)
            continue;
        if (relativeToHome)
        {
            // A home-relative entry needs a home; without one the line is skipped and any earlier
            // result stands.
            if (home.empty())
                continue;
            value = childOf(home, value);
        }
        // "$HOME" alone gives an empty value, childOf makes "/home/u/" and trimming leaves
        // "/home/u"; a later valid line for the key overwrites this one.
        result = withoutTrailingSeparators(value);
    }
    return result;
}

std::string findSpecialFolder(SpecialFolder folder, EnvironmentLookup environment)
{
    switch (folder)
    {
        case SpecialFolder::home:
            return findHome(environment);
        case SpecialFolder::documents:
            return findUserFolder(environment, "XDG_DOCUMENTS_DIR", "Documents");
        case SpecialFolder::desktop:
            return findUserFolder(environment, "XDG_DESKTOP_DIR", "Desktop");
        case SpecialFolder::music:
            return findUserFolder(environment, "XDG_MUSIC_DIR", "Music");
        case SpecialFolder::videos:
            return findUserFolder(environment, "XDG_VIDEOS_DIR", "Videos");
        case SpecialFolder::pictures:
            return findUserFolder(environment, "XDG_PICTURES_DIR", "Pictures");
        case SpecialFolder::userConfiguration:
            return findConfigurationHome(environment, findHome(environment));
        case SpecialFolder::userData:
            return findUserDataFolder(environment);
        case SpecialFolder::commonApplicationData:
        {
            std::string common = absoluteVariable(environment, "VANTOR_COMMON_APPDATA");
            // front() is always valid because findSystemDataFolders never returns an empty list.
            return common.empty() ? findSystemDataFolders(environment).front() : common;
        }
        case SpecialFolder::programs:
            return systemPrograms;
        case SpecialFolder::temporary:
        {
            std::string temporary = absoluteVariable(environment, "TMPDIR");
            return temporary.empty() ? std::string(systemTemporary) : temporary;
        }
    }
    return std::string();
}

const std::string& getSpecialFolder(SpecialFolder folder)
{
    constexpr size_t count = static_cast<size_t>(SpecialFolder::temporary) + 1;
    // The lambda runs once, on the first call; the language makes that initialisation thread-safe,
    // and concurrent first callers wait for it.
    static const std::array<std::string, count> folders = []
    {
        std::array<std::string, count> found;
        for (size_t i = 0; i < count; ++i)
            found[i] = findSpecialFolder(static_cast<SpecialFolder>(i),
                                         [](const char* name) -> const char* { return std::getenv(name); });
        return found;
    }();
    const auto index = static_cast<size_t>(folder);
    static const std::string none;
    // A value cast from outside the enumeration gets the empty string instead of reading past the
    // table.
    return index < count ? folders[index] : none;
}

#ifndef VANTOR_CONFIGURED_DATA_FOLDER
#define VANTOR_CONFIGURED_DATA_FOLDER ""
#endif
// Builds that name no data folder get the empty string, which findDataFolders skips.
const char* const configuredDataFolder = VANTOR_CONFIGURED_DATA_FOLDER;

std::vector<std::string> findDataFolders(EnvironmentLookup environment, const std::string& lastResort)
{
    const std::string common = absoluteVariable(environment, "VANTOR_COMMON_APPDATA");
    if (!common.empty())
        return {common};
    std::vector<std::string> folders;
    const std::string user = findUserDataFolder(environment);
    if (!user.empty())
        folders.push_back(user);
    for (const std::string& folder : findSystemDataFolders(environment))
        folders.push_back(folder);
    if (!lastResort.empty() && lastResort[0] == '/')
    {
        const std::string folder = withoutTrailingSeparators(lastResort);
        // Compared after trimming, so a configured "/usr/share/" is not added again after the
        // system's "/usr/share".
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

const std::vector<std::string>& getDataFolders()
{
    static const std::vector<std::string> folders =
        findDataFolders([](const char* name) -> const char* { return std::getenv(name); });
    return folders;
}

std::string findDataFolderHolding(const std::vector<std::string>& folders, const std::string& relativePath)
{
    for (const std::string& folder : folders)
        if (getFileAttributes(childOf(folder, relativePath).c_str()) != FileAttributes::invalid)
            return folder;
    return folders.empty() ? std::string() : folders.front();
}

} // namespace Vantor::Platform
