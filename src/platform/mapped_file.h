#pragma once
// A file's bytes mapped read-only into memory: the pages are read from the file as they are
// touched, so a large image costs address space, not resident memory.
#include <cstdint>
#include <span>
#include <string>

namespace tn6200::platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole file (an empty file maps to no bytes); false with the reason when it
    // cannot be opened, is not a regular file, or is larger than maxBytes.
    bool Open(const std::string& path, std::uint64_t maxBytes, std::string& error);
    void Close();
    bool IsOpen() const { return open_; }
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    std::uint64_t Size() const { return size_; }
    // The pages will be read front to back once (a hint to read ahead and drop behind).
    void AdviseSequential() const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool open_ = false;
};

} // namespace tn6200::platform
