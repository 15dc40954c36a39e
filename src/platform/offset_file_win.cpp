#include "platform/offset_file.h"

#include <windows.h>

namespace tn6200::platform {

namespace {
HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
} // namespace

OffsetFile::~OffsetFile() { Close(); }

bool OffsetFile::Open(const std::string& path, std::uint64_t maxBytes, std::string& error)
{
    Close();
    // Others may read the file meanwhile; the reads below notice one that changes it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot be opened (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = path + ": not a regular file";
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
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

void OffsetFile::Close()
{
    if (handle_ != -1)
        CloseHandle(H(handle_));
    handle_ = -1;
    size_ = 0;
    changed_ = 0;
}

bool OffsetFile::Stamp(std::uint64_t& size, std::uint64_t& changed) const
{
    LARGE_INTEGER bytes{};
    FILETIME written{};
    if (handle_ == -1 || !GetFileSizeEx(H(handle_), &bytes) || !GetFileTime(H(handle_), nullptr, nullptr, &written))
        return false;
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    changed = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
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
    if (offset > size_ || out.size() > size_ - offset) {
        error = path_ + ": no bytes at " + std::to_string(offset);
        return false;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = out.size() - done;
        const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(H(handle_), out.data() + done, want, &got, &where) || got == 0) {
            error = path_ + ": ends early (Windows error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        done += got;
    }
    return true;
}

} // namespace tn6200::platform
