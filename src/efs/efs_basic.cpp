/*
 * Turns the handset's EFS operations into calls on the diagnostic link, and builds file copies and
 * folder walks on top of them. Each primitive builds its request into the link's shared request
 * record, sends it through Exchange, and decodes the answer with the matching efs::Parse function.
 * It returns 0, the handset's error code, or -1 when there is no usable reply. File reads go into
 * a replacing PC file and file writes come from an efs::PcFile, both in chunks, with progress
 * reported on the shared CCommonProcess. Listing, clearing and deleting folders open a directory
 * handle, read entries by sequence number and close the handle on every exit.
 */
#include "efs/efs_basic.h"
#include "platform/text.h"

#include "efs/factory_media.h"
#include "efs/pc_files.h"
#include "phone/diag_link.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "ui/common_process.h"
#include "ui/progress_window.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tn6200 {

namespace {

// The text answers of the listing functions: NULL for a folder with no subfolders, NOT_EXIST_FILES
// for one with no files, NOT_EXIST_DIR for a missing folder, and ERROR for any other failure.
constexpr char kNull[] = "NULL";
constexpr char kError[] = "ERROR";
constexpr char kNoDir[] = "NOT_EXIST_DIR";
constexpr char kNoFiles[] = "NOT_EXIST_FILES";
// Compared with the entry type of each listed entry.
constexpr int kTypeFile = 0;
constexpr int kTypeFolder = 1;
// Handsets whose version begins so (any letter case) are read in 2048-byte chunks.
constexpr char kBigReadVersion[] = "T80KPV";

// No separator goes before the first item: {"a","b"} with ',' gives "a,b", and an empty list gives
// "".
std::string Join(const std::vector<std::string>& list, char separator)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.push_back(separator);
        out += list[i];
    }
    return out;
}

