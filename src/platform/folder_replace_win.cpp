/*
 * Replaces a folder on Windows. Open makes "<target>.new" beside the target and the caller fills
 * it. Commit then either renames the new folder into a missing target, or swaps it with an
 * existing folder by first moving the target aside to "<target>.old.<pid>". Windows failures are
 * reduced to errno values (EACCES or EIO), so Error and ErrorText read the same as on other
 * systems. The target path is kept as given.
 */
#include "platform/folder_replace.h"

#include "platform/paths.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tn6200::platform {

namespace {

constexpr char kNewSuffix[] = ".new";
constexpr char kOldSuffix[] = ".old";

void RemoveTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

int ErrnoOf(const std::error_code& ec)
{
    // Only generic-category codes are errno values; codes from the Windows category, and a zero
    // code, both become EIO.
    return ec.category() == std::generic_category() && ec.value() != 0 ? ec.value() : EIO;
}

bool IsFolder(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Windows cannot trade two names in one step: the target steps aside while the new folder takes
// its name, and comes back when that fails.
bool Exchange(const std::string& fresh, const std::string& target, int& err)
{
    // The process id keeps two processes swapping the same target from sharing one aside name; a
    // leftover from an earlier run with the same id is cleared first.
    const std::string aside = target + kOldSuffix + "." + std::to_string(GetCurrentProcessId());
    RemoveTree(aside);
    if (!MoveFileExA(target.c_str(), aside.c_str(), 0)) {
        err = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return false;
    }
    if (!MoveFileExA(fresh.c_str(), target.c_str(), 0)) {
        err = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        // Puts the target back under its name; if this move fails too, the earlier content stays
        // under the aside name.
        MoveFileExA(aside.c_str(), target.c_str(), 0);
        return false;
    }
    // The earlier content now lies where the new folder was made, as after an exchange.
    if (!MoveFileExA(aside.c_str(), fresh.c_str(), 0))
        RemoveTree(aside);
    return true;
}

} // namespace

ReplacingFolder::ReplacingFolder(std::string target) : target_(std::move(target)) {}

bool ReplacingFolder::Open()
{
    if (IsOpen())
        return true;
    if (target_.empty())
        return Fail(ENOENT);
    // A missing target is accepted here: Commit then only renames the new folder into place.
    if (Exists(target_) && !IsFolder(target_))
        return Fail(ENOTDIR);
    const std::string parent = FolderOf(target_);
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec)
            return Fail(ErrnoOf(ec));
    }
    const std::string fresh = target_ + kNewSuffix;
    RemoveTree(fresh);
    if (!CreateDirectoryA(fresh.c_str(), nullptr))
        return Fail(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
    temp_ = fresh;
    return true;
}

bool ReplacingFolder::Commit()
{
    if (!IsOpen())
        return Fail(error_ != 0 ? error_ : EBADF);
    if (!Exists(target_)) {
        // Target absent: one rename is the whole commit, and clearing temp_ keeps Abandon and the
        // destructor from removing the folder that is now live.
        if (!MoveFileExA(temp_.c_str(), target_.c_str(), 0))
            return Fail(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
        temp_.clear();
        return true;
    }
    if (!IsFolder(target_))
        return Fail(ENOTDIR);
    int err = 0;
    if (!Exchange(temp_, target_, err))
        return Fail(err);
    // The new folder's name now holds the earlier content.
    Abandon();
    return true;
}

} // namespace tn6200::platform
