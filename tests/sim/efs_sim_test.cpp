// The virtual handset's file system, seen from the PC side through the transport with requests
// written out byte by byte here (nothing of the library's file-system client is used).
#include "sim/efs.h"
#include "support/rig.h"
#include "tn6200/dadared.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A request under construction.
struct Req {
    // Bytes pile up in call order and are sent exactly as they stand; nothing adds a length or
    // check bytes here.
    Bytes b;
    // Every builder returns *this, so a whole request is written as one chain of calls.
    Req& U8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // Little-endian: the low byte goes first, so U16(2049) appends 01 08.
    Req& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    // Two little-endian halves, low half first: U32(0xFFF00000) appends 00 00 F0 FF.
    Req& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    // The characters are followed by one zero byte, so "/data" takes six bytes and the empty
    // string takes one.
    Req& Str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return U8(0);
    }
    // Raw bytes are appended with no length and no terminator, so the reply is the only place a
    // count can be checked.
    Req& Raw(const Bytes& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
};

// Every request of this kind starts with 0x4B, 0x13 and the operation as a little-endian 16-bit
// value: Fs(2) gives 4B 13 02 00, and the operation's fields follow.
Req Fs(std::uint16_t op) { return Req{}.U8(0x4B).U8(0x13).U16(op); }

// Returns 0xDEADBEEF when fewer than four bytes are left. An empty reply (no answer) therefore
// never reads as error 0, and checks against success fail.
std::uint32_t U32At(const Bytes& r, std::size_t off)
{
    if (off + 4 > r.size())
        return 0xDEADBEEF;
    // The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more does
    // not overflow the promoted int.
    return r[off] | (r[off + 1] << 8) | (r[off + 2] << 16) | (static_cast<std::uint32_t>(r[off + 3]) << 24);
}

// Stops at the first zero byte or at the end of the reply, so an offset past the end gives the
// empty string.
std::string TextAt(const Bytes& r, std::size_t off)
{
    std::string s;
    for (std::size_t i = off; i < r.size() && r[i] != 0; ++i)
        s.push_back(static_cast<char>(r[i]));
    return s;
}

// Each test builds its own handset and link. Members are built in declaration order, and p must
// come first because h and link both use it.
struct Rig {
    test::TestPlatform p;
    test::HandsetLine h;
    DADAred link{&p.env};
    // Both buffers are reused by every Send; rsp keeps the last reply.
    diag_req_type req{};
    diag_rsp_type rsp{};

    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a constructor.
    explicit Rig(sim::HandsetConfig cfg = {}) : h(p, std::move(cfg)) { EXPECT_EQ(link.CommOpen(COM1, 38400), 1); }
    // Turns off the default tree so a test starts from an empty file system, unlike the bare Rig
    // used in FactoryTreeIsThereByDefault.
    static sim::HandsetConfig Empty()
    {
        sim::HandsetConfig cfg;
        cfg.efs.defaultTree = false;
        return cfg;
    }
    // Gives direct access to the handset's tree for setup and checks, without going through the
    // transport.
    sim::EfsFileSystem& Tree() { return sim::Efs(h.handset); }

    // The reply without its check bytes; empty when none came.
    Bytes Send(const Req& r)
    {
        std::copy(r.b.begin(), r.b.end(), req.bytes);
        // 1 and 2 both mean a reply came (2 for refusals such as bad-command replies). A timeout
        // or bad frame yields an empty reply.
        const int got = link.GetPacket(&req, &rsp, static_cast<int>(r.b.size()), 1000, 0);
        if (got != 1 && got != 2)
            return {};
        // Drops the two check bytes at the end; the clamp turns a shorter reply into an empty one.
        const int n = link.LastResponseLength() - 2;
        return Bytes(rsp.bytes, rsp.bytes + std::max(n, 0));
    }
    // The error's offset depends on the operation: 4 for path operations, 8 for opens, 12 for
    // listing reads and 16 for reads and writes.
    std::uint32_t Err(const Req& r, std::size_t at = 4) { return U32At(Send(r), at); }
    std::int32_t Open(const std::string& path, std::uint32_t flags)
    {
        // Operation 2 takes flags, a mode and the path. The reply holds the descriptor at 4 and
        // the error at 8, so a missing reply also gives -1 through the U32At sentinel.
        const Bytes r = Send(Fs(2).U32(flags).U32(0777).Str(path));
        return U32At(r, 8) == 0 ? static_cast<std::int32_t>(U32At(r, 4)) : -1;
    }
    // Names of a listing in the handset's order, with "/" after folders.
    std::vector<std::string> List(const std::string& path)
    {
        // Operation 11 opens a listing: its handle is at 4 and its error at 8.
        const Bytes o = Send(Fs(11).Str(path));
        EXPECT_EQ(U32At(o, 8), 0u) << path;
        std::vector<std::string> names;
        // Entries are numbered from 1. The cap of 999 keeps a handset that never sends the empty
        // name from looping forever.
        for (std::uint32_t seq = 1; seq < 1000; ++seq) {
            const Bytes e = Send(Fs(12).U32(U32At(o, 4)).U32(seq));
            // An error at 12 or an empty name at 40 ends the listing.
            if (U32At(e, 12) != 0 || TextAt(e, 40).empty())
                break;
            // The kind at 16 is 1 for folders.
            names.push_back(TextAt(e, 40) + (U32At(e, 16) == 1 ? "/" : ""));
        }
        // Operation 13 closes the handle. It runs after the loop whichever way the loop ended.
        EXPECT_EQ(Err(Fs(13).U32(U32At(o, 4))), 0u);
        return names;
    }
};

