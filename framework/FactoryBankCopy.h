#pragma once

// A user's first start after a system-wide installation: the installation
// holds the factory banks in a folder of its own, which no package can copy
// into each user's home. The processor does it when it is constructed for a
// user whose Banks folder does not exist yet.

#include "core/File.h"
#include "core/OperationResult.h"
#include "core/String.h"

namespace Vantor
{

// When `banksFolder` does not exist and `factoryBanksFolder` holds regular
// files with the extension (".bank"), makes the Banks folder holding copies
// of them. An existing Banks folder, even an empty one, is never touched, so
// a bank the user changed, renamed or deleted is never replaced or brought
// back.
//
// Several instances may start at once, in one host or in several programs:
// the copies are made in a hidden folder beside the Banks folder, named after
// it with this process's id, which is then renamed into place in one step
// that never replaces anything. Every instance therefore sees no Banks folder
// or one with every bank complete; the instances that lose the race remove
// their own copies. Folders of this kind that a process which is gone left
// behind are removed on the way.
//
// Success when there was nothing to do, when the copies are in place, or
// when another instance made the Banks folder meanwhile; a failure (with the
// system's message) leaves no Banks folder behind, so a later start tries
// again. Runs on the constructing thread; never on the audio thread.
OperationResult copyFactoryBanksAtFirstStart(const File& banksFolder, const File& factoryBanksFolder,
                                             const String& extension);

} // namespace Vantor
