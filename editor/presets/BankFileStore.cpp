/*
 * Keeps each preset bank as a file in one folder and changes those files only under a lock file
 * shared across instances. update, create and rename take the lock, find the file, read what it
 * holds now into a copy of the bank, apply the change and write the result; remove deletes under
 * the same lock. A file that did not read in full is first copied or moved to a numbered side name
 * and recorded until takeKeptAside collects it. startOperation clears lastFailure and marks how
 * many kept copies came before, so a failed write drops only its own copies.
 */
#include "editor/presets/BankFileStore.h"

#include "core/FileInputStream.h"
#include "core/InterProcessLock.h"
#include "core/JSON.h"
#include "core/platform/SystemError.h"
#include "framework/AudioApplicationCore.h"

#include <cstring>
#include <string>

const char* const BankFileStore::bankFileExtension = ".bank";
const char* const BankFileStore::lockFileName = ".banks.lock";
const char* const BankFileStore::keptAsideSuffix = ".damaged";

namespace
{

bool hasPath(const Vantor::File& file)
{
    // A null path and an empty path both count as no file; the operations below fail on either.
    return !file.getPath().isNull() && !file.getPath().isEmpty();
}

// The lock file of the folder; the folder is created first when missing,
// since every change but a removal ends in a write into it.
Vantor::File lockFileOf(const Vantor::File& folder)
{
    if (!hasPath(folder))
        return Vantor::File();
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder.getChildFile(BankFileStore::lockFileName);
}

// A file whose owner took every write permission away: replacing it through a
// new file would pass over that, so it is neither rewritten nor deleted.
bool isWriteProtected(const Vantor::File& file)
{
    const std::uint32_t attributes = file.getAttributes();
    // Attributes that cannot be read (the invalid value) do not count as protection.
    return attributes != Vantor::Platform::FileAttributes::invalid &&
           (attributes & Vantor::Platform::FileAttributes::readOnly) != 0;
}

Vantor::OperationResult permissionRefused()
{
    // Setting the platform's permission code means describeLastFailure returns an empty message
    // for this failure, as it does for every permission error.
    Vantor::Platform::setLastError(Vantor::Platform::permissionErrorCode());
    return Vantor::OperationResult::fromLastError();
}

} // namespace

BankFileStore::BankFileStore(const Vantor::File& banksFolder) : folder(banksFolder) {}

BankFileStore::~BankFileStore() = default;

Vantor::OperationResult BankFileStore::checkBankName(const Vantor::String& bankName)
{
    const Vantor::OperationResult usable = Vantor::ProgramBank::checkFileName(bankName);
    if (!usable.success)
        return Vantor::OperationResult::failure("Bank name cannot start with a dot or contain \"..\", slashes, "
                                                "backslashes or control characters, please choose another name.");
    // The limit counts bytes, not characters, plus the extension's bytes: with ".bank", a name may
    // use up to maximumFileNameBytes − 5 bytes.
    if (bankName.byteLength() + static_cast<std::int64_t>(std::strlen(bankFileExtension)) > maximumFileNameBytes)
        return Vantor::OperationResult::failure("Bank name is too long, please choose a shorter name.");
    return usable;
}

Vantor::File BankFileStore::fileOf(const Vantor::ProgramBank& bank) const
{
    // A bank loaded from a file keeps that file, however its name is spelled; a bank without one
    // is looked up by name.
    return hasPath(bank.file) ? bank.file : fileNamed(bank.name);
}

Vantor::File BankFileStore::fileNamed(const Vantor::String& bankName) const
{
    // A name that could lead elsewhere has no file here.
    if (!hasPath(folder) || !checkBankName(bankName).success)
        return Vantor::File();
    // The lookup ignores letter case, so a name differing only in case finds the existing file.
    return folder.findChildIgnoringCase(bankName + bankFileExtension);
}

BankFileStore::Outcome BankFileStore::update(const Vantor::ProgramBank& bank, const Change& change, Vantor::File& file)
{
    startOperation();
    // The lock is held until return; it is released on every exit path when the object is
    // destroyed.
    const Vantor::InterProcessLock lock(lockFileOf(folder), lockTimeout);
    if (!lock.isLocked())
        return failedWith(lock.getStatus());
    // Looked up under the lock: another instance may have just made it.
    file = fileOf(bank);
    if (!hasPath(file))
        return Outcome::failed;
    if (isWriteProtected(file))
        return failedWith(permissionRefused());

    Vantor::ProgramBank fileBank(bank);
    const BankRead read = readBank(file, fileBank);
    // A missing file reads as BankRead::missing and continues with the bank from memory, so the
    // change recreates the file.
    if (read == BankRead::unreadable)
        return Outcome::failed;
    // The change sees the first program as current, or none when there are no programs, rather
    // than the index the bank had in memory.
    fileBank.currentIndex = fileBank.programs.getSize() > 0 ? 0 : -1;
    // A change that returns false is refused; nothing is written or kept aside.
    if (!change(fileBank))
        return Outcome::refused;
    if (read == BankRead::notInFull)
    {
        // The partial file is copied aside before the write replaces it, so the programs the
        // reader skipped survive in the copy.
        const Vantor::OperationResult kept = keepAside(file, KeepBy::copying);
        if (!kept.success)
            return failedWith(kept);
    }
    const Vantor::OperationResult written = writeBank(file, fileBank);
    if (written.success)
        return Outcome::done;
    // Removes only the copies this operation made, those from keptBefore onwards.
    dropKeptCopy();
    return failedWith(written);
}

