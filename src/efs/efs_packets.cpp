/*
 * Builds the requests and parses the replies of the handset file-system service and of the legacy,
 * maker and version queries. Each builder writes little-endian fields through a Cursor into the
 * caller's record. File-system requests start with the 4-byte Header. Requests that carry paths
 * first zero the path room that their kEfsOps row allows. Each parser first checks IsReplyOf,
 * which needs the echoed header and at least the row's replyLength bytes. Only after that does it
 * read fixed offsets, and every offset read lies inside that length.
 */
#include "efs/efs_packets.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace tn6200::efs {

namespace {

// Writes fields into the request record; any field that would pass its end spoils the request.
class Cursor {
public:
    // req_ views the caller's buffer, so writes land in the caller's record. pos_ keeps advancing
    // after an overflow, so Length sees the full size the request would have needed.
    explicit Cursor(Request req) : req_(req) {}

    Cursor& U8(std::uint8_t v)
    {
        // After the first failure, Room keeps returning false, so no later field is written.
        if (Room(1))
            req_[pos_] = v;
        pos_ += 1;
        return *this;
    }
    // Fields are little-endian. For example, U16(0x1234) writes 0x34 and then 0x12.
    Cursor& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    Cursor& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    Cursor& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    // A path and its terminator; a path that has a NUL of its own or no room in its field
    // spoils the request.
    Cursor& Path(std::string_view p, std::size_t& fieldLeft)
    {
        // fieldLeft is shared by all the paths of one request. Two paths must therefore fit
        // together in 520 bytes, terminators included.
        if (p.size() + 1 > fieldLeft || p.find('\0') != std::string_view::npos)
            ok_ = false;
        else
            fieldLeft -= p.size() + 1;
        // The path is copied only when it passed its own check and the record still has room for
        // it.
        if (ok_ && Room(p.size() + 1)) {
            std::memcpy(req_.data() + pos_, p.data(), p.size());
            req_[pos_ + p.size()] = 0;
        }
        pos_ += p.size() + 1;
        return *this;
    }
    Cursor& Bytes(std::span<const std::uint8_t> d)
    {
        // The copy is skipped for empty data, so memcpy never gets an empty span's pointer.
        if (Room(d.size()) && !d.empty())
            std::memcpy(req_.data() + pos_, d.data(), d.size());
        pos_ += d.size();
        return *this;
    }
    // The request length, or 0 when the request did not fit.
    int Length() const { return ok_ && pos_ <= req_.size() ? static_cast<int>(pos_) : 0; }

private:
    bool Room(std::size_t n)
    {
        // Comparing n with the room left, instead of computing pos_ + n, cannot overflow.
        if (pos_ > req_.size() || n > req_.size() - pos_)
            ok_ = false;
        return ok_;
    }

