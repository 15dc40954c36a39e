#pragma once
// PC files that the file-system copies read. A file is opened only when it is a regular file:
// a FIFO would hold the open (and the job) for ever, and a device may act on being opened. A
// file of a PC copy is reached from the copy's root without following any link on the way, so
// that a copy hands over only what is inside it.
#include <cstdint>
#include <string>
#include <utility>

namespace tn6200::platform {

enum class PcFileState {
    Regular,  // opened (or there to open)
    Missing,  // nothing of that name
    Refused,  // a link (the file or a folder on the way), a folder, a FIFO, a device or a socket
    Failed,   // there, but the system would not open it
};

// A file open for reading, closed with its owner.
class PcFile {
public:
    PcFile() = default;
    explicit PcFile(std::intptr_t handle) : handle_(handle) {}
    ~PcFile();
    PcFile(PcFile&& o) noexcept : handle_(std::exchange(o.handle_, -1)) {}
    PcFile& operator=(PcFile&& o) noexcept;
    PcFile(const PcFile&) = delete;
    PcFile& operator=(const PcFile&) = delete;
    explicit operator bool() const { return handle_ != -1; }
    // The system's descriptor or handle (for the platform layer's own use).
    std::intptr_t Handle() const { return handle_; }
    // Up to n bytes from where the last read ended: the count, 0 at the end, -1 on failure.
    long long Read(void* buf, std::size_t n);
    // The file's size in bytes, -1 when it cannot be told.
    long long Size() const;

private:
    std::intptr_t handle_ = -1; // a descriptor on POSIX, a file handle on Windows
};

// A PC path the user named (links followed), opened for reading when it is a regular file.
PcFileState OpenPcFile(const std::string& path, PcFile& file);
// `relative` ("a/b/name") below `root` (the root itself may be a link), opened for reading when
// every folder on the way is a real folder and the file is a regular file.
PcFileState OpenPcFileBelow(const std::string& root, const std::string& relative, PcFile& file);
// What OpenPcFileBelow would find, without opening the file.
PcFileState PcFileStateBelow(const std::string& root, const std::string& relative);

} // namespace tn6200::platform
