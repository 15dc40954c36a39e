// The handset's file system over its store.
#include "sim/efs_fs.h"

#include <algorithm>

namespace tn6200::sim {

namespace {
// Open refuses with kTooManyOpen once 32 descriptors are held, and since each new descriptor takes
// the lowest free number, descriptors stay within 0 to 31.
constexpr int kMaxOpenFiles = 32;
constexpr int kMaxOpenDirs = 8;
// Once Resolve has followed this many links, the next link it meets answers kLoop, so a cycle of
// links ends instead of recursing without bound.
constexpr int kMaxLinkDepth = 8;

// Compares whole components, not text, so {"a","b"} is a prefix of {"a","b","c"} but not of
// {"a","bc"}; an empty path is a prefix of every path, and a path is a prefix of itself.
bool IsPrefix(const EfsPath& a, const EfsPath& b)
{
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Both File and None fall to the default, so a missing node would still report the file type bits.
std::uint32_t TypeBits(NodeKind k)
{
    switch (k) {
    case NodeKind::Dir:
        return efs_flag::kTypeDir;
    case NodeKind::Link:
        return efs_flag::kTypeLink;
    case NodeKind::Other:
        return efs_flag::kTypeItem;
    default:
        return efs_flag::kTypeFile;
    }
}

// The numbers match those of EfsStrayEntry::type (0 file, 1 directory), so real and stray entries
// share one scheme; None also ends up as 3.
std::uint32_t EntryType(NodeKind k)
{
    switch (k) {
    case NodeKind::File:
        return 0;
    case NodeKind::Dir:
        return 1;
    case NodeKind::Link:
        return 2;
    default:
        return 3;
    }
}
} // namespace

EfsFileSystem::EfsFileSystem(std::unique_ptr<EfsStore> store, const EfsConfig& config,
                             std::function<std::uint32_t()> nowSeconds)
    : store_(std::move(store)), config_(config), now_(std::move(nowSeconds))
{
}

// Drops empty and "." components, and ".." pops one component but never climbs above the root, so
// "/a//b/./../c" parses to {"a","c"} and "../x" to {"x"}. The whole text is checked against
// maxPath first, then each component against maxName.
std::int32_t EfsFileSystem::Parse(const std::string& text, EfsPath& out) const
{
    // An empty path names the root, as "/" does.
    out.clear();
    if (text.size() > config_.maxPath)
        return efs_err::kNameTooLong;
    std::size_t start = 0;
    // The `<=` lets a text without a trailing "/" still yield its last component; after that
    // component start becomes size+1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string comp = text.substr(start, end - start);
        if (comp.size() > config_.maxName)
            return efs_err::kNameTooLong;
        if (comp == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!comp.empty() && comp != ".") {
            out.push_back(comp);
        }
        start = end + 1;
    }
    return efs_err::kOk;
}

// Asks the store about each growing prefix of the path. A link in the middle is always followed,
// the last one only when followLast is set. The final component may be missing, so callers can
// create it, but a missing or non-folder middle component fails here.
std::int32_t EfsFileSystem::Resolve(const std::string& text, bool followLast, EfsPath& out, int depth)
{
    EfsPath parsed;
    if (const std::int32_t e = Parse(text, parsed))
        return e;
    out.clear();
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        out.push_back(parsed[i]);
        const bool last = i + 1 == parsed.size();
        const NodeInfo info = store_->Info(out);
        if (info.kind == NodeKind::Link && (!last || followLast)) {
            if (depth >= kMaxLinkDepth)
                return efs_err::kLoop;
            const std::string target = store_->LinkTarget(out);
            out.pop_back();
            std::string next;
            // A relative target is joined to the link's own folder: for "a/l/x" with a/l pointing
            // to "b", the retry is "/a/b/x". An absolute target replaces the whole prefix.
            if (target.empty() || target[0] != '/') {
                next.push_back('/');
                next.append(JoinEfsPath(out)).push_back('/');
            }
            next.append(target);
            for (std::size_t j = i + 1; j < parsed.size(); ++j)
                next.append(1, '/').append(parsed[j]);
            // The rebuilt text is parsed again, so a ".." inside a target is applied against the
            // link's folder before anything is looked up.
            return Resolve(next, followLast, out, depth + 1);
        }
        if (!last && info.kind == NodeKind::None)
            return efs_err::kNoEntry;
        if (!last && info.kind != NodeKind::Dir)
            return efs_err::kNotDir;
    }
    return efs_err::kOk;
}