// The decimal number at the start of a text as C's atoi reads it, kept within int.
int AtoiClamped(const std::string& text)
{
    // strtoll stops at the first non-digit and gives 0 when there are no digits: "300x" reads as
    // 300 and "" as 0. Values beyond int are clamped, not wrapped.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

CEfsBasicFunction::CEfsBasicFunction(CDiagLink& link, CCommonProcess& progress) : link_(link), progress_(progress) {}

// All requests share the link's one request buffer, so each request must be sent before the next
// one is built.
efs::Request CEfsBasicFunction::RequestRecord() { return efs::Request(link_.m_Req.bytes); }

void CEfsBasicFunction::Sleep(int ms) { link_.Env().clock->SleepMs(ms); }

std::optional<efs::Reply> CEfsBasicFunction::Exchange(int length, int timeoutMs)
{
    // A build returns a length of 0 or less when it could not make the request; nothing is sent
    // then.
    if (length <= 0)
        return std::nullopt;
    const int r = link_.Transact(&link_.m_Req, &link_.m_Rsp, length, timeoutMs);
    // A transaction that went through but left the link flagged bad counts as no reply.
    if (r != CDiagLink::kAccepted || !link_.m_bLinkOk)
        return std::nullopt;
    // A negative response length is read as an empty reply.
    return efs::Reply(link_.m_Rsp.bytes, static_cast<std::size_t>(std::max(0, link_.LastResponseLength())));
}

int CEfsBasicFunction::ErrorOnly(int length, efs::EfsOp op)
{
    const auto reply = Exchange(length, efs::LayoutOf(op).timeoutMs);
    if (!reply)
        return -1;
    const auto e = efs::ParseError(*reply, op);
    // Also -1 when the reply is not a well-formed answer to this operation.
    return e ? *e : -1;
}

template <typename Parse, typename Take>
int CEfsBasicFunction::Ask(int length, efs::EfsOp op, Parse parse, Take take)
{
    const auto reply = Exchange(length, efs::LayoutOf(op).timeoutMs);
    // parse gives an optional result carrying the handset's error. take copies the outputs only on
    // error 0, so the caller's variables keep their old values on any failure.
    const auto r = reply ? parse(*reply) : std::nullopt;
    if (!r)
        return -1;
    if (r->error == 0)
        take(*r);
    return r->error;
}

namespace {
// Attributes as the operations hand them out: the handset's own status field cleared.
auto TakeInfo(efs::EfsEntryInfo& info)
{
    return [&info](const auto& r) {
        info = r.info;
        info.status = 0;
    };
}
} // namespace

// ---- primitives ----

int CEfsBasicFunction::EfsOpen(const std::string& path, int flags, int mode, int& fd)
{
    return Ask(efs::BuildOpen(RequestRecord(), path, flags, mode), efs::EfsOp::Open,
               [](const efs::Reply& rep) { return efs::ParseOpen(rep); }, [&fd](const auto& r) { fd = r.fd; });
}

int CEfsBasicFunction::EfsClose(int fd) { return ErrorOnly(efs::BuildClose(RequestRecord(), fd), efs::EfsOp::Close); }

int CEfsBasicFunction::EfsRead(int fd, std::uint32_t offset, int chunk, int& count, std::span<const std::uint8_t>& data)
{
    // A negative chunk asks for nothing instead of wrapping to a huge unsigned size.
    const auto asked = static_cast<std::uint32_t>(std::max(0, chunk));
    const auto reply = Exchange(efs::BuildRead(RequestRecord(), fd, asked, offset), efs::LayoutOf(efs::EfsOp::Read).timeoutMs);
    const auto r = reply ? efs::ParseRead(*reply, asked) : std::nullopt;
    if (!r)
        return -1;
    if (r->error == 0) {
        count = static_cast<int>(r->data.size());
        data = r->data;
    }
    return r->error;
}

int CEfsBasicFunction::EfsWriteBlock(int fd, std::uint32_t start, std::uint32_t count, const std::uint8_t* source,
                                     int piece, std::uint32_t& total)
{
    // A piece below 1 is taken as 1 so that the loop always moves on.
    const auto pieceSize = static_cast<std::uint32_t>(std::max(1, piece));
    std::uint32_t done = 0;
    while (done < count) {
        // With count 5000 and piece 2048, the pieces are 2048, 2048 and 904 bytes at start,
        // start+2048 and start+4096. When the handset takes fewer bytes than were sent, the next
        // piece starts right after what it took.
        const std::uint32_t n = std::min(count - done, pieceSize);
        const auto reply = Exchange(efs::BuildWrite(RequestRecord(), fd, start + done, {source + done, n}),
                                    efs::LayoutOf(efs::EfsOp::Write).timeoutMs);
        const auto r = reply ? efs::ParseWrite(*reply, n) : std::nullopt;
        if (!r)
            return -1;
        if (r->error != 0)
            return r->error;
        // A handset that takes nothing and reports no error would be asked for ever.
        if (r->written == 0)
            return -1;
        done += r->written;
    }
    // total is set only when the whole block went; on an error it is left untouched.
    total = done;
    return 0;
}

int CEfsBasicFunction::EfsSymlink(const std::string& oldPath, const std::string& newPath)
{
    return ErrorOnly(efs::BuildSymlink(RequestRecord(), oldPath, newPath), efs::EfsOp::Symlink);
}

int CEfsBasicFunction::EfsReadLink(const std::string& path, std::string& target)
{
    return Ask(efs::BuildReadLink(RequestRecord(), path), efs::EfsOp::ReadLink,
               [](const efs::Reply& rep) { return efs::ParseReadLink(rep); },
               [&target](const auto& r) { target = r.target; });
}

int CEfsBasicFunction::EfsUnlink(const std::string& path)
{
    return ErrorOnly(efs::BuildUnlink(RequestRecord(), path), efs::EfsOp::Unlink);
}

int CEfsBasicFunction::EfsMkdir(const std::string& path, int mode)
{
    return ErrorOnly(efs::BuildMkdir(RequestRecord(), static_cast<std::uint16_t>(mode), path), efs::EfsOp::Mkdir);
}

int CEfsBasicFunction::EfsRmdir(const std::string& path)
{
    return ErrorOnly(efs::BuildRmdir(RequestRecord(), path), efs::EfsOp::Rmdir);
}

int CEfsBasicFunction::EfsOpendir(const std::string& path, std::uint32_t& dir)
{
    return Ask(efs::BuildOpendir(RequestRecord(), path), efs::EfsOp::Opendir,
               [](const efs::Reply& rep) { return efs::ParseOpendir(rep); }, [&dir](const auto& r) { dir = r.dir; });
}

int CEfsBasicFunction::EfsReaddir(std::uint32_t dir, int seq, efs::EfsEntryInfo& info, std::string& name)
{
    const auto reply = Exchange(efs::BuildReaddir(RequestRecord(), dir, seq), efs::LayoutOf(efs::EfsOp::Readdir).timeoutMs);
    const auto r = reply ? efs::ParseReaddir(*reply) : std::nullopt;
    if (!r)
        return -1;
    // An empty name ends the listing, and it is tested before the error code.
    if (r->name.empty())
        return kEndOfListing;
    if (r->error != 0)
        return r->error;
    info = r->info;
    // The status is cleared here just as TakeInfo clears it for the stat calls.
    info.status = 0;
    name = r->name;
    return 0;
}

int CEfsBasicFunction::EfsClosedir(std::uint32_t dir)
{
    return ErrorOnly(efs::BuildClosedir(RequestRecord(), dir), efs::EfsOp::Closedir);
}

int CEfsBasicFunction::EfsRename(const std::string& oldPath, const std::string& newPath)
{
    return ErrorOnly(efs::BuildRename(RequestRecord(), oldPath, newPath), efs::EfsOp::Rename);
}

int CEfsBasicFunction::EfsStat(const std::string& path, efs::EfsEntryInfo& info)
{
    return Ask(efs::BuildStat(RequestRecord(), path), efs::EfsOp::Stat, [](const efs::Reply& rep) { return efs::ParseStat(rep); }, TakeInfo(info));
}

int CEfsBasicFunction::EfsLstat(const std::string& path, efs::EfsEntryInfo& info)
{
    return Ask(efs::BuildLstat(RequestRecord(), path), efs::EfsOp::Lstat, [](const efs::Reply& rep) { return efs::ParseLstat(rep); }, TakeInfo(info));
}

int CEfsBasicFunction::EfsFstat(int fd, efs::EfsEntryInfo& info)
{
    return Ask(efs::BuildFstat(RequestRecord(), fd), efs::EfsOp::Fstat, [](const efs::Reply& rep) { return efs::ParseStat(rep, efs::EfsOp::Fstat); }, TakeInfo(info));
}

int CEfsBasicFunction::EfsChmod(const std::string& path, int mode)
{
    return ErrorOnly(efs::BuildChmod(RequestRecord(), static_cast<std::uint16_t>(mode), path), efs::EfsOp::Chmod);
}

int CEfsBasicFunction::EfsAccess(const std::string& path, int perms)
{
    return ErrorOnly(efs::BuildAccess(RequestRecord(), static_cast<std::uint8_t>(perms), path), efs::EfsOp::Access);
}

// ---- file copies ----

void CEfsBasicFunction::ShowSizes(const std::string& detail, std::int64_t done, std::int64_t total)
{
    progress_.SetText(kFieldDetail, detail);
    progress_.SetText(kFieldDone, std::to_string(done / 1024) + "k/");
    progress_.SetText(kFieldTotal, std::to_string(total / 1024) + "k");
}

// Stats the file first because the loop copies exactly that many bytes; a file that grows while it
// is open is cut at that size.
int CEfsBasicFunction::EfsReadFile(const std::string& phonePath, const std::string& pcPath)
{
    efs::EfsEntryInfo info;
    if (const int e = EfsStat(phonePath, info))
        return e;
    // The attributes bound the copy.
    const std::uint32_t size = info.size;
    int fd = -1;
    if (const int e = EfsOpen(phonePath, kOpenRead, 0, fd))
        return e;
    // Until the commit the PC file is a new file beside the target: a copy that fails on the
    // way is removed and leaves no half file behind (nor a file that was never read).
    platform::ReplacingFile pc(pcPath);
    if (!pc.Open()) {
        // Each exit after a successful open closes the handset file first.
        EfsClose(fd);
        return kPcOpenFailed;
    }
    // The chunk size follows the handset's software version, which cannot change while a file
    // is open: it is asked once per file (and not at all for an empty one).
    const int chunk =
        size > 0 && platform::StartsWithNoCase(ReadVersionDir(), kBigReadVersion) ? kBigChunk : kChunk;
    std::uint32_t offset = 0;
    while (offset < size) {
        int count = 0;
        std::span<const std::uint8_t> data;
        if (const int e = EfsRead(fd, offset, chunk, count, data)) {
            EfsClose(fd);
            return e;
        }
        // A read that brings nothing before the size the attributes gave is not a good reply: the
        // copy would be cut short (and a handset that keeps answering so be asked for ever).
        if (count == 0) {
            EfsClose(fd);
            return -1;
        }
        // Never keeps more than the stat size: with size 5000, offset 4096 and a 2048-byte chunk
        // returned, only 904 bytes are written.
        const auto keep = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), size - offset));
        if (!pc.Write(data.data(), keep)) {
            EfsClose(fd);
            return kPcIoFailed;
        }
        offset += keep;
        // Sizes are shown only for files above kShowSizesAbove, while the elapsed time is updated
        // for every chunk.
        if (size > kShowSizesAbove)
            ShowSizes(phonePath, offset, size);
        progress_.UpdateElapsed();
    }
    // Blanks the size fields so that the next file does not show this one's figures.
    progress_.SetText(kFieldDone, " ");
    progress_.SetText(kFieldTotal, " ");
    EfsClose(fd);
    // The commit comes after the handset file is closed; until then the earlier PC file stays as
    // it was.
    return pc.Commit() ? 0 : kPcIoFailed;
}

