/*
 * Maps a regular file read-only with a Windows file mapping: Open closes any earlier view, checks
 * the handle's type and size, maps a view of the whole file and closes both handles once the view
 * holds them, and Close unmaps the view. An empty file counts as open with no view.
 */
#include "platform/mapped_file.h"

#include <windows.h>

namespace tn6200::platform {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const std::string& path, std::uint64_t maxBytes, std::string& error)
{
    Close();
    // Others may read the file meanwhile; nobody may change it while it is mapped.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot be opened (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    LARGE_INTEGER size{};
    // FILE_TYPE_DISK turns away pipes, consoles and devices.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        error = path + ": not a regular file";
        CloseHandle(file);
        return false;
    }
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    // In a 32-bit build a file larger than SIZE_MAX could not be mapped whole, and the cast below
    // would cut its size short.
    if (bytes > maxBytes || bytes > SIZE_MAX) {
        error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
        CloseHandle(file);
        return false;
    }
    if (bytes > 0) {
        // Sizes 0, 0 map the file at its current size; mapping an empty file this way would fail,
        // hence the check above.
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        // Read before any CloseHandle, which could replace the code left by the failed call.
        const DWORD err = GetLastError();
        if (mapping != nullptr)
            CloseHandle(mapping); // the view keeps the mapping
        if (view == nullptr) {
            error = path + ": cannot be mapped (Windows error " + std::to_string(err) + ")";
            CloseHandle(file);
            return false;
        }
        data_ = static_cast<const std::uint8_t*>(view);
    }
    CloseHandle(file); // the view keeps the file
    size_ = static_cast<std::size_t>(bytes);
    open_ = true;
    return true;
}

void MappedFile::Close()
{
    if (data_ != nullptr)
        UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
    open_ = false;
}

// The file was opened for a sequential scan already.
void MappedFile::AdviseSequential() const {}

} // namespace tn6200::platform
