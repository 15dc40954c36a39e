/*
 * Backs OffsetFile on Windows with a file handle stored in the integer handle_. OpenHandle accepts
 * only disk files, and Stamp takes the size and the last-write FILETIME. ReadSome reads at an
 * explicit offset through an OVERLAPPED, one capped chunk per call, and leaves the looping to
 * ReadAt.
 */
#include "platform/offset_file.h"

#include <windows.h>

namespace tn6200::platform {

namespace {
// Turns the stored integer back into the HANDLE it was made from.
HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
} // namespace

OffsetFile::~OffsetFile() { Close(); }

bool OffsetFile::OpenHandle(const std::string& path, std::string& error)
{
    // Others may read the file meanwhile; the reads below notice one that changes it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot be opened (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Pipes, consoles and character devices are refused.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = path + ": not a regular file";
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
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
    // Joins the two 32-bit halves of the count of 100-nanosecond ticks, the high half shifted up.
    changed = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return true;
}

long long OffsetFile::ReadSome(std::uint64_t offset, std::uint8_t* out, std::size_t n, std::string& error) const
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile takes a DWORD count, so each call asks for at most 1 GiB. Example: a 3 GiB request
    // reads 1 GiB here, and ReadAt's loop asks for the rest.
    const DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(H(handle_), out, want, &got, &where)) {
        const DWORD e = GetLastError();
        // Reading at or past the end reports ERROR_HANDLE_EOF. It becomes the 0 that ReadAt treats
        // as the file ending early.
        if (e == ERROR_HANDLE_EOF)
            return 0;
        error = path_ + ": cannot be read (Windows error " + std::to_string(e) + ")";
        return -1;
    }
    return static_cast<long long>(got);
}

} // namespace tn6200::platform
