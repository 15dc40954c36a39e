#include "platform/file_replace.h"

#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {

// A name no other writer picks: the target's name, the process and a counter.
std::string TempNameFor(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    return target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// The file a followed link finally names (the link's own path when it does not resolve).
std::string ResolveLink(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) != nullptr)
        return buf;
    // A dangling link: write where it points, relative to the link's folder.
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return path;
    buf[n] = '\0';
    if (buf[0] == kPathSep)
        return buf;
    return JoinPath(FolderOf(path), buf);
}

} // namespace

ReplacingFile::ReplacingFile(std::string target, ReplaceOptions options)
    : requested_(std::move(target)), options_(options)
{
    target_ = options_.followLink ? ResolveLink(requested_) : requested_;
}

bool ReplacingFile::Open()
{
    if (fd_ >= 0)
        return true;
    if (target_.empty())
        return Fail(ENOENT);
    mode_t mode = 0666;
    struct stat st{};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (options_.mode)
        mode = *options_.mode;
    else if (exists)
        mode = st.st_mode & 07777;
    temp_ = TempNameFor(target_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return Fail(err);
    }
    // An explicit mode or the replaced file's mode holds whatever the umask says.
    if ((options_.mode || exists) && ::fchmod(fd_, mode) != 0)
        return Fail(errno);
    return true;
}

bool ReplacingFile::Write(const void* data, std::size_t n)
{
    if (fd_ < 0)
        return Fail(failed_ ? error_ : EBADF);
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (fd_ < 0)
        return Fail(failed_ ? error_ : EBADF);
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(errno);
    temp_.clear();
    return true;
}

void ReplacingFile::Abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

} // namespace tn6200::platform