// Gives stray folders the same joined form as the directory being listed, so "/sms/" and "sms"
// compare equal; a path that fails to parse gives an empty string.
std::string EfsFileSystem::Normalise(const std::string& path) const
{
    EfsPath p;
    return Parse(path, p) == efs_err::kOk ? JoinEfsPath(p) : std::string();
}

// The size is clamped to 32 bits. A folder's link count is 2 plus one per child folder, so each
// call lists the folder and queries every child.
EfsAttributes EfsFileSystem::Attributes(const EfsPath& p, const NodeInfo& info)
{
    EfsAttributes a;
    a.mode = TypeBits(info.kind) | (info.perms & 07777);
    a.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.size, 0xFFFFFFFFu));
    a.nlink = 1;
    if (info.kind == NodeKind::Dir) {
        a.nlink = 2;
        for (const auto& name : store_->List(p)) {
            EfsPath child = p;
            child.push_back(name);
            if (store_->Info(child).kind == NodeKind::Dir)
                ++a.nlink;
        }
    }
    a.atime = info.atime;
    a.mtime = info.mtime;
    a.ctime = info.ctime;
    return a;
}

// The final link is followed, so opening a link opens its target. Setting both access bits is
// invalid. The root counts as a folder and answers kIsDir. An existing node with create and
// exclusive answers kExists before its kind is checked, and truncation is skipped for read-only
// opens.
std::int32_t EfsFileSystem::Open(const std::string& path, std::int32_t flags, std::int32_t mode, std::int32_t& fd)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, true, p))
        return e;
    const std::int32_t access = flags & efs_flag::kAccessMask;
    if (access == efs_flag::kAccessMask)
        return efs_err::kInvalid;
    // The descriptor limit is checked before anything is created, so a refused open leaves no new
    // file behind.
    if (static_cast<int>(files_.size()) >= kMaxOpenFiles)
        return efs_err::kTooManyOpen;
    NodeInfo info = p.empty() ? NodeInfo{NodeKind::Dir} : store_->Info(p);
    if (info.kind == NodeKind::None) {
        if ((flags & efs_flag::kCreate) == 0)
            return efs_err::kNoEntry;
        if (!store_->CreateFile(p, static_cast<std::uint32_t>(mode)))
            return efs_err::kNoSpace;
        store_->Touch(p, Now(), true);
    } else {
        if ((flags & efs_flag::kCreate) != 0 && (flags & efs_flag::kExclusive) != 0)
            return efs_err::kExists;
        if (info.kind == NodeKind::Dir)
            return efs_err::kIsDir;
        if (info.kind != NodeKind::File)
            return efs_err::kNotAFile;
        if ((flags & efs_flag::kTruncate) != 0 && access != efs_flag::kReadOnly) {
            store_->Truncate(p);
            store_->Touch(p, Now(), true);
        }
    }
    // The lowest unused number is reused: with 0, 1 and 3 open, the next descriptor is 2.
    std::int32_t slot = 0;
    while (files_.count(slot) != 0)
        ++slot;
    files_[slot] = OpenFile{p, access, (flags & efs_flag::kAppend) != 0};
    fd = slot;
    return efs_err::kOk;
}

std::int32_t EfsFileSystem::Close(std::int32_t fd)
{
    return files_.erase(fd) != 0 ? efs_err::kOk : efs_err::kBadDescriptor;
}

