// The file-system subsystem of the diagnostic protocol: command 0x4B with subsystem 0x13, one
// request per file-system operation, each answered with the same four header bytes and the
// operation's fields (32-bit little-endian at fixed offsets).
#include "sim/efs.h"
#include "sim/packet.h"

#include "sim/virtual_handset.h"

#include <algorithm>

namespace tn6200::sim {

namespace {

// This is both the command the handler is registered for and the first byte of every reply.
constexpr std::uint8_t kSubsystemDispatch = 0x4B;
// Byte 1 of each request must carry this subsystem id, or the request is rejected.
constexpr std::uint8_t kFileSystemId = 0x13;
// Only open requests can match a fault rule that names open flags.
constexpr std::uint16_t kOpenCode = 2;
// Seconds on the handset's clock when the virtual handset's own clock reads 0.
constexpr std::uint32_t kTimeBase = 1172221507;

// The zero-terminated text at off; false when the request ends before its terminator.
bool TextAt(const Reader& r, std::size_t off, std::string& out, std::size_t* next = nullptr)
{
    // out is cleared first, so on false it holds what was read up to the request's end. For "ab\0"
    // at offset 4, out is "ab" and next is 7.
    out.clear();
    for (std::size_t i = off; i < r.Size(); ++i) {
        const std::uint8_t c = r.U8(i);
        if (c == 0) {
            if (next != nullptr)
                *next = i + 1;
            return true;
        }
        out.push_back(static_cast<char>(c));
    }
    return false;
}

// Bundles what every operation needs: the handset, its file system, the request and the reply
// being built.
struct Call {
    VirtualHandset& h;
    EfsFileSystem& fs;
    const Reader& r;
    Writer& w; // the reply, after its four header bytes
};

void Attributes(Writer& w, const EfsAttributes& a)
{
    // Six 32-bit fields, 24 bytes, in this order; the Stat and Fstat reply lengths in kOps count
    // them.
    w.U32(a.mode).U32(a.size).U32(a.nlink).U32(a.atime).U32(a.mtime).U32(a.ctime);
}

// ---- the operations, each writing its reply fields from offset 4 ----

void Hello(Call& c)
{
    // The handset offers its own window and packet sizes and the protocol version 1.
    const std::uint32_t pkt = c.h.Config().efs.maxTransfer + 64;
    // Each of the three size fields is maxTransfer plus 64; a maxTransfer of 512 gives 576.
    c.w.U32(1).U32(pkt).U32(1).U32(pkt).U32(1).U32(pkt).U32(1).U32(1).U32(1).U32(0);
}

void Query(Call& c)
{
    const auto& cfg = c.h.Config().efs;
    // The configured maximum may exceed 32 bits; capping at 0x7FFFFFFF keeps the field a
    // non-negative signed 32-bit value.
    const auto maxFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(cfg.maxFileSize, 0x7FFFFFFF));
    c.w.U32(cfg.maxName).U32(cfg.maxPath).U32(8).U32(maxFile).U32(256).U32(4);
}

void Open(Call& c)
{
    std::string path;
    std::int32_t fd = -1;
    // The path starts at 12, after two 32-bit values; the one at 4 is also what fault rules test
    // as open flags. A path with no terminator answers kInvalid without calling the file system.
    const std::int32_t e = TextAt(c.r, 12, path) ? c.fs.Open(path, static_cast<std::int32_t>(c.r.U32(4)),
                                                             static_cast<std::int32_t>(c.r.U32(8)), fd)
                                                 : efs_err::kInvalid;
    // The descriptor field is -1 whenever the error is nonzero.
    c.w.U32(static_cast<std::uint32_t>(e == 0 ? fd : -1)).U32(static_cast<std::uint32_t>(e));
}

void Close(Call& c) { c.w.U32(static_cast<std::uint32_t>(c.fs.Close(static_cast<std::int32_t>(c.r.U32(4))))); }

void Read(Call& c)
{
    const std::uint32_t fd = c.r.U32(4);
    const std::uint32_t count = c.r.U32(8);
    const std::uint32_t offset = c.r.U32(12);
    std::vector<std::uint8_t> data;
    const std::int32_t e = c.fs.Read(static_cast<std::int32_t>(fd), offset, count, data);
    // The reply echoes descriptor and offset, then the byte count read (0 on error) and the error;
    // on success the data follows the 20 fixed bytes.
    c.w.U32(fd).U32(offset).U32(static_cast<std::uint32_t>(e == 0 ? data.size() : 0)).U32(static_cast<std::uint32_t>(e));
    if (e == 0)
        c.w.Bytes(data);
}

void Write(Call& c)
{
    const std::uint32_t fd = c.r.U32(4);
    const std::uint32_t offset = c.r.U32(8);
    // Everything after the 12 header bytes is data; minLength 12 in kOps keeps this from going
    // below zero. A 100-byte request writes 88 bytes.
    const std::size_t n = c.r.Size() - 12;
    std::uint32_t written = 0;
    const std::int32_t e = c.fs.Write(static_cast<std::int32_t>(fd), offset, c.r.Data() + 12, n, written);
    // written is reported as the file system gives it and may be smaller than n.
    c.w.U32(fd).U32(offset).U32(written).U32(static_cast<std::uint32_t>(e));
}

void Symlink(Call& c)
{
    std::string target;
    std::string path;
    std::size_t next = 0;
    // The second path starts right after the first one's terminator; both must end inside the
    // request.
    const bool ok = TextAt(c.r, 4, target, &next) && TextAt(c.r, next, path);
    c.w.U32(static_cast<std::uint32_t>(ok ? c.fs.Symlink(target, path) : efs_err::kInvalid));
}

void ReadLink(Call& c)
{
    std::string path;
    std::string target;
    const std::int32_t e = TextAt(c.r, 4, path) ? c.fs.ReadLink(path, target) : efs_err::kInvalid;
    c.w.U32(static_cast<std::uint32_t>(e));
    // The target and a terminator follow the error even on failure, where the target is empty and
    // only the terminator is sent.
    c.w.Text(target, target.size()).U8(0);
}

// Operations that take one path at `off` and answer only an error.
template <std::int32_t (*Op)(EfsFileSystem&, const std::string&, const Reader&), std::size_t off>
void PathOnly(Call& c)
{
    std::string path;
    // The template fixes the operation and its path offset at compile time, so each kOps row gets
    // its own function.
    c.w.U32(static_cast<std::uint32_t>(TextAt(c.r, off, path) ? Op(c.fs, path, c.r) : efs_err::kInvalid));
}
std::int32_t DoUnlink(EfsFileSystem& fs, const std::string& p, const Reader&) { return fs.Unlink(p); }
// Mkdir and Chmod carry a 16-bit value at 4, so their path starts at 6; Access carries one byte at
// 4, so its path starts at 5.
std::int32_t DoMkdir(EfsFileSystem& fs, const std::string& p, const Reader& r) { return fs.Mkdir(p, r.U16(4)); }
std::int32_t DoRmdir(EfsFileSystem& fs, const std::string& p, const Reader&) { return fs.Rmdir(p); }
std::int32_t DoChmod(EfsFileSystem& fs, const std::string& p, const Reader& r) { return fs.Chmod(p, r.U16(4)); }
std::int32_t DoAccess(EfsFileSystem& fs, const std::string& p, const Reader& r) { return fs.Access(p, r.U8(4)); }

void OpenDir(Call& c)
{
    std::string path;
    std::uint32_t handle = 0;
    const std::int32_t e = TextAt(c.r, 4, path) ? c.fs.OpenDir(path, handle) : efs_err::kInvalid;
    // The handle field is 0 on error.
    c.w.U32(e == 0 ? handle : 0).U32(static_cast<std::uint32_t>(e));
}

void ReadDir(Call& c)
{
    const std::uint32_t handle = c.r.U32(4);
    // seq is passed on as sent; the file system decides which entry it names.
    const std::uint32_t seq = c.r.U32(8);
    EfsDirEntry entry;
    bool end = false;
    const std::int32_t e = c.fs.ReadDir(handle, seq, entry, end);
    // On error or at the end, a zeroed entry keeps stale values out of the reply.
    if (e != 0 || end)
        entry = EfsDirEntry{};
    c.w.U32(handle).U32(seq).U32(static_cast<std::uint32_t>(e)).U32(entry.type).U32(entry.attr.mode);
    c.w.U32(entry.attr.size).U32(entry.attr.atime).U32(entry.attr.mtime).U32(entry.attr.ctime);
    // An empty name (a lone terminator) marks the end of the listing.
    c.w.Text(entry.name, entry.name.size()).U8(0);
}

void CloseDir(Call& c) { c.w.U32(static_cast<std::uint32_t>(c.fs.CloseDir(c.r.U32(4)))); }

void Rename(Call& c)
{
    std::string from;
    std::string to;
    std::size_t next = 0;
    const bool ok = TextAt(c.r, 4, from, &next) && TextAt(c.r, next, to);
    c.w.U32(static_cast<std::uint32_t>(ok ? c.fs.Rename(from, to) : efs_err::kInvalid));
}

// The size a damaged attribute record gives for the file, where one is configured.
void ReportedSize(Call& c, const std::string& path, EfsAttributes& a)
{
    const std::string p = c.fs.Normalise(path);
    // Paths are compared after Normalise; if several configured entries match, the last one's size
    // wins.
    for (const auto& [file, size] : c.h.Config().efs.reportedSizes)
        if (c.fs.Normalise(file) == p)
            a.size = size;
}

void Stat(Call& c)
{
    std::string path;
    EfsAttributes a;
    const std::int32_t e = TextAt(c.r, 4, path) ? c.fs.Stat(path, a) : efs_err::kInvalid;
    // The configured size replaces the real one only on success; a failure sends zeros.
    if (e == 0)
        ReportedSize(c, path, a);
    c.w.U32(static_cast<std::uint32_t>(e));
    Attributes(c.w, e == 0 ? a : EfsAttributes{});
}

void Lstat(Call& c)
{
    std::string path;
    EfsAttributes a;
    const std::int32_t e = TextAt(c.r, 4, path) ? c.fs.Lstat(path, a) : efs_err::kInvalid;
    if (e != 0)
        a = EfsAttributes{};
    // Lstat's reply has no size or link count, only the mode and three times.
    c.w.U32(static_cast<std::uint32_t>(e)).U32(a.mode).U32(a.atime).U32(a.mtime).U32(a.ctime);
}

void Fstat(Call& c)
{
    EfsAttributes a;
    const auto fd = static_cast<std::int32_t>(c.r.U32(4));
    const std::int32_t e = c.fs.Fstat(fd, a);
    // DescriptorPath gives the file the descriptor was opened on, so Fstat reports the same
    // configured size as a Stat of that path.
    if (e == 0)
        ReportedSize(c, c.fs.DescriptorPath(fd), a);
    c.w.U32(static_cast<std::uint32_t>(e));
    Attributes(c.w, e == 0 ? a : EfsAttributes{});
}

// The operations the handset serves: code, shortest request, where the fault rules find the
// file the request names (a path at an offset, or the descriptor at 4), the length of a reply
// and the offset of its error field (for played faults).
struct OpEntry {
    std::uint16_t code;
    // The header, the fixed fields and, for a path, at least its terminator; Open needs 4 + 8 + 1
    // = 13.
    std::size_t minLength;
    // -1 when the request carries no path; unless byDescriptor is set, no fault can then name it.
    int pathAt;
    bool byDescriptor;
    // The full length a played fault's reply is zero-filled to.
    std::size_t replyLength;
    // -1 when the reply has no error field; a fault that would need one is not fired.
    int errorAt;
    void (*serve)(Call&);
};

// Codes missing from this table, such as 19, are rejected as bad commands. Reply lengths match
// what serve writes: ReadDir's 41 is 4 header bytes, nine 32-bit fields and the name's terminator.
constexpr OpEntry kOps[] = {
    {0, 4, -1, false, 44, -1, Hello},
    {1, 4, -1, false, 28, -1, Query},
    {2, 13, 12, false, 12, 8, Open},
    {3, 8, -1, true, 8, 4, Close},
    {4, 16, -1, true, 20, 16, Read},
    {5, 12, -1, true, 20, 16, Write},
    {6, 6, 4, false, 8, 4, Symlink},
    {7, 5, 4, false, 9, 4, ReadLink},
    {8, 5, 4, false, 8, 4, PathOnly<DoUnlink, 4>},
    {9, 7, 6, false, 8, 4, PathOnly<DoMkdir, 6>},
    {10, 5, 4, false, 8, 4, PathOnly<DoRmdir, 4>},
    {11, 5, 4, false, 12, 8, OpenDir},
    {12, 12, -1, false, 41, 12, ReadDir},
    {13, 8, -1, false, 8, 4, CloseDir},
    {14, 6, 4, false, 8, 4, Rename},
    {15, 5, 4, false, 32, 4, Stat},
    {16, 5, 4, false, 24, 4, Lstat},
    {17, 8, -1, true, 32, 4, Fstat},
    {18, 7, 6, false, 8, 4, PathOnly<DoChmod, 6>},
    {20, 6, 5, false, 8, 4, PathOnly<DoAccess, 5>},
};

// The file a request names: its path as sent, or the file its descriptor was opened on ("a/b").
std::optional<std::string> SubjectOf(EfsFileSystem& fs, const OpEntry& op, const Reader& r)
{
    std::string subject;
    if (op.byDescriptor)
        return fs.DescriptorPath(static_cast<std::int32_t>(r.U32(4)));
    if (op.pathAt >= 0 && TextAt(r, static_cast<std::size_t>(op.pathAt), subject))
        return subject;
    // Requests with neither (Hello, Query, ReadDir, CloseDir) have no subject, so no fault rule
    // can fire for them.
    return std::nullopt;
}

// The fault rule that fires for this request, if any.
const EfsFault* FireFault(VirtualHandset& h, const OpEntry& op, const Reader& r, const std::optional<std::string>& named)
{
    auto& st = h.State().efs;
    const auto& faults = h.Config().efs.faults;
    if (faults.empty() || !named)
        return nullptr;
    // Counters grow to one per configured rule and are indexed like the rules.
    st.faultSeen.resize(faults.size(), 0);
    st.faultFired.resize(faults.size(), 0);
    const std::string subject = st.fs->Normalise(*named);
    // Rules are tried in configured order, and the first one that passes every test fires.
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const EfsFault& f = faults[i];
        // An op below 0 matches any operation and path "*" any file; other paths are compared
        // normalised.
        if ((f.op >= 0 && f.op != op.code) || (f.path != "*" && st.fs->Normalise(f.path) != subject))
            continue;
        // Every bit of openFlags must be set in the open request's value at 4.
        if (f.openFlags != 0 && (op.code != kOpenCode || (static_cast<std::int32_t>(r.U32(4)) & f.openFlags) != f.openFlags))
            continue;
        // skip counts matches to let through. With skip 2 and times 1, the third match fires and
        // later ones do not; a negative times means no limit. faultSeen keeps counting matches
        // after the rule is spent.
        if (++st.faultSeen[i] <= f.skip)
            continue;
        if (f.times >= 0 && st.faultFired[i] >= f.times)
            continue;
        if (!f.drop && !f.answerLost && op.errorAt < 0)
            continue; // nothing to report the error in
        ++st.faultFired[i];
        return &f;
    }
    return nullptr;
}

