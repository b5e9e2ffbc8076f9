#pragma once
// The user's and the system's well-known folders, found the freedesktop way:
// home from HOME (or the user database), Documents, Desktop, Music, Videos and
// Pictures from the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs) or the
// usual folder in home, configuration and data from XDG_CONFIG_HOME and
// XDG_DATA_HOME, temporary files from TMPDIR. The common application-data
// folder, where installed resources live, is a fixed system folder that the
// environment variable VANTOR_COMMON_APPDATA overrides.

#include <string>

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
    commonApplicationData, // installed, shared resources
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

// The value of one XDG_*_DIR entry in the text of a user-dirs file, with $HOME
// expanded; empty when the entry is missing or not a usable absolute path.
std::string findUserDirsEntry(const std::string& fileText, const char* key, const std::string& home);

} // namespace Vantor::Platform
