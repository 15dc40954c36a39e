/*
 * Backs OffsetFile on POSIX with a plain descriptor. OpenHandle checks that the path is a regular
 * file both before and after opening. Stamp takes the size and the nanosecond modification time
 * from fstat, and ReadSome reads with pread, which leaves the file offset alone.
 */
#include "platform/offset_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

OffsetFile::~OffsetFile() { Close(); }

bool OffsetFile::OpenHandle(const std::string& path, std::string& error)
{
    // Not opened when it is not a regular file: a FIFO would hold the open for ever.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    // O_NONBLOCK covers a FIFO swapped in after the stat. The fstat that follows checks what was
    // actually opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

void OffsetFile::Close()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
    changed_ = 0;
}

bool OffsetFile::Stamp(std::uint64_t& size, std::uint64_t& changed) const
{
    struct stat st{};
    if (handle_ == -1 || ::fstat(static_cast<int>(handle_), &st) != 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    // Nanoseconds as one number: 2 s and 5 ns become 2000000005.
    changed = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    return true;
}

long long OffsetFile::ReadSome(std::uint64_t offset, std::uint8_t* out, std::size_t n, std::string& error) const
{
    for (;;) {
        // A signal before any byte arrives gives EINTR, and the read is tried again.
        const ssize_t got = ::pread(static_cast<int>(handle_), out, n, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            error = path_ + ": " + std::strerror(errno);
            return -1;
        }
    }
}

} // namespace tn6200::platform