Reply Subsystem(VirtualHandset& h, const Reader& r)
{
    // Four bytes cover the command, the subsystem and the 16-bit operation code.
    if (r.Size() < 4)
        return RejectReply(kRejectBadLength, r);
    if (r.U8(1) != kFileSystemId)
        return RejectReply(kRejectBadCommand, r);
    const std::uint16_t code = r.U16(2);
    const auto* op = std::find_if(std::begin(kOps), std::end(kOps), [code](const OpEntry& s) { return s.code == code; });
    if (op == std::end(kOps))
        return RejectReply(kRejectBadCommand, r);
    if (r.Size() < op->minLength)
        return RejectReply(kRejectBadLength, r);

    EfsFileSystem& fs = Efs(h);
    EfsState& st = h.State().efs;
    const std::optional<std::string> named = SubjectOf(fs, *op, r);
    // Every request for a known operation is counted and logged before any fault decides, so
    // dropped and failed ones appear too; the log keeps the newest kLogLength entries.
    ++st.opCounts[code];
    st.opLog.emplace_back(code, named.value_or(std::string()));
    if (st.opLog.size() > EfsState::kLogLength)
        st.opLog.pop_front();

    Writer w;
    // Each reply starts by echoing command, subsystem and operation code.
    w.U8(kSubsystemDispatch).U8(kFileSystemId).U16(code);
    if (const EfsFault* f = FireFault(h, *op, r, named)) {
        // With drop there is no reply, and the operation is not carried out.
        if (f->drop)
            return std::nullopt;
        // With answerLost the operation changes the file system, but its reply is withheld.
        if (f->answerLost) {
            Call c{h, fs, r, w};
            op->serve(c);
            return std::nullopt;
        }
        // Otherwise the operation is skipped. The reply is the header, zeros up to replyLength,
        // and the rule's error little-endian at errorAt; error 0x0102 on Open sets bytes 8 to 11
        // to 02 01 00 00.
        std::vector<std::uint8_t> v = w.Take();
        v.resize(op->replyLength, 0);
        const auto at = static_cast<std::size_t>(op->errorAt);
        for (int i = 0; i < 4; ++i)
            v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(f->error) >> (8 * i));
        return v;
    }
    Call c{h, fs, r, w};
    op->serve(c);
    return w.Take();
}

} // namespace