// The count is capped at maxTransfer, so a request for 5000 bytes with the default limit returns
// at most 2048 and the caller must issue further reads. Touch is passed false here, where writes
// pass true.
std::int32_t EfsFileSystem::Read(std::int32_t fd, std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& out)
{
    auto it = files_.find(fd);
    if (it == files_.end() || it->second.access == efs_flag::kWriteOnly)
        return efs_err::kBadDescriptor;
    if (!store_->Read(it->second.path, offset, std::min(count, config_.maxTransfer), out))
        return efs_err::kIo;
    store_->Touch(it->second.path, Now(), false);
    return efs_err::kOk;
}

// An append descriptor ignores the offset and writes at the current size. The room check uses the
// size the file will have, so a gap counts: a 100-byte file written with 10 bytes at offset 500
// grows to 510. Only the first maxTransfer bytes are written, and `written` reports that shorter
// count.
std::int32_t EfsFileSystem::Write(std::int32_t fd, std::uint32_t offset, const std::uint8_t* data, std::size_t n,
                                  std::uint32_t& written)
{
    auto it = files_.find(fd);
    if (it == files_.end() || it->second.access == efs_flag::kReadOnly)
        return efs_err::kBadDescriptor;
    const NodeInfo info = store_->Info(it->second.path);
    if (info.kind != NodeKind::File)
        return efs_err::kNoEntry; // removed while open
    const std::size_t len = std::min<std::size_t>(n, config_.maxTransfer);
    const std::uint64_t at = it->second.append ? info.size : offset;
    // Zero-length writes skip the room check, so they succeed even when the file system is full.
    if (len > 0 && !HasRoom(info.size, std::max<std::uint64_t>(info.size, at + len)))
        return efs_err::kNoSpace;
    if (!store_->Write(it->second.path, at, data, len))
        return efs_err::kNoSpace;
    store_->Touch(it->second.path, Now(), true);
    written = static_cast<std::uint32_t>(len);
    return efs_err::kOk;
}

// The last component is not followed, so an existing link at the path answers kExists rather than
// being written through. The target is stored as given and may name nothing.
std::int32_t EfsFileSystem::Symlink(const std::string& target, const std::string& path)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, false, p))
        return e;
    if (target.empty())
        return efs_err::kNoEntry;
    if (p.empty() || store_->Info(p).kind != NodeKind::None)
        return efs_err::kExists;
    if (!store_->MakeLink(p, target))
        return efs_err::kNoSpace;
    store_->Touch(p, Now(), true);
    return efs_err::kOk;
}

// Refuses the root and any node that is not a link with kInvalid.
std::int32_t EfsFileSystem::ReadLink(const std::string& path, std::string& target)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, false, p))
        return e;
    const NodeKind k = p.empty() ? NodeKind::Dir : store_->Info(p).kind;
    if (k == NodeKind::None)
        return efs_err::kNoEntry;
    if (k != NodeKind::Link)
        return efs_err::kInvalid;
    target = store_->LinkTarget(p);
    return efs_err::kOk;
}

// Without following the last link, this removes the link itself and leaves its target in place.
// Folders, other node kinds and the root all answer kNotAFile.
std::int32_t EfsFileSystem::Unlink(const std::string& path)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, false, p))
        return e;
    if (p.empty())
        return efs_err::kNotAFile;
    const NodeKind k = store_->Info(p).kind;
    if (k == NodeKind::None)
        return efs_err::kNoEntry;
    if (k == NodeKind::Dir || k == NodeKind::Other)
        return efs_err::kNotAFile;
    return store_->Remove(p) ? efs_err::kOk : efs_err::kIo;
}

std::int32_t EfsFileSystem::Mkdir(const std::string& path, std::uint32_t mode)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, false, p))
        return e;
    if (p.empty() || store_->Info(p).kind != NodeKind::None)
        return efs_err::kExists;
    if (!store_->MakeDir(p, mode))
        return efs_err::kNoSpace;
    store_->Touch(p, Now(), true);
    return efs_err::kOk;
}

