#pragma once
// The packets of the handset's file-system service and of the two maker queries that ride
// with it: one builder per request, writing into the request record through a bounds-checked
// cursor and giving the exact request length, and one parser per reply, reading only the bytes
// that actually arrived. Every length the handset reports is cut to the request and the reply.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tn6200::efs {

inline constexpr std::uint8_t kSubsystemCmd = 0x4B; // subsystem dispatch
inline constexpr std::uint8_t kFsSubsystem = 0x13;  // file system
inline constexpr std::uint8_t kLegacyFsCmd = 0x59;
inline constexpr std::uint8_t kLegacyFsCounters = 0x0E;
inline constexpr std::uint8_t kMakerQueryCmd = 0xFA;
inline constexpr std::uint8_t kVersionCmd = 0x00;

// A path field holds at most this many characters and its terminator (one path; two paths
// share twice the room).
inline constexpr std::size_t kPathField = 260;
inline constexpr std::size_t kMaxPathChars = kPathField - 1;

enum class EfsOp : std::uint16_t {
    Open = 2,
    Close = 3,
    Read = 4,
    Write = 5,
    Symlink = 6,
    ReadLink = 7,
    Unlink = 8,
    Mkdir = 9,
    Rmdir = 10,
    Opendir = 11,
    Readdir = 12,
    Closedir = 13,
    Rename = 14,
    Stat = 15,
    Lstat = 16,
    Fstat = 17,
    Chmod = 18,
    Access = 20,
};

// One operation of the service: the request bytes before its path or data, how many paths
// follow (each with its terminator), its time-out, where the reply carries its error and how
// long a reply must be to hold every field used.
struct EfsOpLayout {
    EfsOp op;
    const char* name;
    std::size_t fixedLength;
    int paths;
    int timeoutMs;
    std::size_t errorAt;
    std::size_t replyLength;
};

inline constexpr EfsOpLayout kEfsOps[] = {
    {EfsOp::Open, "open", 12, 1, 1000, 8, 12},
    {EfsOp::Close, "close", 8, 0, 1000, 4, 8},
    {EfsOp::Read, "read", 16, 0, 3000, 16, 20},
    {EfsOp::Write, "write", 12, 0, 3000, 16, 20},
    {EfsOp::Symlink, "symlink", 4, 2, 1000, 4, 8},
    {EfsOp::ReadLink, "readlink", 4, 1, 1000, 4, 8},
    {EfsOp::Unlink, "unlink", 4, 1, 1000, 4, 8},
    {EfsOp::Mkdir, "mkdir", 6, 1, 1000, 4, 8},
    {EfsOp::Rmdir, "rmdir", 4, 1, 1000, 4, 8},
    {EfsOp::Opendir, "opendir", 4, 1, 1000, 8, 12},
    {EfsOp::Readdir, "readdir", 12, 0, 1000, 12, 40},
    {EfsOp::Closedir, "closedir", 8, 0, 1000, 4, 8},
    {EfsOp::Rename, "rename", 4, 2, 1000, 4, 8},
    {EfsOp::Stat, "stat", 4, 1, 1000, 4, 32},
    {EfsOp::Lstat, "lstat", 4, 1, 1000, 4, 24},
    {EfsOp::Fstat, "fstat", 8, 0, 1000, 4, 32},
    {EfsOp::Chmod, "chmod", 6, 1, 1000, 4, 8},
    {EfsOp::Access, "access", 5, 1, 1000, 4, 8},
};

const EfsOpLayout& LayoutOf(EfsOp op);

inline constexpr int kFsCountersTimeoutMs = 1000;
inline constexpr int kMakerQueryTimeoutMs = 5000;
inline constexpr int kVersionTimeoutMs = 1000;

// What the attribute and directory-read operations report: eight 32-bit fields. The size is
// unsigned (a file of 0x80000000 bytes and more is not a negative size).
struct EfsEntryInfo {
    std::int32_t status = 0; // 0 when filled
    std::int32_t mode = 0;
    std::uint32_t size = 0;
    std::int32_t linkCount = 0;     // attributes only
    std::int32_t accessTime = 0;
    std::int32_t modifyTime = 0;
    std::int32_t createTime = 0;
    std::int32_t entryType = 0;     // directory read only: 0 file, 1 directory

