#pragma once
// A lock on a folder, taken by every writer of this library around a read-modify-write of a
// file in it (the profile). The folder (not the file) is locked because the file itself is
// replaced by a rename, and it may not exist yet. The system drops the lock when its holder
// ends, whatever way it ends.
#include <cstdint>
#include <string>

namespace tn6200::platform {

class FolderLock {
public:
    // Waits at most waitMs for the lock.
    FolderLock(const std::string& folder, int waitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Another writer held the lock for the whole wait.
    bool Busy() const { return state_ == State::Busy; }

private:
    enum class State { Locked, NotLocked, Busy };
    std::intptr_t handle_ = -1; // a descriptor on POSIX, a mutex handle on Windows
    State state_ = State::NotLocked;
};

} // namespace tn6200::platform
