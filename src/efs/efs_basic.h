#pragma once
// The PC-side client of the handset's file-system service: one request and one reply per
// file-system operation, sent through the link's exchange on its shared records, and the
// composite operations every higher flow uses (copy a file either way, make a folder path,
// list a folder, clear a folder, remove a tree), plus the maker value query and the legacy
// file-system identification query.
//
// Result convention of the primitives: -1 when no valid reply came (the exchange failed, the
// link is not good, or the reply is not this operation's); else the handset's error field (0 =
// success). Out-values are written only on success.
#include "efs/efs_packets.h"
#include "efs/pc_files.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class CDiagLink;
class CCommonProcess;

class CEfsBasicFunction {
public:
    // Handset errors the flows look at.
    static constexpr int kErrNoEntry = 2;
    static constexpr int kErrNoDir = 4;
    static constexpr int kErrExists = 17;
    static constexpr int kErrHarmless = 6; // accepted when removing a file
    static constexpr int kErrHarmlessRead = 8;
    // EfsReaddir: the listing has no more entries.
    static constexpr int kEndOfListing = -2;
    // PC side failures of the file copies.
    static constexpr int kPcOpenFailed = -2;
    static constexpr int kPcIoFailed = -3;
    // The PC path is a link where none is followed, a folder, a FIFO, a device or a socket: it
    // is never opened.
    static constexpr int kPcNotRegular = -4;
    // Open flags and modes.
    static constexpr int kOpenRead = 0x00;
    static constexpr int kOpenWriteCreate = 0x41;
    static constexpr int kOpenTruncate = 0x200;
    static constexpr int kNewFileMode = 1;
    static constexpr int kNewFolderMode = 0x1FF;
    // Chunk sizes, and the size above which a copy shows kilobytes.
    static constexpr int kChunk = 512;
    static constexpr int kBigChunk = 2048;
    static constexpr std::int64_t kShowSizesAbove = 102400;
    // Wait before each removal while clearing a folder.
    static constexpr int kClearWaitMs = 500;
    // Entries one listing may have; a handset that never ends its listing is not followed
    // further.
    static constexpr int kMaxListing = 65536;

    CEfsBasicFunction(CDiagLink& link, CCommonProcess& progress);
    CEfsBasicFunction(const CEfsBasicFunction&) = delete;
    CEfsBasicFunction& operator=(const CEfsBasicFunction&) = delete;

    // ---- one request each ----
    int EfsOpen(const std::string& path, int flags, int mode, int& fd);
    int EfsClose(int fd);
    // `data` views the reply in the link's response record: use it before the next exchange.
    int EfsRead(int fd, std::uint32_t offset, int chunk, int& count, std::span<const std::uint8_t>& data);
    int EfsWriteBlock(int fd, std::uint32_t start, std::uint32_t count, const std::uint8_t* source, int piece,
                      std::uint32_t& total);
    int EfsSymlink(const std::string& oldPath, const std::string& newPath);
    int EfsReadLink(const std::string& path, std::string& target);
    int EfsUnlink(const std::string& path);
    int EfsMkdir(const std::string& path, int mode);
    int EfsRmdir(const std::string& path);
    int EfsOpendir(const std::string& path, std::uint32_t& dir);
    // -1; -2 when the entry name is empty (the end); the handset's error; or 0 with the entry.
    int EfsReaddir(std::uint32_t dir, int seq, efs::EfsEntryInfo& info, std::string& name);
    int EfsClosedir(std::uint32_t dir);
    int EfsRename(const std::string& oldPath, const std::string& newPath);
    int EfsStat(const std::string& path, efs::EfsEntryInfo& info);
    int EfsLstat(const std::string& path, efs::EfsEntryInfo& info);
    int EfsFstat(int fd, efs::EfsEntryInfo& info);
    int EfsChmod(const std::string& path, int mode);
    int EfsAccess(const std::string& path, int perms);

    // ---- composites ----
    // 0, a handset error, kPcOpenFailed (PC file not created), kPcIoFailed (PC write failed).
    // The PC file is written beside its target and takes its place only when the whole file
    // came: a failed copy leaves no PC file (and an earlier one as it was).
    int EfsReadFile(const std::string& phonePath, const std::string& pcPath);
    // 0, a handset error, kPcOpenFailed (PC file not opened), kPcIoFailed (PC read failed),
    // kPcNotRegular (not a regular file, never opened).
    int EfsWriteFile(const std::string& pcPath, const std::string& phonePath);
    // The same copy in 2048-byte pieces, without the kilobyte texts.
    int EfsWriteFileFast(const std::string& pcPath, const std::string& phonePath);
    // The copy of a file of a PC copy: `relative` below `root`, reached without following any
    // link below the root (a link on the way gives kPcNotRegular); in 2048-byte pieces without
    // the kilobyte texts when `fast` is set.
    int EfsWriteCopyFile(const std::string& root, const std::string& relative, const std::string& phonePath,
                         bool fast);
    // 0, or the first attributes error other than "no such entry", or the error of a folder
    // that could not be made.
    int EfsMakePath(const std::string& phonePath);
    // Names of the entries of one type (0 files, 1 folders) in the handset's order; 0 or the
    // open or read error.
    int EfsListEntries(const std::string& dir, int type, std::vector<std::string>& list);
    // Names joined by the separator, or "NULL", "ERROR", "NOT_EXIST_DIR".
    std::string EfsGetSubFolderList(const std::string& dir, char separator);
    // Names joined by the separator, or "NOT_EXIST_FILES", "ERROR", "NOT_EXIST_DIR".
    std::string EfsGetFileList(const std::string& dir, char separator);
    // 1 done, 0 failed. keepPath: a file of the folder that stays (its full handset path).
    int EfsClearFolder(const std::string& folder, std::string_view keepPath = {});
    int EfsRemoveDatFiles(const std::string& folder);
    // Always 1. keepPath: a file below the folder that stays (the folders holding it stay too).
    int EfsDeleteAll(const std::string& folder, std::string_view keepPath = {});

    // ---- maker and legacy queries ----
    // 1 when the handset's value for the selector is at least the decimal number in the text.
    int PhoneValueAtLeast(int selector, const std::string& text);
    // 1 with the two values of the legacy file-system query; 0 without a good reply.
    int QueryFsCounters(std::uint16_t& first, std::uint16_t& second);
    // The handset's software directory name (at most 8 characters, upper case); empty when it
    // does not answer. A file copy asks it once, before its first chunk.
    std::string ReadVersionDir();

    // A file of `name` in a folder whose path begins with "brew" is factory media.
    static bool IsFactoryMedia(const std::string& name);

private:
    // Sends the request built in the link's request record; the bytes that arrived, or nothing
    // when no valid reply came (or nothing could be built: length 0).
    std::optional<efs::Reply> Exchange(int length, int timeoutMs);
    // Operations answered by their error field alone.
    int ErrorOnly(int length, efs::EfsOp op);
    // The exchange of one operation whose reply carries values: -1 without a valid reply, else
    // the handset's error, with take(reply) run only on success.
    template <typename Parse, typename Take>
    int Ask(int length, efs::EfsOp op, Parse parse, Take take);
    efs::Request RequestRecord();
    int WriteFile(efs::PcFile& pc, const std::string& shownName, const std::string& phonePath, int piece, bool showSizes);
    void ShowSizes(const std::string& detail, std::int64_t done, std::int64_t total);
    void Sleep(int ms);

    CDiagLink& link_;
    CCommonProcess& progress_;
};

} // namespace tn6200
