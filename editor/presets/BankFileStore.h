#pragma once

#include "core/File.h"
#include "core/OperationResult.h"
#include "core/String.h"
#include "framework/ProgramBank.h"

#include <functional>
#include <vector>

// The bank files of one banks folder, as the preset and bank commands change
// them. Several instances of the product, in one host or in several
// processes, share the folder; each keeps its own banks in memory. So every
// change is made under the folder's lock (an advisory lock on a file in the
// folder), on what the file holds at that moment, and every file is written
// to a temporary file in the folder that then replaces it in one step: no
// instance writes over a change it has not read, and a crash, a full disk or
// a kill never leaves a bank file short or empty. No window opens while the
// lock is held. A bank file without any write permission is neither
// rewritten nor deleted. A bank file that does not read in full (no JSON
// object, no bank document of this product, a program that does not read)
// may hold presets no instance has seen: before it is written over or
// deleted, its bytes are kept aside beside it under a name the bank loader
// does not read (takeKeptAside), so nothing it held is lost. Temporary files
// that writers killed part-way left in the folder are cleared away before
// each write. Message thread (the lock is waited for, up to a timeout).
class BankFileStore
{
public:
    explicit BankFileStore(const Vantor::File& banksFolder);
    virtual ~BankFileStore();

    const Vantor::File& getFolder() const { return folder; }
    // How long a change waits for another instance's; lockTimeoutMilliseconds
    // unless set.
    void setLockTimeout(int milliseconds) { lockTimeout = milliseconds; }

    // The file of a bank: the one it was read from; otherwise the folder's
    // entry of its name followed by ".bank" in any letter case, or the file of
    // that exact name when there is none.
    Vantor::File fileOf(const Vantor::ProgramBank& bank) const;
    Vantor::File fileNamed(const Vantor::String& bankName) const;

    enum class Outcome
    {
        done,
        refused,  // the change refused, or the new name's file exists
        readOnly, // the bank as its file holds it is read-only
        failed    // a file could not be read, written or deleted
    };

    // Returns false to refuse the change; then nothing is written.
    using Change = std::function<bool(Vantor::ProgramBank& fileBank)>;

    // One change to a bank's file: a copy of the bank reads what its file
    // holds (a missing file, or one that holds no bank document, leaves the
    // copy with the bank's content from memory; programs that do not read
    // are left out); the copy's current program index becomes 0; the change
    // is made on the copy; a file that did not read in full is kept aside;
    // and the copy's document replaces the file. A file that exists but
    // cannot be read (no regular file, too large, a read error) fails without
    // a write: writing over it could lose what it holds. `file` receives the
    // bank's file.
    Outcome update(const Vantor::ProgramBank& bank, const Change& change, Vantor::File& file);

    // Writes a new bank's document into the file of its name; refused when a
    // file of that name exists in any letter case (another instance made it,
    // or it did not load), which is never written over.
    Outcome create(const Vantor::ProgramBank& bank, Vantor::File& file);

    // Gives a bank a new name on disk: the bank as its file holds it (or as
    // memory holds it, as for update) takes the new name and is written into
    // the file of the new name, then the old file is deleted (kept aside
    // first when it did not read in full); when that fails, the new file is
    // deleted again. Refused when a file of the new name exists (other than
    // the bank's own); readOnly when the file holds the bank as read-only.
    // `renamed` receives the bank as written and `file` its file.
    Outcome rename(const Vantor::ProgramBank& bank, const Vantor::String& newName, Vantor::ProgramBank& renamed,
                   Vantor::File& file);

    // Deletes the bank's file; a missing file counts as deleted. A regular
    // file that does not read in full (too large to read included) is moved
    // aside instead.
    Outcome remove(const Vantor::ProgramBank& bank);

    // A bank file's bytes kept aside before the file was replaced or
    // removed: the file found and the one that now holds those bytes.
    struct KeptAside
    {
        Vantor::File original;
        Vantor::File copy;
    };
    // Every file kept aside by the operations that were done since the last
    // call, in order, handed over once: the user is to be told of each, and
    // of each only once. (A change that was not written keeps nothing aside.)
    std::vector<KeptAside> takeKeptAside();

    // Why the last operation that failed did, in the system's words, when
    // the cause was something other than a lack of permission (a full disk,
    // a read-only file system, an input/output error); the empty text when
    // it was permissions or is not known.
    Vantor::String describeLastFailure() const;

    // {true, "OK"} for a name that can be a bank's file name in the folder:
    // what ProgramBank::checkFileName accepts (nothing that leads out of the
    // folder), short enough for the file system; otherwise a message that
    // says what is wrong with it.
    static Vantor::OperationResult checkBankName(const Vantor::String& bankName);

    // The extension of bank files, with its dot.
    static const char* const bankFileExtension;
    // The longest file name the file systems we run on take, in bytes.
    static constexpr std::int64_t maximumFileNameBytes = 255;
    // Longest wait for another instance's change, in milliseconds.
    static constexpr int lockTimeoutMilliseconds = 5000;
    // The lock file in the banks folder; its extension keeps the bank
    // loader away from it.
    static const char* const lockFileName;
    // Appended to a bank file's name to keep it aside (then "-2", "-3", ...
    // when that name is taken); the bank loader reads none of these.
    static const char* const keptAsideSuffix;

protected:
    enum class ReadResult
    {
        read,
        missing,
        unreadable
    };

    // The file operations, virtual so that tests can make them fail.
    virtual ReadResult readText(const Vantor::File& file, Vantor::String& text);
    virtual Vantor::OperationResult writeText(const Vantor::File& file, const Vantor::String& text);
    virtual Vantor::OperationResult deleteFile(const Vantor::File& file);

private:
    enum class BankRead
    {
        inFull,
        missing,
        // Read, but not all of it: the text is no bank document of this
        // product, or a program was left out.
        notInFull,
        unreadable
    };

    // The bank as its file holds it, read into `fileBank` (a copy of the
    // bank, which keeps the bank's content from memory unless the file holds
    // a bank document).
    BankRead readBank(const Vantor::File& file, Vantor::ProgramBank& fileBank);
    // Clears away what killed writers left, then writes the bank's document.
    Vantor::OperationResult writeBank(const Vantor::File& file, Vantor::ProgramBank& bank);
    // How a file's bytes go aside: a copy, when the file is then replaced;
    // the file itself, when it would be deleted.
    enum class KeepBy
    {
        copying,
        moving
    };
    // Puts the file's bytes under the first free name of its own followed by
    // keptAsideSuffix; noted in keptAside.
    Vantor::OperationResult keepAside(const Vantor::File& file, KeepBy way);
    // Deletes the copy this operation's keepAside made, once the file it
    // copied stayed as it was after all.
    void dropKeptCopy();

    // Forgets what the operation before failed with.
    void startOperation();
    // Outcome::failed with the failure's result kept for describeLastFailure.
    Outcome failedWith(const Vantor::OperationResult& failure);

    Vantor::File folder;
    int lockTimeout = lockTimeoutMilliseconds;
    Vantor::OperationResult lastFailure = Vantor::OperationResult::ok();
    std::vector<KeptAside> keptAside;
    // How many of keptAside were there before this operation.
    size_t keptBefore = 0;
};
