#pragma once
// A fresh folder under TMPDIR for one test, removed with everything in it at
// the end. Plain POSIX so that it does not depend on the code under test.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QuarnetTest
{

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/quarnet-test-XXXXXX";
        ::mkdir(pattern.substr(0, pattern.rfind('/')).c_str(), 0777);
        if (::mkdtemp(&pattern[0]) != nullptr)
            folder = pattern;
    }

    ~TemporaryFolder()
    {
        if (!folder.empty())
            ::nftw(folder.c_str(), &removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string operator/(const std::string& name) const { return folder + "/" + name; }

    // Writes a file with the given bytes; true on success.
    static bool writeFile(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

    // The whole content of a file; empty when it cannot be read.
    static std::string readFile(const std::string& path)
    {
        std::string bytes;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            return bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
        return bytes;
    }

    static bool exists(const std::string& path)
    {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0;
    }

    static bool isDescriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

    // Names of the entries of a folder, "." and ".." left out, sorted; empty
    // when the folder cannot be read.
    static std::vector<std::string> entriesOf(const std::string& path)
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path.c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
    {
        return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    }

    std::string folder;
};

} // namespace QuarnetTest
