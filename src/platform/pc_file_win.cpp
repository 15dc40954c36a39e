/*
 * Opens PC files for reading on Windows and keeps to regular disk files. OpenPcFile follows links
 * in a path the user named and refuses folders. OpenPcFileBelow and PcFileStateBelow first walk
 * the relative path from the root one component at a time with StatBelow, refusing reparse points
 * and anything but folders on the way. OpenChecked then opens the full path and checks the handle
 * again. PcFile owns the handle and closes it when destroyed or assigned over.
 */
#include "platform/pc_file.h"

#include "platform/paths.h"

#include <windows.h>

#include <vector>

namespace tn6200::platform {

namespace {

// Only not-found errors count as Missing. Access denied, sharing violations and every other error
// are Failed.
PcFileState StateOfError(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PcFileState::Missing;
    default:
        return PcFileState::Failed;
    }
}

// Opens a path already known to be a file; refused when the handle is no disk file after all.
PcFileState OpenChecked(const std::string& path, DWORD extraFlags, PcFile& file)
{
    // The handle shares reading only, so while it is open others may read but not write or delete.
    // A file already open for writing elsewhere fails to open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | extraFlags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return StateOfError(GetLastError());
    PcFile opened(reinterpret_cast<std::intptr_t>(h));
    BY_HANDLE_FILE_INFORMATION info{};
    // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened as itself, so its attribute shows here
    // and it is refused rather than followed.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return PcFileState::Refused;
    file = std::move(opened);
    return PcFileState::Regular;
}

// What `relative` below root is, with no link (reparse point) followed below the root; the
// whole path in full.
PcFileState StatBelow(const std::string& root, const std::string& relative, std::string& full)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        // A colon would name a drive or an alternate data stream, so it is refused like "." and
        // "..". Empty parts from doubled or leading separators are skipped.
        if (part == "." || part == ".." || part.find(':') != std::string::npos)
            return PcFileState::Refused;
        if (!part.empty())
            parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty())
        return PcFileState::Refused;
    // The root itself may be a link, so only whether it is a folder is checked.
    const DWORD rootAttributes = GetFileAttributesA(root.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES)
        return StateOfError(GetLastError());
    if ((rootAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return PcFileState::Refused;
    full = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        full = JoinPath(full, parts[i]);
        const DWORD a = GetFileAttributesA(full.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) {
            const DWORD e = GetLastError();
            // A missing folder on the way also gives Missing, for instance "a/b" when there is no
            // "a".
            return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PcFileState::Missing : PcFileState::Failed;
        }
        if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return PcFileState::Refused;
        const bool last = i + 1 == parts.size();
        // Every part before the last must be a folder and the last must not be. Example: for
        // "a/b.txt", a must be a folder and b.txt a file.
        if (last != ((a & FILE_ATTRIBUTE_DIRECTORY) == 0))
            return PcFileState::Refused;
    }
    return PcFileState::Regular;
}

} // namespace

PcFile::~PcFile()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

PcFile& PcFile::operator=(PcFile&& o) noexcept
{
    if (this != &o) {
        if (handle_ != -1)
            CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = std::exchange(o.handle_, -1);
    }
    return *this;
}

long long PcFile::Read(void* buf, std::size_t n)
{
    DWORD got = 0;
    // ReadFile takes a DWORD count, so at most 1 GiB is asked per call and the caller reads again
    // for more.
    const DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buf, want, &got, nullptr))
        return -1;
    // A synchronous ReadFile at the end succeeds with 0 bytes, the end marker that Read promises.
    return got;
}

long long PcFile::Size() const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size))
        return -1;
    return size.QuadPart;
}

PcFileState OpenPcFile(const std::string& path, PcFile& file)
{
    // Attributes are read through any link, so a link to a file is accepted. A folder is refused
    // before any open.
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return StateOfError(GetLastError());
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return PcFileState::Refused;
    return OpenChecked(path, 0, file);
}

PcFileState PcFileStateBelow(const std::string& root, const std::string& relative)
{
    std::string full;
    return StatBelow(root, relative, full);
}

PcFileState OpenPcFileBelow(const std::string& root, const std::string& relative, PcFile& file)
{
    std::string full;
    if (const PcFileState s = StatBelow(root, relative, full); s != PcFileState::Regular)
        return s;
    // Opens the same full path that StatBelow checked, without following a reparse point at the
    // last name.
    return OpenChecked(full, FILE_FLAG_OPEN_REPARSE_POINT, file);
}

} // namespace tn6200::platform
