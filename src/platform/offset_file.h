#pragma once
// A file read by offset, with the file checked for change on the way: what a long transfer
// (a firmware image into the flash) reads from, so that a file shortened, replaced or
// rewritten while it is read is noticed and ends the transfer, where a mapping would end the
// process. Only the bytes being sent are held in memory.
#include <cstdint>
#include <span>
#include <string>

namespace tn6200::platform {

class OffsetFile {
public:
    OffsetFile() = default;
    ~OffsetFile();
    OffsetFile(const OffsetFile&) = delete;
    OffsetFile& operator=(const OffsetFile&) = delete;

    // Opens a regular file of at most maxBytes for reading; false with the reason when it
    // cannot be opened, is not a regular file, or is larger.
    bool Open(const std::string& path, std::uint64_t maxBytes, std::string& error);
    void Close();
    bool IsOpen() const { return handle_ != -1; }
    // The size when it was opened.
    std::uint64_t Size() const { return size_; }
    // out.size() bytes from offset: true only when the file is as it was opened (its size and
    // its time of last change) and every byte was read; else false with the reason.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::string& error) const;

private:
    // The system's part of Open: the file opened for reading when it is a regular file.
    bool OpenHandle(const std::string& path, std::string& error);
    // The file's size and time of last change now; false when they cannot be told.
    bool Stamp(std::uint64_t& size, std::uint64_t& changed) const;
    // Up to n bytes at offset: the count, 0 at the end, -1 with the reason on failure.
    long long ReadSome(std::uint64_t offset, std::uint8_t* out, std::size_t n, std::string& error) const;

    std::intptr_t handle_ = -1; // a descriptor on POSIX, a file handle on Windows
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t changed_ = 0;
};

} // namespace tn6200::platform
