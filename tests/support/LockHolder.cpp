// The other process of the lock tests (tests/core/InterProcessLockTest.cpp):
//
//   lock_holder LOCK_FILE
//
// takes the lock on LOCK_FILE, writes "y" to its standard output when it holds
// it ("n" when it could not get it in a second), then follows one byte at a
// time from its standard input: "r" lets go of the lock and answers "r"; "g",
// or the end of the input, ends the process 200 ms later with the lock still
// held, so that only the system's release at the process's end frees it.

#include "core/InterProcessLock.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    auto lock = std::make_unique<Vantor::InterProcessLock>(Vantor::File(argv[1]), 1000);
    std::fputc(lock->isLocked() ? 'y' : 'n', stdout);
    std::fflush(stdout);
    for (int command = std::fgetc(stdin); command != EOF && command != 'g'; command = std::fgetc(stdin))
    {
        if (command == 'r')
        {
            lock.reset();
            std::fputc('r', stdout);
            std::fflush(stdout);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
