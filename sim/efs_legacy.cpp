// The older file command set (0x59) that the handset still answers: the file-system
// identification query, whole-file read and write in blocks, and the folder command. Every
// reply starts with 0x59, the operation and a status byte (0 = done, else the file system's
// error number).
#include "sim/efs.h"
#include "sim/packet.h"
#include "sim/virtual_handset.h"

#include <algorithm>

namespace tn6200::sim {

namespace {

constexpr std::uint8_t kLegacyFs = 0x59;
constexpr std::uint8_t kOpReadFile = 0x04;
constexpr std::uint8_t kOpWriteFile = 0x05;
constexpr std::uint8_t kOpFolder = 0x0D;
constexpr std::uint8_t kOpFsIds = 0x0E;
// Bytes of file data in one read reply.
constexpr std::size_t kReadBlock = 512;

std::uint8_t Status(std::int32_t e) { return static_cast<std::uint8_t>(std::clamp<std::int32_t>(e, 0, 255)); }

// A name of `len` bytes at off, with its terminator when the sender counted one; false when
// the request is shorter than the length says.
bool NameAt(const Reader& r, std::size_t off, std::size_t len, std::string& out)
{
    if (!r.Has(off, len))
        return false;
    out.assign(reinterpret_cast<const char*>(r.Data() + off), len);
    if (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out.find('\0') == std::string::npos;
}

// 0x0E: status, then the two identification values (16 bits each).
Reply FsIds(VirtualHandset& h)
{
    Writer w;
    w.U8(kLegacyFs).U8(kOpFsIds).U8(0).U16(h.Config().efs.fsId1).U16(h.Config().efs.fsId2);
    return w.Take();
}

// 0x04: sequence number at 2, name length (with its terminator) at 3, the name from 4.
// Reply: status at 2, sequence at 3, more-follows at 4, 16-bit data length at 5, 32-bit file
// length at 7, data from 11; block `seq` holds bytes seq*512 onwards.
Reply ReadFile(VirtualHandset& h, const Reader& r)
{
    const std::uint8_t seq = r.U8(2);
    std::string name;
    Writer w;
    w.U8(kLegacyFs).U8(kOpReadFile);
    if (!NameAt(r, 4, r.U8(3), name)) {
        w.U8(Status(efs_err::kInvalid)).U8(seq).U8(0).U16(0).U32(0);
        return w.Take();
    }
    auto data = Efs(h).GetFile(name);
    if (!data) {
        const NodeKind k = Efs(h).KindOf(name);
        w.U8(Status(k == NodeKind::None ? efs_err::kNoEntry : efs_err::kIsDir)).U8(seq).U8(0).U16(0).U32(0);
        return w.Take();
    }
    const std::size_t from = std::min(data->size(), std::size_t{seq} * kReadBlock);
    const std::size_t len = std::min(kReadBlock, data->size() - from);
    const bool more = from + len < data->size();
    w.U8(0).U8(seq).U8(more ? 1 : 0).U16(static_cast<std::uint16_t>(len)).U32(static_cast<std::uint32_t>(data->size()));
    w.Bytes(data->data() + from, len);
    return w.Take();
}

// 0x05: sequence at 2, more-follows at 3, first-block flag at 4, 32-bit file length at 5,
// 16-bit attributes at 9, buffering at 11, clean-up at 12, name length at 13, the name from
// 14, then the 16-bit block length and the block. The first block replaces the file; later
// ones are added to it.
Reply WriteFile(VirtualHandset& h, const Reader& r)
{
    Writer w;
    w.U8(kLegacyFs).U8(kOpWriteFile);
    const std::size_t nameLen = r.U8(13);
    std::string name;
    const std::size_t lenAt = 14 + nameLen;
    const std::size_t blockLen = r.U16(lenAt);
    if (!NameAt(r, 14, nameLen, name) || !r.Has(lenAt, 2) || !r.Has(lenAt + 2, blockLen)) {
        w.U8(Status(efs_err::kInvalid));
        return w.Take();
    }
    const std::vector<std::uint8_t> block = r.Bytes(lenAt + 2, blockLen);
    EfsFileSystem& fs = Efs(h);
    std::vector<std::uint8_t> content;
    if (r.U8(4) == 0) {
        auto old = fs.GetFile(name);
        if (old)
            content = std::move(*old);
    }
    content.insert(content.end(), block.begin(), block.end());
    w.U8(fs.PutFile(name, content) ? 0 : Status(efs_err::kNoSpace));
    return w.Take();
}

// 0x0D: name length at 2, the name from 3 (no terminator). The handset makes the folder when
// it is missing.
Reply Folder(VirtualHandset& h, const Reader& r)
{
    Writer w;
    w.U8(kLegacyFs).U8(kOpFolder);
    std::string name;
    if (!NameAt(r, 3, r.U8(2), name) || name.empty()) {
        w.U8(Status(efs_err::kInvalid));
        return w.Take();
    }
    w.U8(Efs(h).MakeDirs(name) ? 0 : Status(efs_err::kNotDir));
    return w.Take();
}

Reply Legacy(VirtualHandset& h, const Reader& r)
{
    if (r.Size() < 2)
        return RejectReply(kRejectBadLength, r);
    switch (r.U8(1)) {
    case kOpFsIds:
        return FsIds(h);
    case kOpReadFile:
        return r.Size() < 4 ? RejectReply(kRejectBadLength, r) : ReadFile(h, r);
    case kOpWriteFile:
        return r.Size() < 16 ? RejectReply(kRejectBadLength, r) : WriteFile(h, r);
    case kOpFolder:
        return r.Size() < 3 ? RejectReply(kRejectBadLength, r) : Folder(h, r);
    default:
        return RejectReply(kRejectBadCommand, r);
    }
}

} // namespace

void InstallLegacyFs(VirtualHandset& h) { h.OnCommand(kLegacyFs, Legacy); }

} // namespace tn6200::sim
