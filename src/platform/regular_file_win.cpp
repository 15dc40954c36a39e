/*
 * Does the Windows side of the regular-file checks. File attributes rule out folders before
 * CreateFileA, and also reparse points when links are not followed. GetFileType then refuses
 * anything that is not a disk file, such as a pipe or a device. Handles are opened with read and
 * write sharing, so other open handles to the file do not block the open. ReadRegularFile reads
 * the size GetFileSizeEx reports, FileOpensForReading only tries the open, and CheckRegularFile
 * reports the size without reading.
 */
#include "platform/regular_file.h"

#include <windows.h>

namespace tn6200::platform {

namespace {

// File not found and path not found count as Missing; every other error, access denied included,
// counts as NoAccess.
RegularFileRead StateOfError(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? RegularFileRead::Missing
                                                                        : RegularFileRead::NoAccess;
}

} // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                                bool followLink)
{
    bytes.clear();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return StateOfError(GetLastError());
    if (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return RegularFileRead::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RegularFileRead::NotRegular;
    // When followLink is false, FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself instead
    // of its target, so one placed at the path after the attribute check is not followed.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return StateOfError(GetLastError());
    RegularFileRead result = RegularFileRead::Ok;
    LARGE_INTEGER size{};
    // A device or a pipe given for a file is refused before anything is read from it.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
        result = RegularFileRead::NotRegular;
    } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        result = RegularFileRead::TooLarge;
    } else {
        // A size above maxBytes was refused just above, and maxBytes is a size_t, so this cast
        // cannot truncate.
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const std::size_t left = bytes.size() - got;
            DWORD n = 0;
            // ReadFile takes a DWORD count, so each call asks for at most 1 GiB; a 3 GiB file
            // would take three calls. A zero-byte read before the end means the file shrank, and
            // the result becomes ReadError.
            if (!ReadFile(h, bytes.data() + got, static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left), &n, nullptr) ||
                n == 0)
                break;
            got += n;
        }
        if (got != bytes.size()) {
            bytes.clear();
            result = RegularFileRead::ReadError;
        }
    }
    CloseHandle(h);
    return result;
}

bool FileOpensForReading(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

RegularFileRead CheckRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t& size)
{
    size = 0;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return StateOfError(GetLastError());
    // Unlike ReadRegularFile, reparse points are not checked here and the open follows a link to
    // its target.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RegularFileRead::NotRegular;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return StateOfError(GetLastError());
    RegularFileRead result = RegularFileRead::Ok;
    LARGE_INTEGER bytes{};
    // A pipe, a device, or a handle whose size cannot be read counts as NotRegular, just as in
    // ReadRegularFile.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &bytes))
        result = RegularFileRead::NotRegular;
    else if (static_cast<unsigned long long>(bytes.QuadPart) > maxBytes)
        result = RegularFileRead::TooLarge;
    else
        size = static_cast<std::uint64_t>(bytes.QuadPart);
    CloseHandle(h);
    return result;
}

} // namespace tn6200::platform
