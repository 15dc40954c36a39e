#include "platform/folder_replace.h"

#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {

constexpr char kNewSuffix[] = ".new";
constexpr char kOldSuffix[] = ".old";

// Removes a folder and everything below it; links inside are removed, never followed.
void RemoveTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// The folder a link names when the path is a link to a folder; the path itself otherwise.
std::string ResolveFolderLink(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr)
        return path;
    return buf;
}

// Two entries of one file system trade names in one step; where the file system cannot do
// that, the target steps aside while the new folder takes its name.
bool Exchange(const std::string& fresh, const std::string& target, int& err)
{
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        err = errno;
        return false;
    }
    const std::string aside = target + kOldSuffix + "." + std::to_string(::getpid());
    RemoveTree(aside);
    if (::rename(target.c_str(), aside.c_str()) != 0) {
        err = errno;
        return false;
    }
    if (::rename(fresh.c_str(), target.c_str()) != 0) {
        err = errno;
        ::rename(aside.c_str(), target.c_str());
        return false;
    }
    // The earlier content now lies where the new folder was made, as after an exchange.
    if (::rename(aside.c_str(), fresh.c_str()) != 0)
        RemoveTree(aside);
    return true;
}

} // namespace

ReplacingFolder::ReplacingFolder(std::string target) : target_(ResolveFolderLink(target)) {}

bool ReplacingFolder::Open()
{
    if (IsOpen())
        return true;
    if (target_.empty())
        return Fail(ENOENT);
    struct stat st{};
    if (::lstat(target_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return Fail(ENOTDIR);
    const std::string parent = FolderOf(target_);
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec)
            return Fail(ec.value());
    }
    const std::string fresh = target_ + kNewSuffix;
    RemoveTree(fresh);
    if (::mkdir(fresh.c_str(), 0777) != 0)
        return Fail(errno);
    temp_ = fresh;
    return true;
}

bool ReplacingFolder::Commit()
{
    if (!IsOpen())
        return Fail(error_ != 0 ? error_ : EBADF);
    struct stat st{};
    if (::lstat(target_.c_str(), &st) != 0) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            return Fail(errno);
        temp_.clear();
        return true;
    }
    if (!S_ISDIR(st.st_mode))
        return Fail(ENOTDIR);
    int err = 0;
    if (!Exchange(temp_, target_, err))
        return Fail(err);
    // The new folder's name now holds the earlier content.
    Abandon();
    return true;
}

} // namespace tn6200::platform
