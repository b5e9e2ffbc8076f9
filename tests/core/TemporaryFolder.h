#pragma once
// A fresh folder in the system's temporary folder for one test, removed with
// everything in it at the end. The C++ library's file system, so that it does
// not depend on the code under test and reads the same on every system.
// Paths are UTF-8 texts with the system's own separator (\ on Windows).

#include "core/platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace QuarnetTest
{

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base = baseFolder();
        fs::create_directories(base, error);
        static std::atomic<unsigned> counter{0};
        const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt)
        {
            const fs::path candidate =
                base / ("quarnet-test-" + std::to_string(processId()) + "-" + std::to_string(seed % 1000000) + "-" +
                        std::to_string(counter.fetch_add(1)));
            if (fs::create_directory(candidate, error))
                folder = utf8Of(candidate);
        }
    }

    ~TemporaryFolder()
    {
        if (!folder.empty())
        {
            std::error_code error;
            std::filesystem::remove_all(pathOf(folder), error);
        }
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return folder; }
    // A path below the folder; "/" in the name stands for the system's separator.
    std::string operator/(std::string name) const
    {
        std::replace(name.begin(), name.end(), '/', separator[0]);
        return folder + separator + name;
    }

    // Makes one folder; true on success.
    static bool makeFolder(const std::string& path)
    {
        std::error_code error;
        return std::filesystem::create_directory(pathOf(path), error);
    }

    // The current directory, and a change of it; UTF-8 paths.
    static std::string currentDirectory()
    {
        std::error_code error;
        return utf8Of(std::filesystem::current_path(error));
    }
    static bool changeDirectory(const std::string& path)
    {
        std::error_code error;
        std::filesystem::current_path(pathOf(path), error);
        return !error;
    }

    // The path with every link and every short (8.3) name resolved.
    static std::string canonical(const std::string& path)
    {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(pathOf(path), error);
        return error ? path : utf8Of(resolved);
    }

    // Writes a file with the given bytes; true on success.
    static bool writeFile(const std::string& path, const std::string& bytes)
    {
        FILE* f = open(path, "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

    // The whole content of a file; empty when it cannot be read.
    static std::string readFile(const std::string& path)
    {
        std::string bytes;
        FILE* f = open(path, "rb");
        if (f == nullptr)
            return bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
        return bytes;
    }

    // Something is at the path (a symbolic link is not followed).
    static bool exists(const std::string& path)
    {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(pathOf(path), error));
    }

    static bool isDescriptorOpen(Vantor::Platform::FileHandle file)
    {
#ifdef _WIN32
        DWORD flags = 0;
        return GetHandleInformation(reinterpret_cast<HANDLE>(file), &flags) != 0;
#else
        return ::fcntl(file, F_GETFD) != -1;
#endif
    }

    // Names of the entries of a folder, "." and ".." left out, sorted; empty
    // when the folder cannot be read.
    static std::vector<std::string> entriesOf(const std::string& path)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(pathOf(path), error), end; !error && it != end;
             it.increment(error))
            names.push_back(utf8Of(it->path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    // The C++ library's path of a UTF-8 text, and back.
    static std::filesystem::path pathOf(const std::string& utf8)
    {
#if defined(__cpp_char8_t)
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
        return std::filesystem::u8path(utf8);
#endif
    }

    static std::string utf8Of(const std::filesystem::path& path)
    {
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    }

#ifdef _WIN32
    static constexpr const char* separator = "\\";
#else
    static constexpr const char* separator = "/";
#endif

private:
    static std::filesystem::path baseFolder()
    {
#ifdef _WIN32
        // Wine and Windows keep TMPDIR from Windows programs: the system's own.
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        return error ? std::filesystem::path("C:\\") : temporary;
#else
        const char* base = std::getenv("TMPDIR");
        return base != nullptr && base[0] == '/' ? base : "/tmp";
#endif
    }

    static FILE* open(const std::string& path, const char* mode)
    {
#ifdef _WIN32
        return _wfopen(pathOf(path).c_str(), pathOf(mode).c_str());
#else
        return std::fopen(path.c_str(), mode);
#endif
    }

    static long processId()
    {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(::getpid());
#endif
    }

    std::string folder;
};

} // namespace QuarnetTest