// Emptiness is judged from the store alone, so configured stray entries never keep a folder from
// being removed.
std::int32_t EfsFileSystem::Rmdir(const std::string& path)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, false, p))
        return e;
    if (p.empty())
        return efs_err::kBusy;
    const NodeKind k = store_->Info(p).kind;
    if (k == NodeKind::None)
        return efs_err::kNoEntry;
    if (k != NodeKind::Dir)
        return efs_err::kNotDir;
    if (!store_->List(p).empty())
        return efs_err::kNotEmpty;
    return store_->Remove(p) ? efs_err::kOk : efs_err::kIo;
}

// Takes a snapshot at open: files added or removed later do not show under this handle. Stray
// entries for this folder are added after the real ones, each with size 16 and mode 0777.
std::int32_t EfsFileSystem::OpenDir(const std::string& path, std::uint32_t& handle)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, true, p))
        return e;
    const NodeKind k = p.empty() ? NodeKind::Dir : store_->Info(p).kind;
    if (k == NodeKind::None)
        return efs_err::kNoEntry;
    if (k != NodeKind::Dir)
        return efs_err::kNotDir;
    if (static_cast<int>(dirs_.size()) >= kMaxOpenDirs)
        return efs_err::kTooManyOpen;
    OpenDirectory d;
    for (const auto& name : store_->List(p)) {
        EfsPath child = p;
        child.push_back(name);
        const NodeInfo info = store_->Info(child);
        EfsDirEntry e;
        e.type = EntryType(info.kind);
        e.attr = Attributes(child, info);
        e.name = name;
        d.entries.push_back(std::move(e));
    }
    const std::string here = JoinEfsPath(p);
    for (const auto& stray : config_.strayEntries) {
        if (Normalise(stray.folder) != here)
            continue;
        EfsDirEntry e;
        e.type = stray.type;
        e.attr.mode = (stray.type == 1 ? efs_flag::kTypeDir : efs_flag::kTypeFile) | 0777;
        e.attr.size = 16;
        e.name = stray.name;
        d.entries.push_back(std::move(e));
    }
    // The counter skips 0 when it wraps, so 0 is never handed out as a handle.
    handle = nextDir_++;
    if (nextDir_ == 0)
        nextDir_ = 1;
    dirs_[handle] = std::move(d);
    return efs_err::kOk;
}

// seq counts from 1: seq 1 gives the first entry, and any seq past the last sets `end` and leaves
// `entry` unchanged. seq 0 answers kInvalid.
std::int32_t EfsFileSystem::ReadDir(std::uint32_t handle, std::uint32_t seq, EfsDirEntry& entry, bool& end)
{
    auto it = dirs_.find(handle);
    if (it == dirs_.end())
        return efs_err::kBadDescriptor;
    if (seq == 0)
        return efs_err::kInvalid;
    end = seq > it->second.entries.size();
    if (!end)
        entry = it->second.entries[seq - 1];
    return efs_err::kOk;
}

std::int32_t EfsFileSystem::CloseDir(std::uint32_t handle)
{
    return dirs_.erase(handle) != 0 ? efs_err::kOk : efs_err::kBadDescriptor;
}

// Neither path follows its last link, so renaming a link moves the link itself. The root on either
// side answers kBusy, and renaming a node to itself succeeds once its existence is checked. A
// replaceable target is removed before the move. Open descriptors inside the moved subtree are
// then re-pointed, so their later reads and writes follow the node.
std::int32_t EfsFileSystem::Rename(const std::string& from, const std::string& to)
{
    EfsPath a;
    EfsPath b;
    if (const std::int32_t e = Resolve(from, false, a))
        return e;
    if (const std::int32_t e = Resolve(to, false, b))
        return e;
    if (a.empty() || b.empty())
        return efs_err::kBusy;
    const NodeKind ka = store_->Info(a).kind;
    if (ka == NodeKind::None)
        return efs_err::kNoEntry;
    if (a == b)
        return efs_err::kOk;
    // Refuses moving a folder into its own subtree, such as "a" to "a/b", which would detach it.
    if (ka == NodeKind::Dir && IsPrefix(a, b))
        return efs_err::kInvalid; // a folder cannot move into itself
    const NodeKind kb = store_->Info(b).kind;
    if (kb != NodeKind::None) {
        if (ka == NodeKind::Dir && kb != NodeKind::Dir)
            return efs_err::kNotDir;
        if (ka != NodeKind::Dir && kb == NodeKind::Dir)
            return efs_err::kIsDir;
        if (kb == NodeKind::Dir && !store_->List(b).empty())
            return efs_err::kNotEmpty;
        if (!store_->Remove(b))
            return efs_err::kIo;
    }
    if (!store_->Rename(a, b))
        return efs_err::kIo;
    // A descriptor open on "a/x/f" becomes "c/f" after "a/x" is renamed to "c".
    for (auto& [fd, f] : files_)
        if (IsPrefix(a, f.path)) {
            EfsPath moved = b;
            moved.insert(moved.end(), f.path.begin() + static_cast<std::ptrdiff_t>(a.size()), f.path.end());
            f.path = std::move(moved);
        }
    return efs_err::kOk;
}