TEST(EfsSim, HelloQueryAndRejectedRequests)
{
    Rig r(Rig::Empty());
    // Operation 0 carries ten 32-bit fields; the reply has a fixed 44 bytes.
    const Bytes hello = r.Send(Fs(0).U32(1).U32(2048).U32(1).U32(2048).U32(1).U32(2048).U32(1).U32(1).U32(1).U32(0));
    ASSERT_EQ(hello.size(), 44u);
    EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 4), (Bytes{0x4B, 0x13, 0x00, 0x00}));
    EXPECT_EQ(U32At(hello, 28), 1u); // protocol version
    // Operation 1 reports the file system's limits, here in a 28-byte reply.
    const Bytes query = r.Send(Fs(1));
    ASSERT_EQ(query.size(), 28u);
    EXPECT_EQ(U32At(query, 4), 128u);  // longest name
    EXPECT_EQ(U32At(query, 8), 1024u); // longest path

    struct Case {
        const char* what;
        Bytes request;
        std::uint8_t code;
    };
    // A refused request comes back as one code byte followed by the whole request. 0x13 is for an
    // unknown subsystem or operation, 0x15 for a request too short for its fields. For example,
    // the 3-byte header has no room for the 16-bit operation.
    const Case cases[] = {
        {"other subsystem", {0x4B, 0x12, 0x02, 0x00}, 0x13},
        {"unknown operation", {0x4B, 0x13, 0x13, 0x00}, 0x13},
        {"statfs is not served", {0x4B, 0x13, 0x19, 0x00, '/', 0}, 0x13},
        {"header cut short", {0x4B, 0x13, 0x02}, 0x15},
        {"open without a path", {0x4B, 0x13, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 0x15},
        {"read without its fields", {0x4B, 0x13, 0x04, 0x00, 1, 0, 0, 0}, 0x15},
    };
    for (const auto& c : cases) {
        // Aggregate initialisation puts the raw bytes straight into b, without the builders.
        const Bytes reply = r.Send(Req{c.request});
        ASSERT_FALSE(reply.empty()) << c.what;
        EXPECT_EQ(reply[0], c.code) << c.what;
        EXPECT_EQ(Bytes(reply.begin() + 1, reply.end()), c.request) << c.what;
    }
}

