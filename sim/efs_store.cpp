// The two homes of the handset's file tree: memory and a folder on disk.
#include "sim/efs_store.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::sim {

// Joins the parts with '/' and no leading slash, so {"a","b"} gives "a/b" and the empty path (the
// root) gives "". DiskStore uses the result as its key for kept permissions.
std::string JoinEfsPath(const EfsPath& p)
{
    std::string s;
    for (const auto& c : p) {
        if (!s.empty())
            s.push_back('/');
        s += c;
    }
    return s;
}

namespace {

// ---- memory ----

struct MemNode {
    // One node of the memory tree. Only the member that fits its kind is used: data for a file,
    // target for a link, children for a folder. The kind starts as File, so a folder must be set
    // explicitly.
    NodeKind kind = NodeKind::File;
    std::uint32_t perms = 0777;
    std::vector<std::uint8_t> data;
    std::string target;
    // Keyed by name, so listings come out in byte order without sorting.
    std::map<std::string, std::unique_ptr<MemNode>> children;
    std::uint32_t atime = 0;
    std::uint32_t mtime = 0;
    std::uint32_t ctime = 0;
};

// Keeps the whole tree under root_ and counts file bytes in used_. Write, Truncate, Remove and
// Rename each adjust used_ as they change data, so UsedBytes never has to walk the tree.
class MemoryStore : public EfsStore {
public:
    // The root must be a folder: Find stops at any node that is not a Dir, so with the default
    // File kind no path below the root would resolve.
    MemoryStore() { root_.kind = NodeKind::Dir; }

    // A missing node gives a default-constructed NodeInfo. Size is reported only for files;
    // folders and links show 0.
    NodeInfo Info(const EfsPath& p) override
    {
        NodeInfo info;
        const MemNode* n = Find(p);
        if (n == nullptr)
            return info;
        info.kind = n->kind;
        info.perms = n->perms;
        info.size = n->kind == NodeKind::File ? n->data.size() : 0;
        info.atime = n->atime;
        info.mtime = n->mtime;
        info.ctime = n->ctime;
        return info;
    }

    std::vector<std::string> List(const EfsPath& dir) override
    {
        std::vector<std::string> names;
        const MemNode* n = Find(dir);
        if (n != nullptr && n->kind == NodeKind::Dir)
            for (const auto& [name, child] : n->children)
                names.push_back(name);
        return names; // std::map keeps byte order
    }

    // Reading at or past the end is not an error; it returns true with nothing in out. Example: a
    // 10-byte file, off 8, n 5 gives len 2, bytes 8 and 9.
    bool Read(const EfsPath& p, std::uint64_t off, std::size_t n, std::vector<std::uint8_t>& out) override
    {
        out.clear();
        const MemNode* node = Find(p);
        if (node == nullptr || node->kind != NodeKind::File)
            return false;
        if (off >= node->data.size())
            return true;
        const std::size_t len = std::min<std::uint64_t>(n, node->data.size() - off);
        out.assign(node->data.begin() + static_cast<std::ptrdiff_t>(off),
                   node->data.begin() + static_cast<std::ptrdiff_t>(off + len));
        return true;
    }

    // Grows the file with zero bytes when the write ends past its size, and counts only the
    // growth. Example: 4 bytes, off 6, n 2 resizes to 8 and adds 4 to used_. The n == 0 return
    // keeps an empty write from extending the file.
    bool Write(const EfsPath& p, std::uint64_t off, const std::uint8_t* data, std::size_t n) override
    {
        MemNode* node = Find(p);
        if (node == nullptr || node->kind != NodeKind::File)
            return false;
        if (n == 0)
            return true;
        if (off + n > node->data.size()) {
            used_ += off + n - node->data.size();
            node->data.resize(off + n, 0);
        }
        std::copy(data, data + n, node->data.begin() + static_cast<std::ptrdiff_t>(off));
        return true;
    }

    bool CreateFile(const EfsPath& p, std::uint32_t perms) override { return Add(p, NodeKind::File, perms) != nullptr; }

    // The file's whole size is taken off used_ before its data is cleared.
    bool Truncate(const EfsPath& p) override
    {
        MemNode* node = Find(p);
        if (node == nullptr || node->kind != NodeKind::File)
            return false;
        used_ -= node->data.size();
        node->data.clear();
        return true;
    }