    Request req_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Every file-system request starts with 0x4B, 0x13 and the operation in two bytes. For example,
// Open starts 4B 13 02 00.
Cursor Header(Request req, EfsOp op)
{
    Cursor c(req);
    c.U8(kSubsystemCmd).U8(kFsSubsystem).U16(static_cast<std::uint16_t>(op));
    return c;
}

// The room the request record gives to the paths of an operation, cleared before they are
// written (so nothing of an earlier request is left behind them).
std::size_t ClearPathField(Request req, const EfsOpLayout& layout)
{
    // Each path gets 260 bytes. For example, Rename has two paths, so it gets 520.
    const std::size_t room = kPathField * static_cast<std::size_t>(layout.paths);
    // The zeroed range is cut to the record. If fixedLength is not below the record's size,
    // nothing is zeroed.
    if (layout.fixedLength < req.size())
        std::fill(req.begin() + static_cast<std::ptrdiff_t>(layout.fixedLength),
                  req.begin() + static_cast<std::ptrdiff_t>(std::min(req.size(), layout.fixedLength + room)), 0);
    return room;
}

// Operations that send one path after their fixed fields.
int OnePath(Request req, EfsOp op, std::string_view path)
{
    // Gives 0 when the path, with its terminator, overflows the room or the record.
    std::size_t room = ClearPathField(req, LayoutOf(op));
    return Header(req, op).Path(path, room).Length();
}

int TwoPaths(Request req, EfsOp op, std::string_view a, std::string_view b)
{
    std::size_t room = ClearPathField(req, LayoutOf(op));
    // Each path is also limited to 259 characters on its own, not just by the shared room.
    if (a.size() > kMaxPathChars || b.size() > kMaxPathChars)
        return 0;
    return Header(req, op).Path(a, room).Path(b, room).Length();
}

// Reads fields of the bytes that arrived; a field past their end is missing.
std::optional<std::uint32_t> U32At(Reply r, std::size_t off)
{
    // Checks the remaining length instead of computing off + 4, so a large offset cannot overflow.
    if (off > r.size() || r.size() - off < 4)
        return std::nullopt;
    return static_cast<std::uint32_t>(r[off]) | (static_cast<std::uint32_t>(r[off + 1]) << 8) |
           (static_cast<std::uint32_t>(r[off + 2]) << 16) | (static_cast<std::uint32_t>(r[off + 3]) << 24);
}

// Dereferences without checking. Callers use it only at offsets that IsReplyOf has already proven
// lie inside the reply.
std::int32_t I32At(Reply r, std::size_t off) { return static_cast<std::int32_t>(*U32At(r, off)); }

// The reply echoes the header of the operation and holds every field used.
bool IsReplyOf(Reply r, EfsOp op)
{
    const EfsOpLayout& layout = LayoutOf(op);
    // For example, a Readdir reply starts 4B 13 0C 00, and 0x0C | 0x00 << 8 = 12.
    return r.size() >= layout.replyLength && r.size() >= 4 && r[0] == kSubsystemCmd && r[1] == kFsSubsystem &&
           (r[2] | (r[3] << 8)) == static_cast<int>(op);
}

// The text from off to its terminator, cut to the reply.
std::string TextAt(Reply r, std::size_t off, bool* terminated = nullptr)
{
    std::string s;
    bool term = false;
    // Stops at the first zero byte or at the end of r. The optional flag tells which of the two
    // happened.
    for (std::size_t i = off; i < r.size(); ++i) {
        if (r[i] == 0) {
            term = true;
            break;
        }
        s.push_back(static_cast<char>(r[i]));
    }
    if (terminated != nullptr)
        *terminated = term;
    return s;
}

} // namespace

const EfsOpLayout& LayoutOf(EfsOp op)
{
    for (const auto& s : kEfsOps)
        if (s.op == op)
            return s;
    // Each enum member has a row in kEfsOps, so this line is reached only for a value outside the
    // enum.
    return kEfsOps[0]; // every EfsOp has its row
}

int BuildOpen(Request req, std::string_view path, std::int32_t flags, std::int32_t mode)
{
    std::size_t room = ClearPathField(req, LayoutOf(EfsOp::Open));
    // The header, flags and mode take 4 + 4 + 4 = 12 bytes, which matches Open's fixedLength, so
    // the path starts exactly where ClearPathField began zeroing.
    return Header(req, EfsOp::Open).I32(flags).I32(mode).Path(path, room).Length();
}

int BuildClose(Request req, std::int32_t fd) { return Header(req, EfsOp::Close).I32(fd).Length(); }

int BuildRead(Request req, std::int32_t fd, std::uint32_t count, std::uint32_t offset)
{
    return Header(req, EfsOp::Read).I32(fd).U32(count).U32(offset).Length();
}

// The data follows 12 bytes of fixed fields, so the build gives 0 when 12 plus the data size
// exceeds the record.
int BuildWrite(Request req, std::int32_t fd, std::uint32_t offset, std::span<const std::uint8_t> data)
{
    return Header(req, EfsOp::Write).I32(fd).U32(offset).Bytes(data).Length();
}

int BuildSymlink(Request req, std::string_view oldPath, std::string_view newPath)
{
    return TwoPaths(req, EfsOp::Symlink, oldPath, newPath);
}

int BuildReadLink(Request req, std::string_view path) { return OnePath(req, EfsOp::ReadLink, path); }
int BuildUnlink(Request req, std::string_view path) { return OnePath(req, EfsOp::Unlink, path); }

int BuildMkdir(Request req, std::uint16_t mode, std::string_view path)
{
    std::size_t room = ClearPathField(req, LayoutOf(EfsOp::Mkdir));
    // The header plus the 16-bit mode is 6 bytes, which is Mkdir's fixedLength.
    return Header(req, EfsOp::Mkdir).U16(mode).Path(path, room).Length();
}

int BuildRmdir(Request req, std::string_view path) { return OnePath(req, EfsOp::Rmdir, path); }
int BuildOpendir(Request req, std::string_view path) { return OnePath(req, EfsOp::Opendir, path); }

int BuildReaddir(Request req, std::uint32_t dir, std::int32_t seq)
{
    return Header(req, EfsOp::Readdir).U32(dir).I32(seq).Length();
}

int BuildClosedir(Request req, std::uint32_t dir) { return Header(req, EfsOp::Closedir).U32(dir).Length(); }

int BuildRename(Request req, std::string_view oldPath, std::string_view newPath)
{
    return TwoPaths(req, EfsOp::Rename, oldPath, newPath);
}

int BuildStat(Request req, std::string_view path) { return OnePath(req, EfsOp::Stat, path); }
int BuildLstat(Request req, std::string_view path) { return OnePath(req, EfsOp::Lstat, path); }
int BuildFstat(Request req, std::int32_t fd) { return Header(req, EfsOp::Fstat).I32(fd).Length(); }

int BuildChmod(Request req, std::uint16_t mode, std::string_view path)
{
    std::size_t room = ClearPathField(req, LayoutOf(EfsOp::Chmod));
    return Header(req, EfsOp::Chmod).U16(mode).Path(path, room).Length();
}

int BuildAccess(Request req, std::uint8_t perms, std::string_view path)
{
    std::size_t room = ClearPathField(req, LayoutOf(EfsOp::Access));
    // The header plus the one-byte perms is 5 bytes, which is Access's fixedLength.
    return Header(req, EfsOp::Access).U8(perms).Path(path, room).Length();
}

// Has no subsystem header, just two bytes.
int BuildFsCounters(Request req) { return Cursor(req).U8(kLegacyFsCmd).U8(kLegacyFsCounters).Length(); }

int BuildMakerQuery(Request req, std::uint16_t selector)
{
    // The selector goes at bytes 1–2, low byte first, followed by two zero bytes.
    return Cursor(req).U8(kMakerQueryCmd).U16(selector).U8(0).U8(0).Length();
}

int BuildVersionQuery(Request req) { return Cursor(req).U8(kVersionCmd).Length(); }

std::optional<std::int32_t> ParseError(Reply reply, EfsOp op)
{
    if (!IsReplyOf(reply, op))
        return std::nullopt;
    return I32At(reply, LayoutOf(op).errorAt);
}

std::optional<OpenReply> ParseOpen(Reply reply)
{
    if (!IsReplyOf(reply, EfsOp::Open))
        return std::nullopt;
    // The descriptor is at 4 and the error at 8.
    return OpenReply{I32At(reply, 8), I32At(reply, 4)};
}

std::optional<ReadReply> ParseRead(Reply reply, std::uint32_t asked)
{
    if (!IsReplyOf(reply, EfsOp::Read))
        return std::nullopt;
    ReadReply r;
    r.error = I32At(reply, 16);
    // A count above what was asked for, or beyond the bytes that arrived, is not believed: the
    // copy takes only data that is really there.
    const std::uint32_t said = *U32At(reply, 12);
    // IsReplyOf has ensured at least 20 bytes, so this subtraction cannot underflow. For example,
    // if the handset says 512, 256 were asked for and 100 arrived, the result is 100 bytes.
    const std::size_t arrived = reply.size() - 20;
    const std::size_t n = std::min<std::size_t>({said, asked, arrived});
    // The data views the reply's bytes and is valid only while they are.
    r.data = reply.subspan(20, n);
    return r;
}

std::optional<WriteReply> ParseWrite(Reply reply, std::uint32_t sent)
{
    if (!IsReplyOf(reply, EfsOp::Write))
        return std::nullopt;
    // For example, if the handset reports 600 written and 512 were sent, the result is 512.
    return WriteReply{I32At(reply, 16), std::min(*U32At(reply, 12), sent)};
}

std::optional<OpendirReply> ParseOpendir(Reply reply)
{
    if (!IsReplyOf(reply, EfsOp::Opendir))
        return std::nullopt;
    // The directory handle is the unsigned value at 4, and the error is at 8.
    return OpendirReply{I32At(reply, 8), *U32At(reply, 4)};
}

std::optional<ReaddirReply> ParseReaddir(Reply reply)
{
    if (!IsReplyOf(reply, EfsOp::Readdir))
        return std::nullopt;
    ReaddirReply r;
    r.error = I32At(reply, 12);
    // The entry's fields run from 16 to 36, and the name starts at 40, which is also Readdir's
    // replyLength. The name is therefore read only from bytes past the checked length.
    r.info.entryType = I32At(reply, 16);
    r.info.mode = I32At(reply, 20);
    r.info.size = *U32At(reply, 24);
    r.info.accessTime = I32At(reply, 28);
    r.info.modifyTime = I32At(reply, 32);
    r.info.createTime = I32At(reply, 36);
    r.name = TextAt(reply, 40, &r.terminated);
    return r;
}

std::optional<StatReply> ParseStat(Reply reply, EfsOp op)
{
    // Stat and Fstat put their fields at the same offsets and need the same 32 bytes. Any other
    // operation is refused even if its header matches.
    if ((op != EfsOp::Stat && op != EfsOp::Fstat) || !IsReplyOf(reply, op))
        return std::nullopt;
    StatReply r;
    r.error = I32At(reply, 4);
    r.info.mode = I32At(reply, 8);
    r.info.size = *U32At(reply, 12);
    r.info.linkCount = I32At(reply, 16);
    r.info.accessTime = I32At(reply, 20);
    r.info.modifyTime = I32At(reply, 24);
    r.info.createTime = I32At(reply, 28);
    return r;
}

std::optional<StatReply> ParseLstat(Reply reply)
{
    if (!IsReplyOf(reply, EfsOp::Lstat))
        return std::nullopt;
    StatReply r;
    r.error = I32At(reply, 4);
    r.info.mode = I32At(reply, 8);
    // An Lstat reply carries no size or link count, so those fields stay 0.
    r.info.accessTime = I32At(reply, 12);
    r.info.modifyTime = I32At(reply, 16);
    r.info.createTime = I32At(reply, 20);
    return r;
}

std::optional<ReadLinkReply> ParseReadLink(Reply reply)
{
    if (!IsReplyOf(reply, EfsOp::ReadLink))
        return std::nullopt;
    // The target is taken up to a zero byte or the end of the reply, and whether it ended at a
    // zero is not recorded.
    return ReadLinkReply{I32At(reply, 4), TextAt(reply, 8)};
}

std::optional<FsCounters> ParseFsCounters(Reply reply)
{
    // Byte 1 is not checked. The two counters are little-endian at offsets 3 and 5.
    if (reply.size() < 7 || reply[0] != kLegacyFsCmd || reply[2] != 0)
        return std::nullopt;
    return FsCounters{static_cast<std::uint16_t>(reply[3] | (reply[4] << 8)),
                      static_cast<std::uint16_t>(reply[5] | (reply[6] << 8))};
}

std::optional<std::uint32_t> ParseMakerValue(Reply reply)
{
    if (reply.size() < 8 || reply[0] != kMakerQueryCmd || reply[3] != 0)
        return std::nullopt;
    // The size check above ensures the value is present.
    return U32At(reply, 4);
}

std::optional<std::string> ParseVersionDir(Reply reply)
{
    constexpr std::size_t kAt = 39;
    constexpr std::size_t kLen = 8;
    // The reply must reach at least byte 39.
    if (reply.empty() || reply[0] != kVersionCmd || reply.size() <= kAt)
        return std::nullopt;
    // Cutting the reply to 47 bytes limits the name to 8 characters. For example, a 60-byte reply
    // with no zero between 39 and 46 gives 8 characters, then upper-cased.
    return platform::ToUpper(TextAt(reply.subspan(0, std::min(reply.size(), kAt + kLen)), kAt));
}

} // namespace tn6200::efs
