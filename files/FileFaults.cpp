#include <algorithm>
#include <cerrno>
#include <iterator>

#include "files/FileIo.h"

// The tests' fault injection, one for both systems' file layers.

FileFaultSetting FileFault{FileCall::Open, 0, 0, 0};
int FileCallCounts[FileCallKinds];
FileCallHook FileHook = nullptr;
int LockWaitMs = DefaultLockWaitMs;

void ResetFileIo() {
    FileFault = FileFaultSetting{FileCall::Open, 0, 0, 0};
    FileHook = nullptr;
    std::fill(std::begin(FileCallCounts), std::end(FileCallCounts), 0);
    LockWaitMs = DefaultLockWaitMs;
}

// Counts the call; true when the test wants this one to fail (errno is then set).
bool Injected(FileCall call) {
    const int n = ++FileCallCounts[static_cast<int>(call)];
    if (FileHook != nullptr) FileHook(call, n);
    if (FileFault.Nth == 0 || FileFault.Call != call) return false;
    if (FileFault.FromThenOn ? n < FileFault.Nth : n != FileFault.Nth) return false;
    errno = FileFault.Error;
    return true;
}
