/*
 * Maps a regular file read-only with mmap: Open closes any earlier mapping, checks the file's type
 * and size, maps the file and then closes the descriptor, and Close unmaps it. An empty file
 * counts as open, with a null pointer and an empty Bytes().
 */
#include "platform/mapped_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const std::string& path, std::uint64_t maxBytes, std::string& error)
{
    // Reopening drops the earlier mapping first.
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    // Directories, devices and pipes fail here, since their st_size is not a count of content
    // bytes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > maxBytes) {
        error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return false;
    }
    // mmap refuses a length of 0, so an empty file is not mapped and data_ stays null.
    if (size > 0) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        data_ = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd); // the mapping keeps the file
    size_ = static_cast<std::size_t>(size);
    open_ = true;
    return true;
}

void MappedFile::Close()
{
    // A null data_ covers both a closed object and an open empty file.
    if (data_ != nullptr)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    open_ = false;
}

void MappedFile::AdviseSequential() const
{
    if (data_ != nullptr)
        ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_SEQUENTIAL);
}

} // namespace tn6200::platform
