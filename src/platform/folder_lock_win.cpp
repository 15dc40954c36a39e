#include "platform/folder_lock.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace tn6200::platform {

// A named mutex of this session whose name is the folder's full path (lower case, separators
// unified, backslashes are not allowed in the name); Windows releases it, as abandoned, when
// its holder ends.
FolderLock::FolderLock(const std::string& folder, int waitMs)
{
    std::error_code ec;
    std::string full = std::filesystem::absolute(folder.empty() ? "." : folder, ec).string();
    if (ec)
        full = folder;
    std::string name = "Local\\tn6200.folder.";
    for (char c : full)
        name += c == '\\' || c == '/' ? '|' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        state_ = State::NotLocked;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    const DWORD r = WaitForSingleObject(mutex, static_cast<DWORD>(waitMs < 0 ? 0 : waitMs));
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED)
        state_ = State::Locked;
    else
        state_ = r == WAIT_TIMEOUT ? State::Busy : State::NotLocked;
}

FolderLock::~FolderLock()
{
    if (handle_ == -1)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    if (state_ == State::Locked)
        ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace tn6200::platform