    // The kind of entry in the mode's type bits.
    static constexpr std::int32_t kModeTypeMask = 0170000;
    static constexpr std::int32_t kModeDirectory = 0040000;
    bool IsDirectory() const { return (mode & kModeTypeMask) == kModeDirectory; }
};

// ---- requests: each gives the request length, or 0 when the request does not fit (a path
// longer than its field, or more data than the record holds) ----

using Request = std::span<std::uint8_t>;

int BuildOpen(Request req, std::string_view path, std::int32_t flags, std::int32_t mode);
int BuildClose(Request req, std::int32_t fd);
int BuildRead(Request req, std::int32_t fd, std::uint32_t count, std::uint32_t offset);
int BuildWrite(Request req, std::int32_t fd, std::uint32_t offset, std::span<const std::uint8_t> data);
int BuildSymlink(Request req, std::string_view oldPath, std::string_view newPath);
int BuildReadLink(Request req, std::string_view path);
int BuildUnlink(Request req, std::string_view path);
int BuildMkdir(Request req, std::uint16_t mode, std::string_view path);
int BuildRmdir(Request req, std::string_view path);
int BuildOpendir(Request req, std::string_view path);
int BuildReaddir(Request req, std::uint32_t dir, std::int32_t seq);
int BuildClosedir(Request req, std::uint32_t dir);
int BuildRename(Request req, std::string_view oldPath, std::string_view newPath);
int BuildStat(Request req, std::string_view path);
int BuildLstat(Request req, std::string_view path);
int BuildFstat(Request req, std::int32_t fd);
int BuildChmod(Request req, std::uint16_t mode, std::string_view path);
int BuildAccess(Request req, std::uint8_t perms, std::string_view path);

// 0x59 0x0E: the legacy file-system identification query (2 bytes).
int BuildFsCounters(Request req);
// 0xFA: the maker value query, selector at 1; bytes 3 and 4 are sent as zeros (5 bytes).
int BuildMakerQuery(Request req, std::uint16_t selector);
// 0x00: the version query (1 byte).
int BuildVersionQuery(Request req);

// ---- replies: `reply` is the bytes that arrived (without the check bytes). Each parser
// gives nothing when the reply is not this operation's (wrong header, too short) ----

using Reply = std::span<const std::uint8_t>;

// The error field of any operation's reply.
std::optional<std::int32_t> ParseError(Reply reply, EfsOp op);

struct OpenReply {
    std::int32_t error = 0;
    std::int32_t fd = -1;
};
std::optional<OpenReply> ParseOpen(Reply reply);

struct ReadReply {
    std::int32_t error = 0;
    // Bytes read, cut to the count asked for and to the data that arrived.
    std::span<const std::uint8_t> data;
};
std::optional<ReadReply> ParseRead(Reply reply, std::uint32_t asked);

struct WriteReply {
    std::int32_t error = 0;
    std::uint32_t written = 0; // cut to the bytes sent
};
std::optional<WriteReply> ParseWrite(Reply reply, std::uint32_t sent);

struct OpendirReply {
    std::int32_t error = 0;
    std::uint32_t dir = 0;
};
std::optional<OpendirReply> ParseOpendir(Reply reply);

struct ReaddirReply {
    std::int32_t error = 0;
    EfsEntryInfo info;
    std::string name;        // up to its terminator, cut to the reply
    bool terminated = false; // the terminator arrived
};
std::optional<ReaddirReply> ParseReaddir(Reply reply);

struct StatReply {
    std::int32_t error = 0;
    EfsEntryInfo info;
};
// Attributes by path (15) or by descriptor (17).
std::optional<StatReply> ParseStat(Reply reply, EfsOp op = EfsOp::Stat);
// Attributes of a link (16): no size or link count.
std::optional<StatReply> ParseLstat(Reply reply);

struct ReadLinkReply {
    std::int32_t error = 0;
    std::string target;
};
std::optional<ReadLinkReply> ParseReadLink(Reply reply);

struct FsCounters {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};
// Accepted when the status byte at 2 is 0.
std::optional<FsCounters> ParseFsCounters(Reply reply);
// Accepted when byte 0 is 0xFA and byte 3 is 0: the unsigned value at 4.
std::optional<std::uint32_t> ParseMakerValue(Reply reply);
// The software directory name at 39: at most 8 characters, upper case.
std::optional<std::string> ParseVersionDir(Reply reply);

} // namespace tn6200::efs
