#include "platform/pc_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tn6200::platform {

namespace {

PcFileState StateOfError(int err)
{
    switch (err) {
    case ENOENT:
        return PcFileState::Missing;
    case ELOOP:   // a link where no link is followed
    case ENOTDIR: // something else where a folder was expected
        return PcFileState::Refused;
    default:
        return PcFileState::Failed;
    }
}

PcFileState StateOfStat(const struct stat& st) { return S_ISREG(st.st_mode) ? PcFileState::Regular : PcFileState::Refused; }

// Opens an entry already known to be a regular file; it is checked again once open, in case it
// was changed in between. O_NONBLOCK keeps a FIFO put there meanwhile from holding the open.
PcFileState OpenChecked(int dirFd, const char* name, int extraFlags, PcFile& file)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return StateOfError(errno);
    PcFile opened(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return PcFileState::Failed;
    if (const PcFileState s = StateOfStat(st); s != PcFileState::Regular)
        return s;
    file = std::move(opened);
    return PcFileState::Regular;
}

// The folder that holds the last component of `relative`, reached from `root` through real
// folders only; the last component in `name`.
PcFileState OpenParent(const std::string& root, const std::string& relative, PcFile& dir, std::string& name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part == "." || part == "..")
            return PcFileState::Refused;
        if (!part.empty())
            parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty())
        return PcFileState::Refused;
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return StateOfError(errno);
    PcFile current(rootFd);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int fd = ::openat(static_cast<int>(current.Handle()), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return StateOfError(errno);
        current = PcFile(fd);
    }
    dir = std::move(current);
    name = parts.back();
    return PcFileState::Regular;
}

} // namespace

PcFile::~PcFile()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

PcFile& PcFile::operator=(PcFile&& o) noexcept
{
    if (this != &o) {
        if (handle_ >= 0)
            ::close(static_cast<int>(handle_));
        handle_ = std::exchange(o.handle_, -1);
    }
    return *this;
}

long long PcFile::Read(void* buf, std::size_t n)
{
    for (;;) {
        const ssize_t r = ::read(static_cast<int>(handle_), buf, n);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

long long PcFile::Size() const
{
    struct stat st{};
    if (::fstat(static_cast<int>(handle_), &st) != 0)
        return -1;
    return st.st_size;
}

PcFileState OpenPcFile(const std::string& path, PcFile& file)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return StateOfError(errno);
    if (const PcFileState s = StateOfStat(st); s != PcFileState::Regular)
        return s;
    return OpenChecked(AT_FDCWD, path.c_str(), 0, file);
}

namespace {

// What `relative` below root is, seen from its folder without following a link at any step;
// the folder stays open in dir and the last name is in name.
PcFileState StatBelow(const std::string& root, const std::string& relative, PcFile& dir, std::string& name)
{
    if (const PcFileState s = OpenParent(root, relative, dir, name); s != PcFileState::Regular)
        return s;
    struct stat st{};
    if (::fstatat(static_cast<int>(dir.Handle()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return StateOfError(errno);
    return StateOfStat(st);
}

} // namespace

PcFileState PcFileStateBelow(const std::string& root, const std::string& relative)
{
    PcFile dir;
    std::string name;
    return StatBelow(root, relative, dir, name);
}

PcFileState OpenPcFileBelow(const std::string& root, const std::string& relative, PcFile& file)
{
    PcFile dir;
    std::string name;
    if (const PcFileState s = StatBelow(root, relative, dir, name); s != PcFileState::Regular)
        return s;
    return OpenChecked(static_cast<int>(dir.Handle()), name.c_str(), O_NOFOLLOW, file);
}

} // namespace tn6200::platform
