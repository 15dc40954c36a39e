#include "platform/file_replace.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace tn6200::platform {

namespace {

// A name no other writer picks: the target's name, the process and a counter.
std::string TempNameFor(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    return target + ".tmp." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++);
}

int ErrnoOf(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

// Windows has no links a user makes in passing; the target is the name given.
ReplacingFile::ReplacingFile(std::string target, ReplaceOptions options)
    : requested_(std::move(target)), target_(requested_), options_(options)
{
}

bool ReplacingFile::Open()
{
    if (fd_ >= 0)
        return true;
    if (target_.empty())
        return Fail(ENOENT);
    temp_ = TempNameFor(target_);
    fd_ = ::_open(temp_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return Fail(err);
    }
    return true;
}

bool ReplacingFile::Write(const void* data, std::size_t n)
{
    if (fd_ < 0)
        return Fail(failed_ ? error_ : EBADF);
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
        const int w = ::_write(fd_, p, chunk);
        if (w < 0)
            return Fail(errno);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (fd_ < 0)
        return Fail(failed_ ? error_ : EBADF);
    if (::_commit(fd_) != 0)
        return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0)
        return Fail(errno);
    // One call that replaces the target whole, flushed before it returns.
    if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Fail(ErrnoOf(GetLastError()));
    temp_.clear();
    return true;
}

void ReplacingFile::Abandon()
{
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        DeleteFileA(temp_.c_str());
        temp_.clear();
    }
}

} // namespace tn6200::platform
