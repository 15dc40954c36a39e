/*
 * Gives each user private named locks and shared memory on POSIX systems. A NamedMutex is a file
 * in the user's lock folder, which UserLockFolder picks and MakePrivateFolder makes 0700. It is
 * held with flock and freed by Unlock or by closing its descriptor, so a process that ends
 * releases it. A SharedMemoryBlock is a POSIX shared memory object mapped read-write for its whole
 * size until Close. The Remove functions delete the lock file or the object under the same names
 * the constructor and OpenOrCreate use.
 */
#include "platform/named_objects.h"

#include "platform/paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tn6200::platform {

namespace {
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;
constexpr char kFallbackRoot[] = "/tmp";
constexpr char kLockSuffix[] = ".lock";

// POSIX shared memory names begin with one slash, so "abc" becomes "/abc".
std::string SystemName(const std::string& name) { return "/" + name; }
std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A name that stays one file in the lock folder.
bool IsPlainName(const std::string& name)
{
    // Refuses an embedded NUL, which c_str() would cut short, as well as any slash, "." and "..",
    // so name + ".lock" can only be a file directly in the lock folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The runtime folder the session gives the user, when it is a private folder of this user.
bool IsUsableRuntimeFolder(const char* dir)
{
    // Only an absolute path is taken. lstat then requires a real folder, not a link, owned by the
    // effective user and with no group or other permission bits.
    if (dir == nullptr || dir[0] != kPathSep)
        return false;
    struct stat st{};
    return ::lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
} // namespace

bool MakePrivateFolder(const std::string& path, std::string& error)
{
    // mkdir applies the umask to 0700, and an existing folder may have been made by anyone, so
    // EEXIST goes on to the checks below.
    if (::mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
        error = Reason(path, errno);
        return false;
    }
    // lstat: a link at the name is refused, not followed.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        error = Reason(path, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = path + ": not a folder";
        return false;
    }
    // A folder another user made at this name, for instance under /tmp, would give that user the
    // locks, so it is refused.
    if (st.st_uid != ::geteuid()) {
        error = path + ": belongs to another user";
        return false;
    }
    // Masking with 07777 also counts the setuid, setgid and sticky bits, so anything but exactly
    // 0700 is reset.
    if ((st.st_mode & 07777) != kPrivateFolder && ::chmod(path.c_str(), kPrivateFolder) != 0) {
        error = Reason(path, errno);
        return false;
    }
    return true;
}

std::string UserLockFolder(std::string& error)
{
    // Example: a private XDG_RUNTIME_DIR of /run/user/1000 gives /run/user/1000/tn6200. Otherwise
    // an effective uid of 1000 gives /tmp/tn6200-1000.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = IsUsableRuntimeFolder(runtime)
                                   ? JoinPath(runtime, "tn6200")
                                   : JoinPath(kFallbackRoot, "tn6200-" + std::to_string(::geteuid()));
    return MakePrivateFolder(folder, error) ? folder : std::string();
}

NamedMutex::NamedMutex(std::string name) : name_(std::move(name))
{
    // After any early return fd_ stays -1, so Lock reports Unavailable, and error_ holds the
    // reason.
    if (!IsPlainName(name_)) {
        error_ = "\"" + name_ + "\" is not a name for a lock file";
        return;
    }
    const std::string folder = UserLockFolder(error_);
    if (folder.empty())
        return;
    const std::string path = JoinPath(folder, name_ + kLockSuffix);
    // O_EXCL tells whether this call made the file, and only then is fchmod applied. O_NOFOLLOW
    // refuses a link at the lock's name.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (fd_ >= 0) {
        // Exactly 0600 whatever the umask held back or let through.
        if (::fchmod(fd_, kPrivateFile) != 0) {
            error_ = Reason(path, errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    } else if (errno == EEXIST) {
        // Another process made the file first, so it is opened as it stands, still refusing a
        // link.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd_ < 0) {
        error_ = Reason(path, errno);
        return;
    }
    path_ = path;
}

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock if held
}

NamedMutex::LockResult NamedMutex::Lock(int waitMs)
{
    if (fd_ < 0)
        return LockResult::Unavailable;
    // Locking is not counted: a second Lock while held returns Acquired, and one Unlock releases
    // it.
    if (held_)
        return LockResult::Acquired;
    using Clock = std::chrono::steady_clock;
    // A waitMs of zero or less makes until equal to now, so a busy lock gets one attempt and then
    // Busy, with no sleep.
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return LockResult::Acquired;
        }
        // A signal retries the attempt at once without ending the wait.
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            error_ = Reason(path_, errno);
            return LockResult::Unavailable;
        }
        const auto now = Clock::now();
        if (now >= until)
            return LockResult::Busy;
        // Each sleep doubles up to 20 ms and never runs past until. Example: waitMs 50 sleeps
        // about 1, 2, 4, 8, 16 and then the remaining 19 ms before the last attempt.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void NamedMutex::Unlock()
{
    if (!held_)
        return;
    ::flock(fd_, LOCK_UN);
    held_ = false;
}