EfsFileSystem& Efs(VirtualHandset& h)
{
    EfsState& st = h.State().efs;
    // The factory tree is laid out at most once until the data area is erased, and only into an
    // empty file system, so existing contents are kept.
    if (!st.factoryChecked) {
        st.factoryChecked = true;
        if (h.Config().efs.defaultTree && st.fs->Empty())
            PopulateFactoryTree(*st.fs);
    }
    return *st.fs;
}

void InstallEfs(VirtualHandset& h)
{
    const EfsConfig& cfg = h.Config().efs;
    // An empty stateDir keeps the files in memory; otherwise they are stored under that folder.
    auto store = cfg.stateDir.empty() ? MakeMemoryStore() : MakeDiskStore(cfg.stateDir);
    VirtualHandset* handset = &h;
    // The clock gives seconds: kTimeBase plus Now() divided by 1000, so 5500 gives kTimeBase + 5.
    // The lambda holds a raw pointer, so the file system must not be used once the handset is
    // gone.
    auto fs = std::make_shared<EfsFileSystem>(std::move(store), cfg, [handset] {
        return kTimeBase + static_cast<std::uint32_t>(handset->Now() / 1000);
    });
    h.State().efs.fs = std::move(fs);
    h.OnCommand(kSubsystemDispatch, Subsystem);
    // An erased data area holds the factory tree again (laid out at the next use).
    h.OnDataAreaErase([](VirtualHandset& handset) {
        handset.State().efs.fs->Wipe();
        handset.State().efs.factoryChecked = false;
    });
    InstallLegacyFs(h);
    InstallMakerQuery(h);
}

} // namespace tn6200::sim
