#include "platform/folder_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tn6200::platform {

// An advisory lock (flock) on the folder itself; the kernel drops it with its descriptor.
FolderLock::FolderLock(const std::string& folder, int waitMs)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        state_ = State::NotLocked;
        return;
    }
    handle_ = fd;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::Locked;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without locks: the fresh read just before the write still keeps
            // the other edits.
            state_ = State::NotLocked;
            return;
        }
        if (std::chrono::steady_clock::now() >= until) {
            state_ = State::Busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FolderLock::~FolderLock()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_)); // releases the lock
}

} // namespace tn6200::platform