    bool MakeDir(const EfsPath& p, std::uint32_t perms) override { return Add(p, NodeKind::Dir, perms) != nullptr; }

    bool MakeLink(const EfsPath& p, const std::string& target) override
    {
        MemNode* node = Add(p, NodeKind::Link, 0777);
        if (node != nullptr)
            node->target = target;
        return node != nullptr;
    }

    std::string LinkTarget(const EfsPath& p) override
    {
        const MemNode* node = Find(p);
        return node != nullptr && node->kind == NodeKind::Link ? node->target : std::string();
    }

    // The root has no parent, so it can never be removed. A folder is removed only when empty, so
    // subtracting the node's own data size (0 for folders and links) keeps used_ exact.
    bool Remove(const EfsPath& p) override
    {
        MemNode* parent = Parent(p);
        if (parent == nullptr)
            return false;
        auto it = parent->children.find(p.back());
        if (it == parent->children.end() || (it->second->kind == NodeKind::Dir && !it->second->children.empty()))
            return false;
        used_ -= it->second->data.size();
        parent->children.erase(it);
        return true;
    }

    // Moves ownership of the node between parent maps, taking it out of the source before the
    // target slot is made. Whatever held the target name is dropped, and all file bytes under it
    // leave used_.
    bool Rename(const EfsPath& from, const EfsPath& to) override
    {
        MemNode* src = Parent(from);
        MemNode* dst = Parent(to);
        if (src == nullptr || dst == nullptr)
            return false;
        auto it = src->children.find(from.back());
        if (it == src->children.end())
            return false;
        std::unique_ptr<MemNode> node = std::move(it->second);
        src->children.erase(it);
        // operator[] creates an empty slot when the name is new, so slot is null in that case.
        std::unique_ptr<MemNode>& slot = dst->children[to.back()];
        if (slot)
            used_ -= BytesBelow(*slot); // the node it replaces
        slot = std::move(node);
        return true;
    }

    // Only the low twelve mode bits are kept; the type bits are carried by kind.
    bool SetPerms(const EfsPath& p, std::uint32_t perms) override
    {
        MemNode* node = Find(p);
        if (node == nullptr)
            return false;
        node->perms = perms & 07777;
        return true;
    }

    // atime moves on every touch and mtime only when modified is set. ctime is set once, on the
    // first touch, and stays 0 until then.
    void Touch(const EfsPath& p, std::uint32_t t, bool modified) override
    {
        MemNode* node = Find(p);
        if (node == nullptr)
            return;
        node->atime = t;
        if (modified)
            node->mtime = t;
        if (node->ctime == 0)
            node->ctime = t;
    }

    std::uint64_t UsedBytes() override { return used_; }

private:
    // Adds a node's data to that of every node below it.
    static std::uint64_t BytesBelow(const MemNode& n)
    {
        std::uint64_t total = n.data.size();
        for (const auto& [name, child] : n.children)
            total += BytesBelow(*child);
        return total;
    }
    // The empty path finds the root. Links are not followed: a Link node is not a Dir, so any
    // further part after it gives nullptr.
    MemNode* Find(const EfsPath& p)
    {
        MemNode* n = &root_;
        for (const auto& c : p) {
            if (n->kind != NodeKind::Dir)
                return nullptr;
            auto it = n->children.find(c);
            if (it == n->children.end())
                return nullptr;
            n = it->second.get();
        }
        return n;
    }
    // Null for the root and whenever the containing node is missing or not a folder, so callers
    // can use p.back() safely after a non-null result.
    MemNode* Parent(const EfsPath& p)
    {
        if (p.empty())
            return nullptr;
        MemNode* n = Find(EfsPath(p.begin(), p.end() - 1));
        return n != nullptr && n->kind == NodeKind::Dir ? n : nullptr;
    }
    // Fails when the parent is unusable or the name is taken. The returned pointer stays owned by
    // the parent's map.
    MemNode* Add(const EfsPath& p, NodeKind kind, std::uint32_t perms)
    {
        MemNode* parent = Parent(p);
        if (parent == nullptr || parent->children.count(p.back()) != 0)
            return nullptr;
        auto node = std::make_unique<MemNode>();
        node->kind = kind;
        node->perms = perms & 07777;
        MemNode* raw = node.get();
        parent->children.emplace(p.back(), std::move(node));
        return raw;
    }