std::int32_t EfsFileSystem::Stat(const std::string& path, EfsAttributes& a)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, true, p))
        return e;
    const NodeInfo info = p.empty() ? NodeInfo{NodeKind::Dir} : store_->Info(p);
    if (info.kind == NodeKind::None)
        return efs_err::kNoEntry;
    a = Attributes(p, info);
    return efs_err::kOk;
}

// Same as Stat, except that a link at the end is described itself rather than its target.
std::int32_t EfsFileSystem::Lstat(const std::string& path, EfsAttributes& a)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, false, p))
        return e;
    const NodeInfo info = p.empty() ? NodeInfo{NodeKind::Dir} : store_->Info(p);
    if (info.kind == NodeKind::None)
        return efs_err::kNoEntry;
    a = Attributes(p, info);
    return efs_err::kOk;
}

// A file removed while its descriptor is open answers kNoEntry here, though the descriptor stays
// valid for Close.
std::int32_t EfsFileSystem::Fstat(std::int32_t fd, EfsAttributes& a)
{
    auto it = files_.find(fd);
    if (it == files_.end())
        return efs_err::kBadDescriptor;
    const NodeInfo info = store_->Info(it->second.path);
    if (info.kind == NodeKind::None)
        return efs_err::kNoEntry;
    a = Attributes(it->second.path, info);
    return efs_err::kOk;
}

// Follows the final link, so the target's permissions change. The root answers kAccess.
std::int32_t EfsFileSystem::Chmod(const std::string& path, std::uint32_t mode)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, true, p))
        return e;
    if (p.empty())
        return efs_err::kAccess;
    if (store_->Info(p).kind == NodeKind::None)
        return efs_err::kNoEntry;
    return store_->SetPerms(p, mode) ? efs_err::kOk : efs_err::kIo;
}

// Only the owner bits are consulted: with perms 0640 the owner holds 6, so asking for 4 (read)
// passes and asking for 1 (execute) answers kAccess. Only the low three bits of the request count.
std::int32_t EfsFileSystem::Access(const std::string& path, std::uint32_t perms)
{
    EfsPath p;
    if (const std::int32_t e = Resolve(path, true, p))
        return e;
    const NodeInfo info = p.empty() ? NodeInfo{NodeKind::Dir} : store_->Info(p);
    if (info.kind == NodeKind::None)
        return efs_err::kNoEntry;
    const std::uint32_t owner = (info.perms >> 6) & 07;
    return (perms & 07 & ~owner) != 0 ? efs_err::kAccess : efs_err::kOk;
}

// Parses the path without resolving it, so a path through a link fails in MakeDirs. Missing
// folders are created, an existing file is truncated and refilled, and any failure returns false,
// possibly after folders were already made.
bool EfsFileSystem::PutFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    EfsPath p;
    if (Parse(path, p) != efs_err::kOk || p.empty())
        return false;
    EfsPath folder(p.begin(), p.end() - 1);
    if (!MakeDirs(JoinEfsPath(folder)))
        return false;
    const NodeInfo info = store_->Info(p);
    if ((info.kind != NodeKind::None && info.kind != NodeKind::File) || !HasRoom(info.size, bytes.size()))
        return false;
    if (info.kind == NodeKind::None ? !store_->CreateFile(p, 0777) : !store_->Truncate(p))
        return false;
    if (!bytes.empty() && !store_->Write(p, 0, bytes.data(), bytes.size()))
        return false;
    store_->Touch(p, Now(), true);
    return true;
}