int CEfsBasicFunction::WriteFile(efs::PcFile& pc, const std::string& shownName, const std::string& phonePath, int piece,
                                 bool showSizes)
{
    // A negative size fails before the handset file is opened and emptied.
    const std::int64_t size = pc.Size();
    if (size < 0)
        return kPcIoFailed;
    int fd = -1;
    // The phone file is emptied as it opens, so that a shorter copy leaves nothing of the
    // earlier content behind.
    if (const int e = EfsOpen(phonePath, kOpenWriteCreate | kOpenTruncate, kNewFileMode, fd))
        return e;
    // One buffer of piece bytes is read from the PC and handed to EfsWriteBlock with the same
    // piece size, so it goes in one exchange unless the handset takes less.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(piece));
    std::int64_t offset = 0;
    while (offset < size) {
        const long long n = pc.Read(buf.data(), buf.size());
        if (n < 0) {
            EfsClose(fd);
            return kPcIoFailed;
        }
        // A PC file that ends before its measured size stops the loop; what was written stands and
        // the result is 0.
        if (n == 0)
            break;
        std::uint32_t written = 0;
        // The handset offset is the count of bytes written so far, so the pieces land back to
        // back.
        if (const int e = EfsWriteBlock(fd, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(n), buf.data(),
                                        piece, written)) {
            EfsClose(fd);
            return e;
        }
        offset += written;
        progress_.UpdateElapsed();
        if (showSizes && size > kShowSizesAbove)
            ShowSizes(shownName, offset, size);
    }
    if (showSizes) {
        progress_.SetText(kFieldDone, " ");
        progress_.SetText(kFieldTotal, " ");
    }
    EfsClose(fd);
    return 0;
}

