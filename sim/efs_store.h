#pragma once
// Where the handset's file tree keeps its bytes: in memory, or in a folder on disk so that a
// test (or a person) can look at what the handset holds. A store sees only checked paths: a
// list of components, none empty, "." or "..", none holding "/" or a NUL. The file-system rules
// (errors, descriptors, links) live above it in EfsFileSystem.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tn6200::sim {

using EfsPath = std::vector<std::string>;

enum class NodeKind { None, File, Dir, Link, Other };

struct NodeInfo {
    NodeKind kind = NodeKind::None;
    std::uint32_t perms = 0777; // permission bits only
    std::uint64_t size = 0;
    std::uint32_t atime = 0;
    std::uint32_t mtime = 0;
    std::uint32_t ctime = 0;
};

class EfsStore {
public:
    virtual ~EfsStore() = default;
    virtual NodeInfo Info(const EfsPath& p) = 0;
    // Names in a folder, in byte order.
    virtual std::vector<std::string> List(const EfsPath& dir) = 0;
    // Bytes [off, off+n) cut to the file's end; false when the file cannot be read.
    virtual bool Read(const EfsPath& p, std::uint64_t off, std::size_t n, std::vector<std::uint8_t>& out) = 0;
    // Writes at off (a gap is filled with zeros; no bytes change nothing); false when the bytes
    // could not be stored. The store takes what it is given: the file system keeps the bounds.
    virtual bool Write(const EfsPath& p, std::uint64_t off, const std::uint8_t* data, std::size_t n) = 0;
    virtual bool CreateFile(const EfsPath& p, std::uint32_t perms) = 0;
    virtual bool Truncate(const EfsPath& p) = 0;
    virtual bool MakeDir(const EfsPath& p, std::uint32_t perms) = 0;
    virtual bool MakeLink(const EfsPath& p, const std::string& target) = 0;
    virtual std::string LinkTarget(const EfsPath& p) = 0;
    // Removes a file, link or empty folder.
    virtual bool Remove(const EfsPath& p) = 0;
    // Moves a node; an existing node at `to` is replaced (the caller checked that it may be).
    virtual bool Rename(const EfsPath& from, const EfsPath& to) = 0;
    virtual bool SetPerms(const EfsPath& p, std::uint32_t perms) = 0;
    // Marks a read or a write at time t (seconds).
    virtual void Touch(const EfsPath& p, std::uint32_t t, bool modified) = 0;
    // The bytes of all files together.
    virtual std::uint64_t UsedBytes() = 0;
};

// A tree in memory.
std::unique_ptr<EfsStore> MakeMemoryStore();
// A tree in the folder `root` (created when missing). Nothing is ever made or followed outside
// it: links are kept as text and resolved by the file system, not by the PC's.
std::unique_ptr<EfsStore> MakeDiskStore(const std::string& root);

// "a/b/c" for a checked path.
std::string JoinEfsPath(const EfsPath& p);

} // namespace tn6200::sim