BankFileStore::Outcome BankFileStore::create(const Vantor::ProgramBank& bank, Vantor::File& file)
{
    startOperation();
    const Vantor::InterProcessLock lock(lockFileOf(folder), lockTimeout);
    if (!lock.isLocked())
        return failedWith(lock.getStatus());
    file = fileNamed(bank.name);
    if (!hasPath(file))
        return Outcome::failed;
    // An existing file is refused and never written over, even when no bank in the list holds it.
    if (file.exists())
        return Outcome::refused;
    // Written from a copy because writeBank takes the bank by non-const reference.
    Vantor::ProgramBank written(bank);
    const Vantor::OperationResult result = writeBank(file, written);
    return result.success ? Outcome::done : failedWith(result);
}

BankFileStore::Outcome BankFileStore::rename(const Vantor::ProgramBank& bank, const Vantor::String& newName,
                                             Vantor::ProgramBank& renamed, Vantor::File& file)
{
    startOperation();
    const Vantor::InterProcessLock lock(lockFileOf(folder), lockTimeout);
    if (!lock.isLocked())
        return failedWith(lock.getStatus());
    const Vantor::File oldFile = fileOf(bank);
    const Vantor::File newFile = fileNamed(newName);
    if (!hasPath(oldFile) || !hasPath(newFile))
        return Outcome::failed;
    if (isWriteProtected(oldFile))
        return failedWith(permissionRefused());
    // The bank's own file under another spelling of its name is no other
    // bank's; byte for byte, since this file system tells letter case apart.
    const bool sameFile = newFile.getPath().equals(oldFile.getPath());
    if (!sameFile && newFile.exists())
        return Outcome::refused;

    Vantor::ProgramBank fileBank(bank);
    const BankRead read = readBank(oldFile, fileBank);
    if (read == BankRead::unreadable)
        return Outcome::failed;
    // Read-only as the file says, not as the bank in memory says; BankCommands leaves such a bank
    // alone.
    if (fileBank.readOnly)
        return Outcome::readOnly;
    fileBank.setName(newName);
    if (read == BankRead::notInFull)
    {
        const Vantor::OperationResult kept = keepAside(oldFile, KeepBy::copying);
        if (!kept.success)
            return failedWith(kept);
    }
    // The new file is written before the old one is deleted, so a failure at any step still leaves
    // the old file.
    const Vantor::OperationResult written = writeBank(newFile, fileBank);
    if (!written.success)
    {
        dropKeptCopy();
        return failedWith(written);
    }
    if (!sameFile && !deleteFile(oldFile).success)
    {
        // Two files holding one bank would load as one; keep the old one.
        deleteFile(newFile);
        dropKeptCopy();
        return Outcome::failed;
    }
    renamed = fileBank;
    renamed.file = newFile;
    file = newFile;
    return Outcome::done;
}

BankFileStore::Outcome BankFileStore::remove(const Vantor::ProgramBank& bank)
{
    startOperation();
    const Vantor::File file = fileOf(bank);
    if (!hasPath(file) || !file.exists())
        return Outcome::done;
    // The lock file is named directly rather than through lockFileOf, so a removal never creates
    // the folder; failures here leave lastFailure clear.
    const Vantor::InterProcessLock lock(folder.getChildFile(lockFileName), lockTimeout);
    if (!lock.isLocked() || isWriteProtected(file))
        return Outcome::failed;
    // A file that did not read in full may hold presets nobody has seen:
    // moved aside, not deleted.
    Vantor::ProgramBank fileBank(bank);
    // Only regular files are read; anything else at the path goes straight to deleteFile.
    if (file.isRegularFile() && readBank(file, fileBank) != BankRead::inFull)
    {
        const Vantor::OperationResult moved = keepAside(file, KeepBy::moving);
        return moved.success ? Outcome::done : failedWith(moved);
    }
    return deleteFile(file).success ? Outcome::done : Outcome::failed;
}

Vantor::String BankFileStore::describeLastFailure() const
{
    // Returns nothing for a success, for a failure without a system error code, or for a
    // permission error.
    if (lastFailure.success || lastFailure.systemError == 0 ||
        Vantor::Platform::isPermissionError(lastFailure.systemError))
        return Vantor::String::empty;
    return lastFailure.message;
}