namespace {
// Maps how the PC file opened to a result: a regular file goes on, a refused one gives
// kPcNotRegular, and a missing or failed one gives kPcOpenFailed.
int OpenResult(efs::PcFileState state)
{
    switch (state) {
    case efs::PcFileState::Regular:
        return 0;
    case efs::PcFileState::Refused:
        return CEfsBasicFunction::kPcNotRegular;
    case efs::PcFileState::Missing:
    case efs::PcFileState::Failed:
        break;
    }
    return CEfsBasicFunction::kPcOpenFailed;
}
} // namespace

int CEfsBasicFunction::EfsWriteFile(const std::string& pcPath, const std::string& phonePath)
{
    efs::PcFile pc;
    if (const int e = OpenResult(efs::OpenPcFile(pcPath, pc)))
        return e;
    // Progress shows the file name in upper case, and the data goes in kChunk pieces.
    return WriteFile(pc, platform::ToUpper(platform::FileNameOf(pcPath)), phonePath, kChunk, true);
}

int CEfsBasicFunction::EfsWriteFileFast(const std::string& pcPath, const std::string& phonePath)
{
    efs::PcFile pc;
    if (const int e = OpenResult(efs::OpenPcFile(pcPath, pc)))
        return e;
    // Uses bigger pieces and no size display, so the shown name is left empty.
    return WriteFile(pc, {}, phonePath, kBigChunk, false);
}