TEST(EfsSim, WriteReadAndAttributesOfAFile)
{
    Rig r(Rig::Empty());
    // Operation 9 makes a folder: a 16-bit mode, then the path. Its error is at 4.
    ASSERT_EQ(r.Err(Fs(9).U16(0777).Str("/data")), 0u);
    // 0x41 creates the file; the refused read below shows it is open for writing only.
    const std::int32_t fd = r.Open("/data/a.bin", 0x41);
    ASSERT_GE(fd, 0);
    // Multiplying by 7 before truncating to a byte gives a pattern that does not repeat every 256
    // bytes in step with offsets, so a chunk stored at the wrong place shows.
    Bytes payload(3000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    // One request moves at most 2048 bytes; the reply says how many.
    const Bytes w1 = r.Send(Fs(5).U32(static_cast<std::uint32_t>(fd)).U32(0).Raw(payload));
    // A write reply has the count written at 12 and the error at 16: 3000 bytes were asked for and
    // 2048 accepted.
    EXPECT_EQ(U32At(w1, 16), 0u);
    EXPECT_EQ(U32At(w1, 12), 2048u);
    const Bytes rest(payload.begin() + 2048, payload.end());
    // The rest starts where the first write stopped: 3000 - 2048 = 952 bytes at offset 2048.
    const Bytes w2 = r.Send(Fs(5).U32(static_cast<std::uint32_t>(fd)).U32(2048).Raw(rest));
    EXPECT_EQ(U32At(w2, 12), 952u);
    // The descriptor was opened write-only: reading through it is refused.
    EXPECT_EQ(r.Err(Fs(4).U32(static_cast<std::uint32_t>(fd)).U32(16).U32(0), 16), 9u);
    EXPECT_EQ(r.Err(Fs(3).U32(static_cast<std::uint32_t>(fd))), 0u);
    // A second close of the same descriptor gets 9, the same error as reading an unknown
    // descriptor.
    EXPECT_EQ(r.Err(Fs(3).U32(static_cast<std::uint32_t>(fd))), 9u);

    // Operation 15 is stat. A path without the leading slash names the same file.
    const Bytes st = r.Send(Fs(15).Str("data/a.bin"));
    EXPECT_EQ(U32At(st, 4), 0u);
    // The mode joins the regular-file type bits 0100000 with the permission 0777.
    EXPECT_EQ(U32At(st, 8), 0100000u | 0777u);
    EXPECT_EQ(U32At(st, 12), 3000u);
    EXPECT_EQ(U32At(st, 16), 1u);

    const std::int32_t rd = r.Open("/data/a.bin", 0);
    ASSERT_GE(rd, 0);
    // 512 bytes asked at offset 2900 yield only 3000 - 2900 = 100, and the data starts at byte 20
    // of the reply.
    const Bytes chunk = r.Send(Fs(4).U32(static_cast<std::uint32_t>(rd)).U32(512).U32(2900));
    EXPECT_EQ(U32At(chunk, 16), 0u);
    ASSERT_EQ(U32At(chunk, 12), 100u); // cut at the end of the file
    EXPECT_EQ(Bytes(chunk.begin() + 20, chunk.end()), Bytes(payload.begin() + 2900, payload.end()));
    // An offset past the end reads 0 bytes.
    const Bytes past = r.Send(Fs(4).U32(static_cast<std::uint32_t>(rd)).U32(512).U32(5000));
    EXPECT_EQ(U32At(past, 12), 0u);
    // Operation 17 is stat by descriptor: the error is at 4 and the size at 12.
    const Bytes fst = r.Send(Fs(17).U32(static_cast<std::uint32_t>(rd)));
    EXPECT_EQ(U32At(fst, 4), 0u);
    EXPECT_EQ(U32At(fst, 12), 3000u);
    EXPECT_EQ(r.Err(Fs(3).U32(static_cast<std::uint32_t>(rd))), 0u);
    // The tree holds both writes joined in order.
    EXPECT_EQ(r.Tree().GetFile("/data/a.bin"), payload);
}

TEST(EfsSim, AWriteFarPastTheEndAnswersNoSpaceAndStoresNothing)
{
    // One byte at 0xFFF00000 (a 13-byte request) would make a 4 GB file, in memory or on disk.
    test::TempDir dir;
    // The same checks run with the tree kept in memory and with it kept in a folder on disk.
    for (const bool onDisk : {false, true}) {
        sim::HandsetConfig cfg = Rig::Empty();
        if (onDisk)
            cfg.efs.stateDir = dir.File("state");
        Rig r(cfg);
        // 4 << 20 is 4194304 bytes, the default largest file.
        EXPECT_EQ(U32At(r.Send(Fs(1)), 16), 4u << 20) << "the query gives the largest file";
        // 0x42 creates the file; 0x442 further down adds the append bit to it.
        const std::int32_t fd = r.Open("/big.bin", 0x42);
        ASSERT_GE(fd, 0);
        const Req far = Fs(5).U32(static_cast<std::uint32_t>(fd)).U32(0xFFF00000).U8(0x5A);
        // 4 header bytes, 4 for the descriptor, 4 for the offset and 1 data byte make 13.
        ASSERT_EQ(far.b.size(), 13u);
        const Bytes reply = r.Send(far);
        // 28 is the no-space error, and nothing is counted as written.
        EXPECT_EQ(U32At(reply, 16), 28u) << onDisk;
        EXPECT_EQ(U32At(reply, 12), 0u) << onDisk;
        // The file's size is still 0, so the offset did not stretch it.
        EXPECT_EQ(U32At(r.Send(Fs(17).U32(static_cast<std::uint32_t>(fd))), 12), 0u) << onDisk;
        EXPECT_EQ(r.Tree().UsedBytes(), 0u) << onDisk;
        // Nothing written leaves the file as it was, wherever the offset points.
        EXPECT_EQ(U32At(r.Send(Fs(5).U32(static_cast<std::uint32_t>(fd)).U32(0xFFF00000)), 16), 0u) << onDisk;
        EXPECT_EQ(r.Tree().UsedBytes(), 0u) << onDisk;
        if (onDisk) {
            EXPECT_EQ(std::filesystem::file_size(dir.File("state/big.bin")), 0u);
        }
    }
}

TEST(EfsSim, WritesPastTheFileOrTotalBoundAnswerNoSpace)
{
    sim::HandsetConfig cfg = Rig::Empty();
    // Each file may hold at most 4096 bytes, and all files together at most 6144.
    cfg.efs.maxFileSize = 4096;
    cfg.efs.maxTotalSize = 6144;
    Rig r(cfg);
    const std::int32_t a = r.Open("/a.bin", 0x42);
    const std::int32_t b = r.Open("/b.bin", 0x42);
    const std::int32_t c = r.Open("/c.bin", 0x442); // appends
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    struct Step {
        const char* what;
        std::int32_t fd;
        std::uint32_t offset;
        std::size_t length;
        std::uint32_t error;
        std::uint64_t usedAfter;
    };
    // Traced: a gets 2048 bytes at 2048, so 4096 are used. One byte more on a would make 4097. b
    // gets 2048 bytes, reaching the total of 6144. Writing at 3000 would make b 3001 bytes, 4096 +
    // 3001 > 6144. Appending one byte to c gives 6145. Rewriting b's bytes 1000 to 2047 grows
    // nothing, so it passes.
    const Step steps[] = {
        {"a file up to its bound", a, 2048, 2048, 0, 4096},
        {"one byte past the file bound", a, 4096, 1, 28, 4096},
        {"a gap past the file bound", a, 8000, 1, 28, 4096},
        {"another file within the total", b, 0, 2048, 0, 6144},
        {"a gap that passes the total", b, 3000, 1, 28, 6144},
        {"an append that passes the total", c, 0, 1, 28, 6144},
        {"rewriting stored bytes on a full file system", b, 1000, 1048, 0, 6144},
    };
    for (const auto& s : steps) {
        const Bytes reply = r.Send(Fs(5).U32(static_cast<std::uint32_t>(s.fd)).U32(s.offset).Raw(Bytes(s.length, 7)));
        EXPECT_EQ(U32At(reply, 16), s.error) << s.what;
        // A success writes the whole length; a refusal writes nothing.
        EXPECT_EQ(U32At(reply, 12), s.error == 0 ? s.length : 0u) << s.what;
        EXPECT_EQ(r.Tree().UsedBytes(), s.usedAfter) << s.what;
    }
    // A removed file gives its room back; a truncated one too.
    EXPECT_EQ(r.Err(Fs(8).Str("/a.bin")), 0u);
    EXPECT_EQ(U32At(r.Send(Fs(5).U32(static_cast<std::uint32_t>(c)).U32(0).Raw(Bytes(2048, 1))), 16), 0u);
    // 0x202 adds the truncate bit, so b drops to 0 bytes and only c's 2048 remain.
    EXPECT_GE(r.Open("/b.bin", 0x202), 0);
    EXPECT_EQ(r.Tree().UsedBytes(), 2048u);

    // The older whole-file command: a block that would pass the file bound is refused and the
    // file keeps its bytes.
    const std::string name = "c.bin";
    // A name length of 6 counts "c.bin" and its zero byte. 2049 bytes alone would fit in 4096, so
    // the refusal comes from adding them to the 2048 bytes c.bin already holds: 4097.
    const Req more = Req{}.U8(0x59).U8(0x05).U8(1).U8(0).U8(0).U32(0).U16(0x00FF).U8(1).U8(0)
                         .U8(static_cast<std::uint8_t>(name.size() + 1)).Str(name).U16(2049).Raw(Bytes(2049, 2));
    // The legacy reply is three bytes: the two command bytes and the error 28.
    EXPECT_EQ(r.Send(more), (Bytes{0x59, 0x05, 28}));
    EXPECT_EQ(r.Tree().GetFile(name), Bytes(2048, 1));
    // The tree refuses the same bound directly, and the file is not left half made.
    EXPECT_FALSE(r.Tree().PutFile("d.bin", Bytes(4097, 3)));
    EXPECT_EQ(r.Tree().KindOf("d.bin"), sim::NodeKind::None);
}

TEST(EfsSim, ErrorsAsTheFileSystemGivesThem)
{
    Rig r(Rig::Empty());
    // PutFile makes the missing parent folder, so /full exists as a folder for the cases below.
    r.Tree().PutFile("full/one.txt", {1, 2, 3});
    r.Tree().MakeDirs("empty");
    // 129 characters is one past the longest name of 128 that the query reports.
    const std::string longName(129, 'n');
    struct Case {
        const char* what;
        Req request;
        std::size_t errorAt;
        std::uint32_t error;
    };
    // 0xC1 is 0x41 with the exclusive bit. For an access check (operation 20), a mode byte goes
    // before the path. The empty path, like "/", names the root.
    const Case cases[] = {
        {"stat of a missing file", Fs(15).Str("/full/none"), 4, 2},
        {"stat below a file", Fs(15).Str("/full/one.txt/x"), 4, 20},
        {"open of a missing file", Fs(2).U32(0).U32(0).Str("/nothing"), 8, 2},
        {"open of a folder", Fs(2).U32(0).U32(0).Str("/full"), 8, 21},
        {"create in a missing folder", Fs(2).U32(0x41).U32(1).Str("/no/such.txt"), 8, 2},
        {"exclusive create of an existing file", Fs(2).U32(0xC1).U32(1).Str("/full/one.txt"), 8, 17},
        {"removing a folder as a file", Fs(8).Str("/full"), 4, 6},
        {"removing the root as a file", Fs(8).Str("/"), 4, 6},
        {"removing the empty path as a file", Fs(8).Str(""), 4, 6},
        {"opening the root", Fs(2).U32(0).U32(0).Str(""), 8, 21},
        {"removing a missing file", Fs(8).Str("/full/two.txt"), 4, 2},
        {"removing a folder that is not empty", Fs(10).Str("/full"), 4, 39},
        {"removing a file as a folder", Fs(10).Str("/full/one.txt"), 4, 20},
        {"making an existing folder", Fs(9).U16(0777).Str("/empty"), 4, 17},
        {"making a folder in a missing one", Fs(9).U16(0777).Str("/a/b"), 4, 2},
        {"a name that is too long", Fs(9).U16(0777).Str("/" + longName), 4, 36},
        {"listing a file", Fs(11).Str("/full/one.txt"), 8, 20},
        {"listing a missing folder", Fs(11).Str("/none"), 8, 2},
        {"reading a closed descriptor", Fs(4).U32(7).U32(16).U32(0), 16, 9},
        {"reading an unknown listing", Fs(12).U32(99).U32(1), 12, 9},
        {"reading link of a file", Fs(7).Str("/full/one.txt"), 4, 22},
        {"access to a missing file", Fs(20).U8(4).Str("/none"), 4, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Err(c.request, c.errorAt), c.error) << c.what;
    // Removing a folder succeeds only once it is empty, and the tree then no longer has it.
    EXPECT_EQ(r.Err(Fs(10).Str("/empty")), 0u);
    EXPECT_EQ(r.Tree().KindOf("empty"), sim::NodeKind::None);
}

TEST(EfsSim, ListingsComeInAStableOrderAndEndWithAnEmptyName)
{
    Rig r(Rig::Empty());
    // Characters such as : * ? are kept in names as they are.
    for (const char* name : {"zeta.txt", "Alpha.txt", "beta.txt", "a:b*c?.txt"})
        r.Tree().PutFile(std::string("/mix/") + name, {0});
    r.Tree().MakeDirs("/mix/sub");
    // Files and folders are sorted together by byte value, so the capital 'A' comes before 'a',
    // and "a:b" before "beta".
    const std::vector<std::string> expected = {"Alpha.txt", "a:b*c?.txt", "beta.txt", "sub/", "zeta.txt"};
    EXPECT_EQ(r.List("/mix"), expected);
    // A trailing slash, or no leading slash, lists the same folder.
    EXPECT_EQ(r.List("mix/"), expected);
    EXPECT_EQ(r.List("/mix/sub"), std::vector<std::string>{});
    // The empty path names the root, as "/" does.
    EXPECT_EQ(r.List(""), std::vector<std::string>{"mix/"});
    EXPECT_EQ(r.List("/"), std::vector<std::string>{"mix/"});

    // Past the end the handset keeps answering the empty entry.
    const Bytes o = r.Send(Fs(11).Str("/mix/sub"));
    // Entry 5 of an empty folder is past the end.
    const Bytes e = r.Send(Fs(12).U32(U32At(o, 4)).U32(5));
    EXPECT_EQ(U32At(e, 12), 0u);
    // 41 bytes: the name field at 40 holds only its terminating zero.
    ASSERT_EQ(e.size(), 41u);
    EXPECT_EQ(e[40], 0);
}

TEST(EfsSim, RenameLinksModeAndAccess)
{
    Rig r(Rig::Empty());
    r.Tree().PutFile("/a/f.txt", {1, 2});
    r.Tree().MakeDirs("/b");
    // Operation 14 renames: the old path, then the new one, each ending in a zero byte.
    EXPECT_EQ(r.Err(Fs(14).Str("/a/f.txt").Str("/b/g.txt")), 0u);
    EXPECT_EQ(r.Tree().KindOf("/a/f.txt"), sim::NodeKind::None);
    EXPECT_EQ(r.Tree().GetFile("/b/g.txt"), (Bytes{1, 2}));
    // Moving a folder into itself is refused with 22.
    EXPECT_EQ(r.Err(Fs(14).Str("/a").Str("/a/inside")), 22u);

    // Operation 6 makes a link: the target comes first, then the link's own path.
    EXPECT_EQ(r.Err(Fs(6).Str("/b/g.txt").Str("/link")), 0u);
    // Operation 7 reads the link back: the error at 4, the target text from 8.
    const Bytes rl = r.Send(Fs(7).Str("/link"));
    EXPECT_EQ(U32At(rl, 4), 0u);
    EXPECT_EQ(TextAt(rl, 8), "/b/g.txt");
    const Bytes st = r.Send(Fs(15).Str("/link"));
    EXPECT_EQ(U32At(st, 12), 2u); // followed to the file
    // Operation 16 stats the link itself. Masking with 0170000 keeps the type bits, and 0120000 is
    // the link type.
    const Bytes lst = r.Send(Fs(16).Str("/link"));
    ASSERT_EQ(lst.size(), 24u);
    EXPECT_EQ(U32At(lst, 8) & 0170000u, 0120000u);
    // The tree follows the link as stat does.
    EXPECT_EQ(r.Tree().GetFile("/link"), (Bytes{1, 2}));

    // Operation 18 sets the mode to 0444. After that, the access check passes for mode 4 and is
    // refused with 13 for mode 2.
    EXPECT_EQ(r.Err(Fs(18).U16(0444).Str("/b/g.txt")), 0u);
    EXPECT_EQ(r.Err(Fs(20).U8(4).Str("/b/g.txt")), 0u);
    EXPECT_EQ(r.Err(Fs(20).U8(2).Str("/b/g.txt")), 13u);

    // A link that leads to itself ends in the loop error.
    EXPECT_EQ(r.Err(Fs(6).Str("/loop").Str("/loop")), 0u);
    // Following the link to itself ends in error 40.
    EXPECT_EQ(r.Err(Fs(15).Str("/loop")), 40u);
}

TEST(EfsSim, LegacyCommandsAndMakerValues)
{
    sim::HandsetConfig cfg = Rig::Empty();
    cfg.efs.fsId1 = 0x1234;
    cfg.efs.fsId2 = 0x00AB;
    cfg.efs.makerValues = {{0, 7}, {20, 300}};
    Rig r(cfg);

    // A 0 status, then fsId1 and fsId2 as little-endian 16-bit values: 34 12 and AB 00.
    EXPECT_EQ(r.Send(Req{}.U8(0x59).U8(0x0E)), (Bytes{0x59, 0x0E, 0x00, 0x34, 0x12, 0xAB, 0x00}));

    const std::string name = "pim/call_hist_nv.dat";
    Bytes block(88);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i);
    // The name length is 21 (20 characters plus the zero), and the block length is 88.
    Req write = Req{}.U8(0x59).U8(0x05).U8(0).U8(0).U8(1).U32(88).U16(0x00FF).U8(1).U8(0).U8(21).Str(name).U16(88).Raw(block);
    // Besides the name and the block, the fields take 16 bytes: 2 command bytes, 3 single bytes, a
    // 32-bit value, a 16-bit value, 3 more single bytes and the 16-bit block length.
    ASSERT_EQ(write.b.size(), 21u + 88u + 16u);
    EXPECT_EQ(r.Send(write), (Bytes{0x59, 0x05, 0x00}));
    EXPECT_EQ(r.Tree().GetFile(name), block);

    // A legacy read reply has the status at 2, a little-endian 16-bit length at 5 and the data
    // from 11.
    const Bytes read = r.Send(Req{}.U8(0x59).U8(0x04).U8(0).U8(21).Str(name));
    ASSERT_GE(read.size(), 11u);
    EXPECT_EQ(read[2], 0);
    EXPECT_EQ(read[5] | (read[6] << 8), 88);
    EXPECT_EQ(Bytes(read.begin() + 11, read.end()), block);
    const Bytes missing = r.Send(Req{}.U8(0x59).U8(0x04).U8(0).U8(8).Str("pim/none"));
    EXPECT_EQ(missing[2], 2);

    // This folder request gives the length 9 with no terminating zero after the name.
    EXPECT_EQ(r.Send(Req{}.U8(0x59).U8(0x0D).U8(9).Raw(Bytes{'m', 'i', '_', 'm', 'u', 's', 'i', 'c', 'a'})),
              (Bytes{0x59, 0x0D, 0x00}));
    EXPECT_EQ(r.Tree().KindOf("mi_musica"), sim::NodeKind::Dir);
    // An unknown legacy command gets the 0x13 refusal.
    EXPECT_EQ(r.Send(Req{}.U8(0x59).U8(0x33))[0], 0x13);

    // The reply repeats the 16-bit index, then gives the value as 32 bits little-endian: 300 is
    // 0x012C, so 2C 01.
    EXPECT_EQ(r.Send(Req{}.U8(0xFA).U16(0).U8(0).U8(0)), (Bytes{0xFA, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(r.Send(Req{}.U8(0xFA).U16(20).U8(0).U8(0)), (Bytes{0xFA, 20, 0, 0, 0x2C, 0x01, 0, 0}));
    // Index 21 is not in makerValues, so byte 3 is 1.
    EXPECT_EQ(r.Send(Req{}.U8(0xFA).U16(21).U8(0).U8(0))[3], 1); // not configured: refused
}

TEST(EfsSim, FaultsFailOrSilenceOneFile)
{
    sim::HandsetConfig cfg = Rig::Empty();
    // The fault path matches the file whether or not it starts with a slash; 5 is the error the
    // failing reads get.
    cfg.efs.faults.push_back({"/x/bad.bin", 4, 1, 2, 5, false}); // the 2nd and 3rd reads fail
    // This rule silences the first stat of quiet.bin instead of failing it.
    cfg.efs.faults.push_back({"x/quiet.bin", 15, 0, 1, 0, true});
    Rig r(cfg);
    r.Tree().PutFile("x/bad.bin", Bytes(100, 1));
    r.Tree().PutFile("x/quiet.bin", Bytes(10, 2));
    const std::int32_t fd = r.Open("x/bad.bin", 0);
    ASSERT_GE(fd, 0);
    const auto readErr = [&] { return r.Err(Fs(4).U32(static_cast<std::uint32_t>(fd)).U32(10).U32(0), 16); };
    EXPECT_EQ(readErr(), 0u);
    EXPECT_EQ(readErr(), 5u);
    EXPECT_EQ(readErr(), 5u);
    EXPECT_EQ(readErr(), 0u);
    const auto& st = r.h.handset.State().efs;
    // The failed reads are counted as well: 4 reads in all. The log keeps the path without its
    // leading slash.
    EXPECT_EQ(st.opCounts.at(4), 4);
    EXPECT_EQ(st.opLog.back(), (std::pair<std::uint16_t, std::string>{4, "x/bad.bin"}));
    // The first stat gets no reply at all; the next one is answered with success.
    EXPECT_TRUE(r.Send(Fs(15).Str("/x/quiet.bin")).empty());
    EXPECT_EQ(r.Err(Fs(15).Str("/x/quiet.bin")), 0u);
}

TEST(EfsSim, FactoryTreeIsThereByDefault)
{
    // Without Rig::Empty the default tree is loaded.
    Rig r;
    for (const char* folder : {"pim", "sms", "mms", "sch", "alarm", "brew/16452/mp", "brew/16452/mf",
                               "brew/16452/ms", "brew/16452/lk/lc", "dload", "eri"})
        EXPECT_EQ(r.Tree().KindOf(folder), sim::NodeKind::Dir) << folder;
    ASSERT_TRUE(r.Tree().GetFile("eri/eri.bin"));
    // The phonebook file's size is a multiple of 385.
    EXPECT_EQ(r.Tree().GetFile("pim/pbentry.dat")->size() % 385, 0u);

    int files = 0;
    // std::function lets the lambda call itself for each subfolder.
    std::function<void(const std::string&)> walk = [&](const std::string& dir) {
        for (const auto& name : r.Tree().ListNames(dir)) {
            const std::string path = dir + "/" + name;
            if (r.Tree().KindOf(path) == sim::NodeKind::Dir)
                walk(path);
            else
                ++files;
        }
    };
    // The empty path names the root.
    walk("");
    EXPECT_GE(files, 200);
    EXPECT_LE(files, 600);
}

TEST(EfsSim, AnErasedDataAreaHoldsTheFactoryTreeAgain)
{
    Rig r;
    // A copy of the root's names taken before any change.
    const auto factory = r.Tree().ListNames("");
    r.Tree().PutFile("pim/mine.dat", {1});
    r.Tree().PutFile("extra/x.bin", {2});
    const std::int32_t fd = r.Open("/pim/mine.dat", 0);
    ASSERT_GE(fd, 0);
    // Erasing brings back the factory tree, drops the added files and folders, and closes the
    // descriptor opened above.
    r.h.handset.EraseDataArea();
    EXPECT_EQ(r.Tree().ListNames(""), factory);
    EXPECT_EQ(r.Tree().KindOf("pim/mine.dat"), sim::NodeKind::None);
    EXPECT_EQ(r.Tree().OpenDescriptors(), 0);

    // With the default tree turned off, erasing leaves an empty root.
    Rig e(Rig::Empty());
    e.Tree().PutFile("pim/mine.dat", {1});
    e.h.handset.EraseDataArea();
    EXPECT_TRUE(e.Tree().ListNames("").empty());
}

TEST(EfsSim, StateFolderHoldsTheTreeAndNothingLeavesIt)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel runs from sharing a folder; remove_all first clears what an
    // earlier run left.
    const fs::path base = fs::temp_directory_path() / ("tn6200-efs-sim-" + std::to_string(::getpid()));
    fs::remove_all(base);
    const fs::path state = base / "state";
    sim::HandsetConfig cfg = Rig::Empty();
    cfg.efs.stateDir = state.string();
    {
        Rig r(cfg);
        ASSERT_EQ(r.Err(Fs(9).U16(0777).Str("/pim")), 0u);
        const std::int32_t fd = r.Open("/pim/a:b*c.dat", 0x41);
        ASSERT_GE(fd, 0);
        r.Send(Fs(5).U32(static_cast<std::uint32_t>(fd)).U32(0).Raw(Bytes{'h', 'i'}));
        r.Send(Fs(3).U32(static_cast<std::uint32_t>(fd)));
        // Climbing above the root stays at the root.
        const std::int32_t up = r.Open("../../../escaped.txt", 0x41);
        ASSERT_GE(up, 0);
        r.Send(Fs(3).U32(static_cast<std::uint32_t>(up)));
        EXPECT_EQ(r.Err(Fs(9).U16(0777).Str("/pim/../../outside")), 0u);
        // A link to a path above the root also stays inside.
        EXPECT_EQ(r.Err(Fs(6).Str("/../../../").Str("/pim/up")), 0u);
        const std::int32_t via = r.Open("/pim/up/via.txt", 0x41);
        ASSERT_GE(via, 0);
        r.Send(Fs(3).U32(static_cast<std::uint32_t>(via)));
    }
    std::ifstream in(state / "pim" / "a:b*c.dat");
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "hi");
    EXPECT_TRUE(fs::exists(state / "escaped.txt"));
    EXPECT_TRUE(fs::is_directory(state / "outside"));
    EXPECT_TRUE(fs::exists(state / "via.txt"));
    // base holds only the state folder, so nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 1);

    // A handset started on the same folder finds the tree again (and adds no factory files).
    sim::HandsetConfig again;
    again.efs.stateDir = state.string();
    Rig r2(again);
    EXPECT_EQ(r2.Tree().GetFile("pim/a:b*c.dat"), (Bytes{'h', 'i'}));
    // Only "hi" holds bytes; escaped.txt and via.txt are empty.
    EXPECT_EQ(r2.Tree().UsedBytes(), 2u); // what the folder held is counted against the bounds
    EXPECT_EQ(r2.Tree().KindOf("sms"), sim::NodeKind::None);
    fs::remove_all(base);
}

} // namespace
} // namespace tn6200