std::vector<BankFileStore::KeptAside> BankFileStore::takeKeptAside()
{
    // The swap hands over the list and leaves it empty, and keptBefore is reset to match.
    std::vector<KeptAside> taken;
    taken.swap(keptAside);
    keptBefore = 0;
    return taken;
}

void BankFileStore::startOperation()
{
    lastFailure = Vantor::OperationResult::ok();
    keptBefore = keptAside.size();
}

BankFileStore::Outcome BankFileStore::failedWith(const Vantor::OperationResult& failure)
{
    lastFailure = failure;
    return Outcome::failed;
}

BankFileStore::BankRead BankFileStore::readBank(const Vantor::File& file, Vantor::ProgramBank& fileBank)
{
    Vantor::String text;
    const ReadResult read = readText(file, text);
    if (read == ReadResult::unreadable)
        return BankRead::unreadable;
    if (read == ReadResult::missing)
        return BankRead::missing;

    Vantor::Variant json;
    // Text that is not JSON, or not an object, counts as partly read: the file exists and may
    // still hold presets.
    if (!Vantor::JSON::parse(text, json).success || !json.isObject())
        return BankRead::notInFull;
    // Read into a copy: a document refused part-way leaves the bank's
    // content from memory whole.
    Vantor::ProgramBank fromFile(fileBank);
    if (!fromFile.fromJSON(json).success)
        return BankRead::notInFull;
    // For example, a file listing 5 programs of which the reader kept 4 reads as notInFull.
    fileBank = fromFile;
    // The bank reader leaves out, without a word, the programs it cannot
    // read; the file still holds them.
    return fileBank.programs.getSize() < json.getMember("Programs").getSize() ? BankRead::notInFull : BankRead::inFull;
}

Vantor::OperationResult BankFileStore::writeBank(const Vantor::File& file, Vantor::ProgramBank& bank)
{
    // Under the folder's lock no other instance is writing here.
    Vantor::File::removeStaleTemporaryFiles(folder);
    Vantor::Variant json = Vantor::Variant::createObject();
    bank.toJSON(json);
    return writeText(file, Vantor::JSON::toString(json));
}

Vantor::OperationResult BankFileStore::keepAside(const Vantor::File& file, KeepBy way)
{
    // An older file kept aside stays as it is.
    const Vantor::String name = file.getFileName() + keptAsideSuffix;
    // Names run from "file.bank.damaged", then "file.bank.damaged-2", up to "-1000", skipping
    // names that already exist.
    for (int number = 1; number <= 1000; ++number)
    {
        const Vantor::File copy =
            file.getParentDirectory().getChildFile(number == 1 ? name : name + ("-" + std::to_string(number)).c_str());
        if (copy.exists())
            continue;
        // Only the first free name is tried; if the copy or move fails, its failure is returned
        // without trying the next number.
        const Vantor::OperationResult kept = way == KeepBy::moving ? file.moveFileTo(copy) : file.copyFileTo(copy);
        if (kept.success)
            keptAside.push_back({file, copy});
        return kept;
    }
    return Vantor::OperationResult::failure("Too many bank files kept aside.");
}

void BankFileStore::dropKeptCopy()
{
    for (size_t i = keptBefore; i < keptAside.size(); ++i)
        keptAside[i].copy.deleteFile();
    keptAside.resize(keptBefore);
}

BankFileStore::ReadResult BankFileStore::readText(const Vantor::File& file, Vantor::String& text)
{
    if (!file.exists())
        return ReadResult::missing;
    if (!file.isRegularFile())
        return ReadResult::unreadable;

    Vantor::FileInputStream stream(file.getPath());
    stream.open();
    if (!stream.isOpen())
        return ReadResult::unreadable;
    // To the end of what was opened, whatever size the path reports now.
    std::string bytes;
    // For example, a 100000-byte file reads 65536 bytes, then 34464, which is short of a chunk and
    // ends the loop; a file of exactly 65536 bytes ends on a second read that returns 0.
    constexpr std::int64_t chunk = 65536;
    for (;;)
    {
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(chunk));
        const std::int64_t n = stream.read(&bytes[at], chunk);
        bytes.resize(at + static_cast<size_t>(n));
        // The limit is checked after every chunk, so an oversized file is refused as soon as it
        // passes maximumBankFileSize rather than after it is read whole.
        if (!stream.getStatus().success ||
            static_cast<std::int64_t>(bytes.size()) > Vantor::AudioApplicationCore::maximumBankFileSize)
            return ReadResult::unreadable;
        if (n < chunk)
            break;
    }
    text = Vantor::String(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return ReadResult::read;
}

Vantor::OperationResult BankFileStore::writeText(const Vantor::File& file, const Vantor::String& text)
{
    return file.replaceWithText(text, false, false);
}

Vantor::OperationResult BankFileStore::deleteFile(const Vantor::File& file)
{
    return file.deleteFile();
}