int CEfsBasicFunction::EfsWriteCopyFile(const std::string& root, const std::string& relative,
                                        const std::string& phonePath, bool fast)
{
    efs::PcFile pc;
    // The file is opened from the copy's root and its relative path, not from a joined full path.
    if (const int e = OpenResult(efs::OpenPcFileBelow(root, relative, pc)))
        return e;
    if (fast)
        return WriteFile(pc, {}, phonePath, kBigChunk, false);
    return WriteFile(pc, platform::ToUpper(platform::FileNameOf(relative)), phonePath, kChunk, true);
}

// ---- folders ----

int CEfsBasicFunction::EfsMakePath(const std::string& phonePath)
{
    // An empty path makes nothing and succeeds.
    if (phonePath.empty())
        return 0;
    // Each prefix ending before a "/" after the first character, then the whole path.
    std::vector<std::string> prefixes;
    // Starts at 1 so that a leading "/" makes no empty prefix: "/a/b/c" gives "/a", "/a/b" and
    // "/a/b/c".
    for (std::size_t i = 1; i < phonePath.size(); ++i)
        if (phonePath[i] == '/')
            prefixes.push_back(phonePath.substr(0, i));
    prefixes.push_back(phonePath);
    for (const auto& p : prefixes) {
        efs::EfsEntryInfo info;
        const int s = EfsStat(p, info);
        // Only a missing entry is made. Any other stat error fails the path, and an entry that
        // already exists passes whatever its type.
        if (s == kErrNoEntry) {
            const int made = EfsMkdir(p, kNewFolderMode);
            if (made == 0)
                continue;
            // "Exists" is what a retry gets when the folder was made and the first answer was
            // lost (or another writer made it meanwhile): a folder in its place is a folder made.
            efs::EfsEntryInfo again;
            if (made == kErrExists && EfsStat(p, again) == 0 && again.IsDirectory())
                continue;
            // A folder that could not be made fails the path: what goes into it would fail too.
            return made;
        } else if (s != 0) {
            return s;
        }
    }
    return 0;
}

int CEfsBasicFunction::EfsListEntries(const std::string& dir, int type, std::vector<std::string>& list)
{
    list.clear();
    std::uint32_t handle = 0;
    if (const int e = EfsOpendir(dir, handle))
        return e;
    // Sequence numbers start at 1. More than kMaxListing entries without an end fails with -1
    // after the handle is closed.
    for (int seq = 1; seq <= kMaxListing; ++seq) {
        efs::EfsEntryInfo info;
        std::string name;
        const int r = EfsReaddir(handle, seq, info, name);
        if (r == kEndOfListing) {
            EfsClosedir(handle);
            return 0;
        }
        if (r != 0) {
            // The handle is given back even so: the handset has only a few of them.
            EfsClosedir(handle);
            return r;
        }
        // Entries of the other type, or of any other type value, are left out.
        if (info.entryType == type)
            list.push_back(std::move(name));
    }
    EfsClosedir(handle);
    return -1;
}

std::string CEfsBasicFunction::EfsGetSubFolderList(const std::string& dir, char separator)
{
    std::vector<std::string> list;
    const int r = EfsListEntries(dir, kTypeFolder, list);
    // A missing folder, whether reported as no entry or as not a directory, gives NOT_EXIST_DIR.
    if (r == kErrNoEntry || r == kErrNoDir)
        return kNoDir;
    if (r != 0)
        return kError;
    return list.empty() ? std::string(kNull) : Join(list, separator);
}

std::string CEfsBasicFunction::EfsGetFileList(const std::string& dir, char separator)
{
    std::vector<std::string> list;
    const int r = EfsListEntries(dir, kTypeFile, list);
    if (r == kErrNoEntry || r == kErrNoDir)
        return kNoDir;
    if (r != 0)
        return kError;
    return list.empty() ? std::string(kNoFiles) : Join(list, separator);
}

bool CEfsBasicFunction::IsFactoryMedia(const std::string& name)
{
    // Compares only the first kFactoryPrefix characters with each factory picture and ringer name,
    // so a name shorter than that never matches.
    if (name.size() < efs::kFactoryPrefix)
        return false;
    const auto same = [&name](std::string_view f) { return name.compare(0, efs::kFactoryPrefix, f, 0, efs::kFactoryPrefix) == 0; };
    return std::any_of(efs::kFactoryPictures.begin(), efs::kFactoryPictures.end(), same) ||
           std::any_of(efs::kFactoryRingers.begin(), efs::kFactoryRingers.end(), same);
}

