/*
 * Reads or inspects a file only when it is a regular file. The path is checked with stat or lstat,
 * then checked again through the open descriptor with fstat, because the path can be replaced in
 * between. Every open is non-blocking, so a FIFO never holds the caller. ReadRegularFile sizes the
 * buffer from fstat and reads exactly that many bytes, CheckRegularFile only reports the size, and
 * FileOpensForReading just tries an open.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                                bool followLink)
{
    bytes.clear();
    struct stat st{};
    // lstat describes a link itself rather than its target, so the Link result below can only come
    // when followLink is false.
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return errno == ENOENT ? RegularFileRead::Missing : RegularFileRead::NoAccess;
    if (S_ISLNK(st.st_mode))
        return RegularFileRead::Link;
    if (!S_ISREG(st.st_mode))
        return RegularFileRead::NotRegular;
    // Non-blocking, so that a FIFO put in the file's place after the check cannot hang the read.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // With O_NOFOLLOW, a link placed at the path after the lstat makes open fail with ELOOP.
        if (errno == ELOOP)
            return RegularFileRead::Link;
        return errno == ENOENT ? RegularFileRead::Missing : RegularFileRead::NoAccess;
    }
    RegularFileRead result = RegularFileRead::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = RegularFileRead::NotRegular;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result = RegularFileRead::TooLarge;
    } else {
        // The size comes from the open descriptor. If the file shrinks during the read, read
        // returns 0 early, got stays short and the result is ReadError instead of padded bytes.
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
            // An interrupted read is retried; end of file or any other error stops the loop.
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        if (got != bytes.size()) {
            bytes.clear();
            result = RegularFileRead::ReadError;
        }
    }
    ::close(fd);
    return result;
}

bool FileOpensForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

RegularFileRead CheckRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t& size)
{
    size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return RegularFileRead::Missing;
        // A folder opens on most systems; where it does not, it is still a folder.
        struct stat st{};
        // stat follows links, so a link to a folder also gives NotRegular. Any other failed open,
        // such as one refused for permissions, gives NoAccess.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return RegularFileRead::NotRegular;
        return RegularFileRead::NoAccess;
    }
    struct stat st{};
    RegularFileRead result = RegularFileRead::Ok;
    if (::fstat(fd, &st) != 0)
        result = RegularFileRead::ReadError;
    else if (!S_ISREG(st.st_mode))
        result = RegularFileRead::NotRegular;
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        result = RegularFileRead::TooLarge;
    else
        size = static_cast<std::uint64_t>(st.st_size);
    ::close(fd);
    return result;
}

} // namespace tn6200::platform