    MemNode root_;
    std::uint64_t used_ = 0;
};

// ---- disk ----

// Closes a descriptor when it goes out of scope.
struct Fd {
    // Copying is deleted so each descriptor is closed exactly once.
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

class DiskStore : public EfsStore {
public:
    // Failures to create the folder or walk it are absorbed through ec. The starting count then
    // covers only what could be walked.
    explicit DiskStore(std::string root) : root_(std::move(root))
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_directories(root_, ec);
        // What the folder already holds; from here on each change is counted as it is made.
        for (fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            // lstat with S_ISREG counts regular files only, so link targets and folders add
            // nothing.
            struct stat st{};
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
                used_ += static_cast<std::uint64_t>(st.st_size);
        }
    }

    // lstat reports a link as Link instead of describing its target. Permissions come from perms_
    // when the simulator recorded them, else from the host mode bits.
    NodeInfo Info(const EfsPath& p) override
    {
        NodeInfo info;
        struct stat st{};
        if (::lstat(Host(p).c_str(), &st) != 0)
            return info;
        if (S_ISREG(st.st_mode))
            info.kind = NodeKind::File;
        else if (S_ISDIR(st.st_mode))
            info.kind = NodeKind::Dir;
        else if (S_ISLNK(st.st_mode))
            info.kind = NodeKind::Link;
        else
            info.kind = NodeKind::Other;
        auto it = perms_.find(JoinEfsPath(p));
        info.perms = it != perms_.end() ? it->second : static_cast<std::uint32_t>(st.st_mode & 0777);
        info.size = info.kind == NodeKind::File ? static_cast<std::uint64_t>(st.st_size) : 0;
        info.atime = static_cast<std::uint32_t>(st.st_atime);
        info.mtime = static_cast<std::uint32_t>(st.st_mtime);
        info.ctime = static_cast<std::uint32_t>(st.st_ctime);
        return info;
    }