// Returns 1 when the folder is missing or every file went or was kept. Returns 0 when the folder
// cannot be listed or an unlink fails; the files after that one are then left in place.
int CEfsBasicFunction::EfsClearFolder(const std::string& folder, std::string_view keepPath)
{
    std::vector<std::string> files;
    const int r = EfsListEntries(folder, kTypeFile, files);
    if (r == kErrNoEntry || r == kErrNoDir)
        return 1;
    if (r != 0)
        return 0;
    // A folder name starting with "brew" keeps its factory pictures and ringers.
    const bool brew = folder.compare(0, 4, "brew") == 0;
    for (const auto& name : files) {
        if (brew && IsFactoryMedia(name))
            continue;
        // The wait comes before each delete, factory media excepted, and before the keep test.
        Sleep(kClearWaitMs);
        const std::string path = folder + "/" + name;
        if (!keepPath.empty() && path == keepPath)
            continue;
        const int e = EfsUnlink(path);
        // kErrHarmless, and any failure on a path containing aeecontrols.bar, are tolerated and
        // the clearing goes on.
        if (e == 0 || e == kErrHarmless || path.find("aeecontrols.bar") != std::string::npos)
            continue;
        return 0;
    }
    return 1;
}

int CEfsBasicFunction::EfsRemoveDatFiles(const std::string& folder)
{
    std::vector<std::string> files;
    const int r = EfsListEntries(folder, kTypeFile, files);
    if (r == kErrNoEntry || r == kErrNoDir)
        return 1;
    if (r != 0)
        return 0;
    for (const auto& name : files) {
        const std::string path = folder + "/" + name;
        // Looks for ".dat" anywhere in the joined path, folder part included. Unlink failures are
        // ignored and the result is still 1.
        if (path.find(".dat") != std::string::npos)
            EfsUnlink(path);
    }
    return 1;
}

// Children come first: each subfolder is emptied and removed before this folder's own files and
// the folder itself. Every result below is ignored, so the answer is always 1.
int CEfsBasicFunction::EfsDeleteAll(const std::string& folder, std::string_view keepPath)
{
    // The subfolders as a list of names (a name holding the list's separator stays whole);
    // names that would lead back up the tree ("." and "..") are not followed.
    std::vector<std::string> subs;
    // When the subfolders cannot be listed, the files are still cleared.
    if (EfsListEntries(folder, kTypeFolder, subs) == 0)
        for (const auto& name : subs)
            if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos)
                EfsDeleteAll(folder + "/" + name, keepPath);
    EfsClearFolder(folder, keepPath);
    EfsRmdir(folder); // refused while it holds the kept file
    return 1;
}

// ---- queries ----

int CEfsBasicFunction::PhoneValueAtLeast(int selector, const std::string& text)
{
    // Returns 1 when the handset's value for the selector is at least the decimal number in text:
    // value 512 with text "300" gives 1. No reply, or a reply with no value, gives 0.
    const auto reply = Exchange(efs::BuildMakerQuery(RequestRecord(), static_cast<std::uint16_t>(selector)),
                                efs::kMakerQueryTimeoutMs);
    const auto value = reply ? efs::ParseMakerValue(*reply) : std::nullopt;
    if (!value)
        return 0;
    return *value >= static_cast<std::uint32_t>(AtoiClamped(text)) ? 1 : 0;
}

int CEfsBasicFunction::QueryFsCounters(std::uint16_t& first, std::uint16_t& second)
{
    const auto reply = Exchange(efs::BuildFsCounters(RequestRecord()), efs::kFsCountersTimeoutMs);
    const auto c = reply ? efs::ParseFsCounters(*reply) : std::nullopt;
    // 0 leaves both outputs as they were; 1 means both were set.
    if (!c)
        return 0;
    first = c->first;
    second = c->second;
    return 1;
}

std::string CEfsBasicFunction::ReadVersionDir()
{
    const auto reply = Exchange(efs::BuildVersionQuery(RequestRecord()), efs::kVersionTimeoutMs);
    const auto v = reply ? efs::ParseVersionDir(*reply) : std::nullopt;
    // An empty string when the handset does not answer, so EfsReadFile then falls back to kChunk.
    return v ? *v : std::string();
}

} // namespace tn6200
