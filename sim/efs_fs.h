#pragma once
// The handset's file system: paths, links, descriptors, directory handles and the error
// numbers it answers with, over a store that keeps the bytes. Every operation returns 0 or an
// error number; the file-system subsystem and the legacy file commands both serve it.
#include "sim/efs_config.h"
#include "sim/efs_store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tn6200::sim {

// Error numbers of the handset's file system.
namespace efs_err {
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kNoEntry = 2;
inline constexpr std::int32_t kIo = 5;
inline constexpr std::int32_t kNotAFile = 6; // removing something that is not a plain file
inline constexpr std::int32_t kBadDescriptor = 9;
inline constexpr std::int32_t kAccess = 13;
inline constexpr std::int32_t kBusy = 16;
inline constexpr std::int32_t kExists = 17;
inline constexpr std::int32_t kNotDir = 20;
inline constexpr std::int32_t kIsDir = 21;
inline constexpr std::int32_t kInvalid = 22;
inline constexpr std::int32_t kTooManyOpen = 24;
inline constexpr std::int32_t kNoSpace = 28;
inline constexpr std::int32_t kNameTooLong = 36;
inline constexpr std::int32_t kNotEmpty = 39;
inline constexpr std::int32_t kLoop = 40;
} // namespace efs_err

// Open flags and mode bits as the handset numbers them.
namespace efs_flag {
inline constexpr std::int32_t kAccessMask = 03;
inline constexpr std::int32_t kReadOnly = 00;
inline constexpr std::int32_t kWriteOnly = 01;
inline constexpr std::int32_t kReadWrite = 02;
inline constexpr std::int32_t kCreate = 0100;
inline constexpr std::int32_t kExclusive = 0200;
inline constexpr std::int32_t kTruncate = 01000;
inline constexpr std::int32_t kAppend = 02000;
inline constexpr std::uint32_t kTypeDir = 0040000;
inline constexpr std::uint32_t kTypeFile = 0100000;
inline constexpr std::uint32_t kTypeLink = 0120000;
inline constexpr std::uint32_t kTypeItem = 0160000;
} // namespace efs_flag

struct EfsAttributes {
    std::uint32_t mode = 0;
    std::uint32_t size = 0;
    std::uint32_t nlink = 0;
    std::uint32_t atime = 0;
    std::uint32_t mtime = 0;
    std::uint32_t ctime = 0;
};

struct EfsDirEntry {
    std::uint32_t type = 0; // 0 file, 1 directory, 2 link, 3 other
    EfsAttributes attr;
    std::string name;
};

class EfsFileSystem {
public:
    // nowSeconds gives the handset's time for the times of the nodes.
    EfsFileSystem(std::unique_ptr<EfsStore> store, const EfsConfig& config, std::function<std::uint32_t()> nowSeconds);

    std::int32_t Open(const std::string& path, std::int32_t flags, std::int32_t mode, std::int32_t& fd);
    std::int32_t Close(std::int32_t fd);
    std::int32_t Read(std::int32_t fd, std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& out);
    std::int32_t Write(std::int32_t fd, std::uint32_t offset, const std::uint8_t* data, std::size_t n,
                       std::uint32_t& written);
    std::int32_t Symlink(const std::string& target, const std::string& path);
    std::int32_t ReadLink(const std::string& path, std::string& target);
    std::int32_t Unlink(const std::string& path);
    std::int32_t Mkdir(const std::string& path, std::uint32_t mode);
    std::int32_t Rmdir(const std::string& path);
    std::int32_t OpenDir(const std::string& path, std::uint32_t& handle);
    // Entry `seq` (counted from 1); `end` when the listing has no more.
    std::int32_t ReadDir(std::uint32_t handle, std::uint32_t seq, EfsDirEntry& entry, bool& end);
    std::int32_t CloseDir(std::uint32_t handle);
    std::int32_t Rename(const std::string& from, const std::string& to);
    std::int32_t Stat(const std::string& path, EfsAttributes& a);
    std::int32_t Lstat(const std::string& path, EfsAttributes& a);
    std::int32_t Fstat(std::int32_t fd, EfsAttributes& a);
    std::int32_t Chmod(const std::string& path, std::uint32_t mode);
    std::int32_t Access(const std::string& path, std::uint32_t perms);

    // Whole-file helpers for the factory tree, the legacy commands and tests. Paths as above
    // ("" and "/" name the root).
    bool PutFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
    bool MakeDirs(const std::string& path);
    std::optional<std::vector<std::uint8_t>> GetFile(const std::string& path);
    std::vector<std::string> ListNames(const std::string& path);
    NodeKind KindOf(const std::string& path);
    bool Empty();
    // Removes every node and forgets every descriptor and listing (the data area was erased).
    void Wipe();

    // The handset path ("a/b") a descriptor was opened on; empty when it is not open.
    std::string DescriptorPath(std::int32_t fd) const;
    // "a/b" for a path as a request names it; empty when it does not parse.
    std::string Normalise(const std::string& path) const;
    int OpenDescriptors() const { return static_cast<int>(files_.size()); }
    // The bytes of all files together.
    std::uint64_t UsedBytes();
    int OpenDirectories() const { return static_cast<int>(dirs_.size()); }

private:
    struct OpenFile {
        EfsPath path;
        std::int32_t access = 0;
        bool append = false;
    };
    struct OpenDirectory {
        std::vector<EfsDirEntry> entries;
    };

    std::int32_t Parse(const std::string& text, EfsPath& out) const;
    // Follows links on the way (and at the end when followLast); every folder on the way must
    // exist. The final node may be missing.
    std::int32_t Resolve(const std::string& text, bool followLast, EfsPath& out, int depth = 0);
    EfsAttributes Attributes(const EfsPath& p, const NodeInfo& info);
    // Whether a file of oldSize bytes may grow to newSize within the file and total bounds.
    bool HasRoom(std::uint64_t oldSize, std::uint64_t newSize);
    std::uint32_t Now() const { return now_(); }

    std::unique_ptr<EfsStore> store_;
    EfsConfig config_;
    std::function<std::uint32_t()> now_;
    std::map<std::int32_t, OpenFile> files_;
    std::map<std::uint32_t, OpenDirectory> dirs_;
    std::uint32_t nextDir_ = 1;
};

} // namespace tn6200::sim