SharedMemoryBlock::~SharedMemoryBlock() { Close(); }

SharedMemoryBlock::Opened SharedMemoryBlock::OpenOrCreate(const std::string& name, std::size_t size)
{
    // Any earlier mapping is dropped first, so a failure below leaves the block closed.
    Close();
    error_.clear();
    if (size == 0) {
        error_ = name + ": no size";
        return Opened::Failed;
    }
    const std::string sys = SystemName(name);
    Opened how = Opened::Created;
    // O_EXCL separates Created from Existing. A newly created object is set to exactly 0600 and is
    // unlinked again if that fails.
    int fd = ::shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    if (fd >= 0 && ::fchmod(fd, kPrivateFile) != 0) {
        error_ = Reason(name, errno);
        ::close(fd);
        ::shm_unlink(sys.c_str());
        return Opened::Failed;
    }
    if (fd < 0 && errno == EEXIST) {
        how = Opened::Existing;
        fd = ::shm_open(sys.c_str(), O_RDWR | O_CLOEXEC, 0);
        // The object belongs to another user and is 0600, so the open is refused and reported as
        // such.
        if (fd < 0 && errno == EACCES) {
            error_ = name + ": made by another user, not shared with this one";
            return Opened::Failed;
        }
    }
    if (fd < 0) {
        error_ = Reason(name, errno);
        return Opened::Failed;
    }
    // A new object has no bytes yet, and one made by somebody else may be short: mapping past
    // its end would fault on the first access.
    struct stat st{};
    // The object is only grown, never shrunk, and the bytes ftruncate adds read as zero. Example:
    // a new object has st_size 0, so a size of 4096 truncates it to 4096.
    if (::fstat(fd, &st) != 0 ||
        (static_cast<std::size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        error_ = Reason(name, errno);
        ::close(fd);
        return Opened::Failed;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // errno is saved before close, which may overwrite it.
    const int mapErr = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        error_ = Reason(name, mapErr);
        return Opened::Failed;
    }
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
    return how;
}

void SharedMemoryBlock::Close()
{
    // The destructor and OpenOrCreate both call Close, so it must work on a block that holds
    // nothing.
    if (data_ != nullptr)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

void SharedMemoryBlock::Flush()
{
    if (data_ != nullptr)
        ::msync(data_, size_, MS_SYNC);
}

void RemoveNamedMutex(const std::string& name)
{
    // Applies the same name check as the constructor, so no name can reach a path outside the lock
    // folder.
    if (!IsPlainName(name))
        return;
    std::string error;
    const std::string folder = UserLockFolder(error);
    if (!folder.empty())
        ::unlink(JoinPath(folder, name + kLockSuffix).c_str());
}

// Removes only the name: blocks already mapped keep their memory until they are unmapped.
void RemoveSharedMemory(const std::string& name) { ::shm_unlink(SystemName(name).c_str()); }

} // namespace tn6200::platform
