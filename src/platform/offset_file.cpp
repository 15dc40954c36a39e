// What reading by offset means on every system: the file as it was opened, every byte asked
// for (offset_file_posix.cpp and offset_file_win.cpp open, look and read).
#include "platform/offset_file.h"

namespace tn6200::platform {

// Any earlier file is dropped first. size_ and changed_ become the stamp that every ReadAt
// compares against, and a failed stamp or an oversized file closes the handle again.
bool OffsetFile::Open(const std::string& path, std::uint64_t maxBytes, std::string& error)
{
    Close();
    if (!OpenHandle(path, error))
        return false;
    path_ = path;
    if (!Stamp(size_, changed_)) {
        error = path + ": not a regular file";
        Close();
        return false;
    }
    if (size_ > maxBytes) {
        error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
        Close();
        return false;
    }
    return true;
}

bool OffsetFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::string& error) const
{
    std::uint64_t size = 0;
    std::uint64_t changed = 0;
    if (!Stamp(size, changed)) {
        error = path_ + ": cannot be looked at any more";
        return false;
    }
    if (size != size_ || changed != changed_) {
        error = path_ + ": changed while it was being read (" + std::to_string(size_) + " bytes then, " +
                std::to_string(size) + " now)";
        return false;
    }
    // Written as a subtraction so that offset + out.size() cannot overflow. Example: size_ 100,
    // offset 90 and 20 bytes asked gives 20 > 10, so the read is refused.
    if (offset > size_ || out.size() > size_ - offset) {
        error = path_ + ": no bytes at " + std::to_string(offset);
        return false;
    }
    std::size_t done = 0;
    // Short reads continue from where the last one ended. A 0 means the file shrank after the
    // stamp was taken.
    while (done < out.size()) {
        const long long n = ReadSome(offset + done, out.data() + done, out.size() - done, error);
        if (n <= 0) {
            if (n == 0)
                error = path_ + ": ends early";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tn6200::platform
