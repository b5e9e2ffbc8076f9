#pragma once
// The user's and the system's well-known folders.
//
// On Windows (win32/SpecialFolders.cpp) they are the shell's
// (SHGetSpecialFolderPathW): the profile, Documents, Desktop, Music, Videos,
// Pictures, the user's roaming application data (for both the user's
// configuration and data), the common application data, Program Files; the
// temporary folder from GetTempPathW. The environment variable
// VANTOR_COMMON_APPDATA, when set to an absolute path, stands for the common
// application data there too.
//
// On POSIX systems (posix/SpecialFolders.cpp) they are found the freedesktop
// way: home from HOME (or the user database), Documents, Desktop, Music, Videos and
// Pictures from the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs) or the
// usual folder in home, configuration and data from XDG_CONFIG_HOME and
// XDG_DATA_HOME, temporary files from TMPDIR. Installed data (resources, the
// factory banks) is looked for in the data folders: the user's
// ($XDG_DATA_HOME) first, then the system's ($XDG_DATA_DIRS); the environment
// variable VANTOR_COMMON_APPDATA, when set, names the one folder to use
// instead.

#include <string>
#include <vector>

namespace Vantor::Platform
{

enum class SpecialFolder
{
    home,
    documents,
    desktop,
    music,
    videos,
    pictures,
    userConfiguration,     // per-user application settings
    userData,              // per-user application data
    commonApplicationData, // the system's installed data: the override, else the first of XDG_DATA_DIRS
    programs,
    temporary
};

// Reads an environment variable; null when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// The folder found from the given environment (not cached), without a trailing
// separator unless it is the root; empty when it cannot be determined. Reads
// the user-dirs file for the user's media folders.
std::string findSpecialFolder(SpecialFolder folder, EnvironmentLookup environment);

// The folder for this process: found once from the process environment on the
// first call and kept until exit, so later changes of the environment have no
// effect. Safe to call from any thread.
const std::string& getSpecialFolder(SpecialFolder folder);

// The data folder the build was configured to install into (for example
// /usr/share); empty when the build named none (always on Windows).
extern const char* const configuredDataFolder;

// The folders that hold installed data, in the order they are searched:
// VANTOR_COMMON_APPDATA alone when it is set; otherwise, on Windows, the
// common application data alone; on POSIX systems XDG_DATA_HOME (else
// ~/.local/share), then each absolute folder of XDG_DATA_DIRS (else
// /usr/local/share and /usr/share), then `lastResort` (the configured data
// folder) when it is absolute and not among them: a session whose
// XDG_DATA_DIRS leaves out where the program was installed still finds its
// data. Relative entries are ignored, as the XDG base-directory rules say.
// Not cached.
std::vector<std::string> findDataFolders(EnvironmentLookup environment,
                                         const std::string& lastResort = configuredDataFolder);

// The data folders of this process, found once from its environment like
// getSpecialFolder. Safe to call from any thread.
const std::vector<std::string>& getDataFolders();

// The first of the folders below which the relative path exists (as a file
// or a folder); the first folder when none holds it (where a user's own
// copy would go); empty when there are no folders. Asks the file system on
// every call.
std::string findDataFolderHolding(const std::vector<std::string>& folders, const std::string& relativePath);

#ifndef _WIN32
// The value of one XDG_*_DIR entry in the text of a user-dirs file, with $HOME
// expanded; empty when the entry is missing or not a usable absolute path.
std::string findUserDirsEntry(const std::string& fileText, const char* key, const std::string& home);
#endif

} // namespace Vantor::Platform