    std::vector<std::string> List(const EfsPath& dir) override
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(Host(dir).c_str());
        if (d == nullptr)
            return names;
        // readdir gives no set order, so the names are sorted afterwards to keep listings stable.
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    bool Read(const EfsPath& p, std::uint64_t off, std::size_t n, std::vector<std::uint8_t>& out) override
    {
        out.clear();
        // O_NOFOLLOW makes a link at the last part fail instead of reading through to its target.
        Fd f(::open(Host(p).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (f.fd < 0)
            return false;
        out.resize(n);
        // A short read is accepted. At the end of the file got is 0 and the call returns true with
        // empty out; on error out is emptied and false returned.
        const ssize_t got = ::pread(f.fd, out.data(), n, static_cast<off_t>(off));
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return got >= 0;
    }

    bool Write(const EfsPath& p, std::uint64_t off, const std::uint8_t* data, std::size_t n) override
    {
        Fd f(::open(Host(p).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (f.fd < 0)
            return false;
        const std::uint64_t before = SizeOf(f.fd);
        std::size_t done = 0;
        bool ok = true;
        // Repeats pwrite until everything is written, and stops on an error or a zero-byte write.
        while (ok && done < n) {
            const ssize_t w = ::pwrite(f.fd, data + done, n - done, static_cast<off_t>(off + done));
            ok = w > 0;
            if (ok)
                done += static_cast<std::size_t>(w);
        }
        // Growth is measured by the size before and after, so even a partial write is counted.
        // Example: a 100-byte file with 50 bytes at offset 80 becomes 130, adding 30.
        const std::uint64_t after = SizeOf(f.fd);
        if (after > before)
            used_ += after - before;
        return ok;
    }

    bool CreateFile(const EfsPath& p, std::uint32_t perms) override
    {
        // O_EXCL fails when the name exists. The host file gets 0644, and the handset's
        // permissions are recorded in perms_ only when creation succeeds.
        Fd f(::open(Host(p).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (f.fd >= 0)
            perms_[JoinEfsPath(p)] = perms & 07777;
        return f.fd >= 0;
    }

    bool Truncate(const EfsPath& p) override
    {
        // The size must be read before O_TRUNC empties the file.
        const std::uint64_t before = FileBytes(p);
        Fd f(::open(Host(p).c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
        if (f.fd >= 0)
            Release(before);
        return f.fd >= 0;
    }

    bool MakeDir(const EfsPath& p, std::uint32_t perms) override
    {
        // The host folder always gets 0755; the requested mode lives in perms_.
        if (::mkdir(Host(p).c_str(), 0755) != 0)
            return false;
        perms_[JoinEfsPath(p)] = perms & 07777;
        return true;
    }

    bool MakeLink(const EfsPath& p, const std::string& target) override
    {
        // The target is stored exactly as given. Links get no perms_ entry, so Info falls back to
        // the host mode bits.
        return ::symlink(target.c_str(), Host(p).c_str()) == 0;
    }

    std::string LinkTarget(const EfsPath& p) override
    {
        char buf[4096];
        // An empty string stands for both failure and a node that is not a link.
        const ssize_t n = ::readlink(Host(p).c_str(), buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

    bool Remove(const EfsPath& p) override
    {
        if (p.empty())
            return false;
        const std::string host = Host(p);
        struct stat st{};
        if (::lstat(host.c_str(), &st) != 0)
            return false;
        // rmdir fails on a folder that is not empty, which gives the same rule as MemoryStore.
        const bool ok = S_ISDIR(st.st_mode) ? ::rmdir(host.c_str()) == 0 : ::unlink(host.c_str()) == 0;
        if (ok) {
            perms_.erase(JoinEfsPath(p));
            if (S_ISREG(st.st_mode))
                Release(static_cast<std::uint64_t>(st.st_size));
        }
        return ok;
    }

    bool Rename(const EfsPath& from, const EfsPath& to) override
    {
        if (from.empty() || to.empty())
            return false;
        // Taken before the rename, because afterwards the path names the moved node instead of the
        // one it replaces.
        const std::uint64_t replaced = FileBytes(to);
        if (::rename(Host(from).c_str(), Host(to).c_str()) != 0)
            return false;
        Release(replaced);
        // Only the renamed node's own permission entry moves to the new key.
        auto it = perms_.find(JoinEfsPath(from));
        if (it != perms_.end()) {
            perms_[JoinEfsPath(to)] = it->second;
            perms_.erase(JoinEfsPath(from));
        }
        return true;
    }

    bool SetPerms(const EfsPath& p, std::uint32_t perms) override
    {
        if (Info(p).kind == NodeKind::None)
            return false;
        // Kept beside the tree: the PC's own permissions stay those the simulator can use.
        perms_[JoinEfsPath(p)] = perms & 07777;
        return true;
    }

    void Touch(const EfsPath&, std::uint32_t, bool) override {} // the PC's file times serve

    std::uint64_t UsedBytes() override { return used_; }

private:
    static std::uint64_t SizeOf(int fd)
    {
        struct stat st{};
        return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // The size of a plain file at p; 0 for anything else.
    std::uint64_t FileBytes(const EfsPath& p) const
    {
        struct stat st{};
        return ::lstat(Host(p).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // Clamps at zero so used_ cannot wrap. Example: used_ 10, release 25 leaves 0.
    void Release(std::uint64_t bytes) { used_ -= std::min(used_, bytes); }

    // Places the path under root_: {"a","b"} gives root_ + "/a/b", and the empty path gives root_
    // itself.
    std::string Host(const EfsPath& p) const
    {
        std::string s = root_;
        for (const auto& c : p) {
            s.push_back('/');
            s += c;
        }
        return s;
    }

    std::string root_;
    // Handset permissions by joined path, for nodes whose mode was set through the simulator.
    std::map<std::string, std::uint32_t> perms_;
    std::uint64_t used_ = 0;
};

} // namespace

std::unique_ptr<EfsStore> MakeMemoryStore() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<EfsStore> MakeDiskStore(const std::string& root) { return std::make_unique<DiskStore>(root); }

} // namespace tn6200::sim
