#include "framework/FactoryBankCopy.h"

#include "core/platform/FileSystem.h"

#include <atomic>
#include <string>
#include <vector>

namespace Vantor
{

namespace
{

std::string bytesOf(const String& text)
{
    return text.isNull() ? std::string() : std::string(text.getBytes(), static_cast<size_t>(text.byteLength()));
}

String textOf(const std::string& bytes)
{
    return String(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool hasPath(const File& file)
{
    return !file.getPath().isNull() && !file.getPath().isEmpty();
}

// The copies are made in "." + the Banks folder's name + ".tmp-" + process
// id + "-" + a number, beside it: hidden, and named like the temporary files
// of the library's writers.
std::string stagingPrefix(const File& banksFolder)
{
    return "." + bytesOf(banksFolder.getFileName()) + ".tmp-";
}

// The process that made a staging folder of that name; -1 when the name is
// not one.
long long stagingOwner(const std::string& name, const std::string& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9 || dash + 1 == name.size())
        return -1;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (i != dash && (name[i] < '0' || name[i] > '9'))
            return -1;
    return std::stoll(name.substr(prefix.size(), dash - prefix.size()));
}

// A staging folder holds nothing but plain files of the copying (the copies,
// or a temporary file of one cut short): those, then the folder itself.
void removeStagingFolder(const File& folder)
{
    const std::string path = bytesOf(folder.getPath());
    Platform::DirectorySearch search;
    if (search.open(path.c_str()))
    {
        std::string name;
        while (search.next(name))
            if (name != "." && name != ".." && Platform::isPlainRegularFile((path + "/" + name).c_str()))
                Platform::deleteFile((path + "/" + name).c_str());
        search.close();
    }
    Platform::removeDirectory(path.c_str());
}

// Staging folders whose process is gone (killed while it copied).
void removeStaleStagingFolders(const File& parent, const File& banksFolder)
{
    const std::string prefix = stagingPrefix(banksFolder);
    std::vector<std::string> stale;
    Platform::DirectorySearch search;
    if (!search.open(bytesOf(parent.getPath()).c_str()))
        return;
    const long long self = Platform::currentProcessId();
    std::string name;
    while (search.next(name))
    {
        const long long owner = stagingOwner(name, prefix);
        if (owner > 0 && owner != self && !Platform::processExists(static_cast<int>(owner)))
            stale.push_back(name);
    }
    search.close();
    for (const std::string& each : stale)
        removeStagingFolder(parent.getChildFile(textOf(each)));
}

// The regular files of the folder with the extension, in the order listed.
std::vector<File> factoryBankFiles(const File& folder, const String& extension)
{
    std::vector<File> files;
    if (!folder.isDirectory())
        return files;
    const bool withDot = extension.startsWith('.');
    DirectoryIterator iterator(folder);
    while (iterator.hasEntry != 0)
    {
        const File entry = iterator.next();
        if (entry.isRegularFile() && entry.getFileExtension(withDot).equals(extension))
            files.push_back(entry);
    }
    return files;
}

// A new, empty staging folder of this process beside the Banks folder.
OperationResult createStagingFolder(const File& parent, const File& banksFolder, File& staging)
{
    static std::atomic<unsigned> counter{0};
    const std::string prefix = stagingPrefix(banksFolder) + std::to_string(Platform::currentProcessId()) + "-";
    OperationResult created = OperationResult::ok();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        staging = parent.getChildFile(textOf(prefix + std::to_string(counter.fetch_add(1))));
        created = File::createDirectoryAtPath(staging.getPath());
        if (created.success || !staging.exists())
            return created;
    }
    return created;
}

} // namespace

OperationResult copyFactoryBanksAtFirstStart(const File& banksFolder, const File& factoryBanksFolder,
                                             const String& extension)
{
    if (!hasPath(banksFolder) || !hasPath(factoryBanksFolder) || extension.isNull() || banksFolder.exists() ||
        banksFolder == factoryBanksFolder)
        return OperationResult::ok();
    const std::vector<File> banks = factoryBankFiles(factoryBanksFolder, extension);
    if (banks.empty())
        return OperationResult::ok();

    const File parent = banksFolder.getParentDirectory();
    const OperationResult parentMade = parent.createDirectory();
    if (!parentMade.success)
        return parentMade;
    removeStaleStagingFolders(parent, banksFolder);

    File staging;
    OperationResult result = createStagingFolder(parent, banksFolder, staging);
    if (!result.success)
        return result;
    for (const File& bank : banks)
    {
        result = bank.copyFileTo(staging.getChildFile(bank.getFileName()));
        if (!result.success)
            break;
    }
    if (result.success)
    {
        result = staging.moveToNewPath(banksFolder);
        // Another instance, or the user, made the Banks folder meanwhile:
        // theirs stays, and so there is nothing left to do.
        if (!result.success && banksFolder.exists())
            result = OperationResult::ok();
    }
    if (staging.exists())
        removeStagingFolder(staging);
    return result;
}

} // namespace Vantor