// Creates each missing folder along the path and fails on the first component that exists and is
// not a folder; an empty path names the root and succeeds.
bool EfsFileSystem::MakeDirs(const std::string& path)
{
    EfsPath p;
    if (Parse(path, p) != efs_err::kOk)
        return false;
    EfsPath cur;
    for (const auto& c : p) {
        cur.push_back(c);
        const NodeKind k = store_->Info(cur).kind;
        if (k == NodeKind::None) {
            if (!store_->MakeDir(cur, 0777))
                return false;
            store_->Touch(cur, Now(), true);
        } else if (k != NodeKind::Dir) {
            return false;
        }
    }
    return true;
}

// Follows links and reads the whole file in one store call; the root, folders and missing paths
// give nullopt.
std::optional<std::vector<std::uint8_t>> EfsFileSystem::GetFile(const std::string& path)
{
    EfsPath p;
    if (Resolve(path, true, p) != efs_err::kOk || p.empty())
        return std::nullopt;
    const NodeInfo info = store_->Info(p);
    if (info.kind != NodeKind::File)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!store_->Read(p, 0, static_cast<std::size_t>(info.size), bytes))
        return std::nullopt;
    return bytes;
}

// Returns store names only, without stray entries, and an empty list when resolution fails.
std::vector<std::string> EfsFileSystem::ListNames(const std::string& path)
{
    EfsPath p;
    if (Resolve(path, true, p) != efs_err::kOk)
        return {};
    return store_->List(p);
}

// The last link is not followed, so a link reports NodeKind::Link; any resolution error reports
// None.
NodeKind EfsFileSystem::KindOf(const std::string& path)
{
    EfsPath p;
    if (Resolve(path, false, p) != efs_err::kOk)
        return NodeKind::None;
    return p.empty() ? NodeKind::Dir : store_->Info(p).kind;
}

bool EfsFileSystem::Empty() { return store_->List({}).empty(); }

// Descriptors and folder handles are dropped first, so none outlives the nodes. Removal is
// depth-first, children before their folder, so each folder is empty when removed; store results
// are ignored.
void EfsFileSystem::Wipe()
{
    files_.clear();
    dirs_.clear();
    std::function<void(const EfsPath&)> removeBelow = [&](const EfsPath& dir) {
        for (const auto& name : store_->List(dir)) {
            EfsPath child = dir;
            child.push_back(name);
            if (store_->Info(child).kind == NodeKind::Dir)
                removeBelow(child);
            store_->Remove(child);
        }
    };
    removeBelow({});
}

// The per-file cap is checked first. A file that keeps or lowers its size always fits; growth must
// fit in the space left. The `used <= max` test keeps the subtraction from wrapping. Example: with
// 32 MiB allowed and 31 MiB used, growing a file from 0 to 2 MiB needs 2 MiB, has 1 MiB, and
// fails.
bool EfsFileSystem::HasRoom(std::uint64_t oldSize, std::uint64_t newSize)
{
    if (newSize > config_.maxFileSize)
        return false;
    const std::uint64_t used = store_->UsedBytes();
    return newSize <= oldSize || (used <= config_.maxTotalSize && newSize - oldSize <= config_.maxTotalSize - used);
}

std::uint64_t EfsFileSystem::UsedBytes() { return store_->UsedBytes(); }

// Gives the current path of the descriptor, which follows renames, or an empty string for an
// unknown descriptor.
std::string EfsFileSystem::DescriptorPath(std::int32_t fd) const
{
    auto it = files_.find(fd);
    return it == files_.end() ? std::string() : JoinEfsPath(it->second.path);
}

} // namespace tn6200::sim
