#pragma once
// Reading a PC file that must be a plain file: a FIFO, a device or a folder given where a file is
// expected is refused without being opened for a blocking read, and a file larger than the reader
// takes is refused before it is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tn6200::platform {

enum class RegularFileRead {
    Ok,
    Missing,    // no such file
    NoAccess,   // there, but it cannot be looked at or opened (permissions, a folder on the way)
    NotRegular, // a FIFO, device, socket or folder
    Link,       // a symbolic link where links are not followed
    TooLarge,   // more bytes than the reader takes
    ReadError,
};

// The whole file into bytes (at most maxBytes). followLink false refuses a symbolic link at the
// path itself.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                                bool followLink = true);

// Whether the file opens for reading (it is opened and closed at once, without waiting for a
// writer when it is a FIFO).
bool FileOpensForReading(const std::string& path);

// A file the user named, looked at without reading it: opened without blocking (a FIFO never
// holds the caller), then checked to be a regular file of at most maxBytes. Its size goes to
// `size` when it is one.
RegularFileRead CheckRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t& size);

} // namespace tn6200::platform
