// The file-system packets: exact request bytes and lengths, and replies read only as far as
// they arrived.
#include "efs/efs_packets.h"
#include "tn6200/diag_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tn6200::efs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays out a 32-bit value least significant byte first, so 0x1234 gives 34 12 00 00, the order
// every multi-byte field below is expected in.
Bytes Le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Path fields go out NUL-terminated, so each string adds its length plus one byte.
Bytes Str(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// The four-byte header shared by the file-system requests and replies, with the operation code in
// the third byte.
Bytes Hdr(std::uint8_t op) { return {0x4B, 0x13, op, 0x00}; }

TEST(EfsPackets, EveryRequestHasItsLayoutAndExactLength)
{
    const Bytes data = {0xAA, 0xBB, 0xCC};
    struct Case {
        const char* what;
        std::function<int(Request)> build;
        Bytes expected;
    };
    // Mode words are two little-endian bytes: 0x1FF gives FF 01 and octal 0644 (420, 0x1A4) gives
    // A4 01. Access takes a single mode byte.
    const std::vector<Case> cases = {
        {"open", [](Request r) { return BuildOpen(r, "/pim/a", 0x41, 1); },
         Cat({Hdr(2), Le32(0x41), Le32(1), Str("/pim/a")})},
        {"close", [](Request r) { return BuildClose(r, 7); }, Cat({Hdr(3), Le32(7)})},
        {"read", [](Request r) { return BuildRead(r, 3, 512, 1024); }, Cat({Hdr(4), Le32(3), Le32(512), Le32(1024)})},
        {"write", [&](Request r) { return BuildWrite(r, 3, 2048, data); }, Cat({Hdr(5), Le32(3), Le32(2048), data})},
        {"symlink", [](Request r) { return BuildSymlink(r, "/a", "/bc"); }, Cat({Hdr(6), Str("/a"), Str("/bc")})},
        {"read link", [](Request r) { return BuildReadLink(r, "/l"); }, Cat({Hdr(7), Str("/l")})},
        {"unlink", [](Request r) { return BuildUnlink(r, "eri/eri.bin"); }, Cat({Hdr(8), Str("eri/eri.bin")})},
        {"mkdir", [](Request r) { return BuildMkdir(r, 0x1FF, "/a/b"); }, Cat({Hdr(9), {0xFF, 0x01}, Str("/a/b")})},
        {"rmdir", [](Request r) { return BuildRmdir(r, "/a"); }, Cat({Hdr(10), Str("/a")})},
        {"opendir", [](Request r) { return BuildOpendir(r, "/sms"); }, Cat({Hdr(11), Str("/sms")})},
        {"readdir", [](Request r) { return BuildReaddir(r, 0x1234, 2); }, Cat({Hdr(12), Le32(0x1234), Le32(2)})},
        {"closedir", [](Request r) { return BuildClosedir(r, 9); }, Cat({Hdr(13), Le32(9)})},
        {"rename", [](Request r) { return BuildRename(r, "/x", "/yy"); }, Cat({Hdr(14), Str("/x"), Str("/yy")})},
        {"stat", [](Request r) { return BuildStat(r, "/pim"); }, Cat({Hdr(15), Str("/pim")})},
        {"lstat", [](Request r) { return BuildLstat(r, "/pim"); }, Cat({Hdr(16), Str("/pim")})},
        {"fstat", [](Request r) { return BuildFstat(r, 5); }, Cat({Hdr(17), Le32(5)})},
        {"chmod", [](Request r) { return BuildChmod(r, 0644, "/f"); }, Cat({Hdr(18), {0xA4, 0x01}, Str("/f")})},
        {"access", [](Request r) { return BuildAccess(r, 4, "/f"); }, Cat({Hdr(20), {0x04}, Str("/f")})},
        {"legacy identification", [](Request r) { return BuildFsCounters(r); }, {0x59, 0x0E}},
        {"maker value", [](Request r) { return BuildMakerQuery(r, 21); }, {0xFA, 21, 0, 0, 0}},
        {"version", [](Request r) { return BuildVersionQuery(r); }, {0x00}},
    };
    for (const auto& c : cases) {
        diag_req_type req;
        // Filling with 0xEE first means a byte the builder left unwritten shows up as 0xEE in the
        // comparison instead of a lucky zero.
        std::fill(std::begin(req.bytes), std::end(req.bytes), 0xEE);
        const int n = c.build(req.bytes);
        // The length is asserted first, so a wrong count stops the test before bytes are compared
        // over the wrong range.
        ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(Bytes(req.bytes, req.bytes + n), c.expected) << c.what;
    }
    // The lengths the table gives: 13 + path length for open, 6 + both lengths for rename,
    // 7 + path length for mkdir, 6 + path length for access.
    diag_req_type req{};
    EXPECT_EQ(BuildOpen(req.bytes, "abcd", 0, 0), 13 + 4);
    EXPECT_EQ(BuildRename(req.bytes, "ab", "cde"), 6 + 5);
    EXPECT_EQ(BuildMkdir(req.bytes, 0, "abc"), 7 + 3);
    EXPECT_EQ(BuildAccess(req.bytes, 0, "abc"), 6 + 3);
    EXPECT_EQ(BuildUnlink(req.bytes, "abc"), 5 + 3);
}

TEST(EfsPackets, TimeOutsAreThoseOfTheTable)
{
    // Only read and write get 3000 ms; every other operation in the table waits 1000 ms.
    for (const auto& s : kEfsOps)
        EXPECT_EQ(s.timeoutMs, s.op == EfsOp::Read || s.op == EfsOp::Write ? 3000 : 1000) << s.name;
    EXPECT_EQ(kFsCountersTimeoutMs, 1000);
    EXPECT_EQ(kMakerQueryTimeoutMs, 5000);
}

TEST(EfsPackets, RequestsThatDoNotFitAreNotBuilt)
{
    diag_req_type req{};
    const std::string longest(kMaxPathChars, 'p');
    EXPECT_EQ(BuildStat(req.bytes, longest), 5 + static_cast<int>(kMaxPathChars));
    // One character past kMaxPathChars makes the builder return 0, its result when the request
    // would not fit.
    EXPECT_EQ(BuildStat(req.bytes, longest + "p"), 0);
    EXPECT_EQ(BuildRename(req.bytes, longest, longest), 6 + 2 * static_cast<int>(kMaxPathChars));
    EXPECT_EQ(BuildRename(req.bytes, longest + "p", "b"), 0);
    // A NUL inside the path is refused as well, since the terminator would end the path early.
    EXPECT_EQ(BuildOpen(req.bytes, std::string("a\0b", 3), 0, 0), 0);
    // A record too small for the data.
    std::uint8_t small[16] = {};
    const Bytes data(8, 1);
    // A write needs 4 + 4 + 4 + 8 = 20 bytes, more than the 16-byte record. A read needs exactly
    // 16 and fits, while close needs 8 and only 3 are given.
    EXPECT_EQ(BuildWrite(small, 1, 0, data), 0);
    EXPECT_EQ(BuildRead(small, 1, 512, 0), 16);
    std::uint8_t tiny[3] = {};
    EXPECT_EQ(BuildClose(tiny, 1), 0);
}

TEST(EfsPackets, RepliesAreReadOnlyAsFarAsTheyArrived)
{
    // A read reply that claims more than was asked for or than arrived gives only what is there.
    const Bytes read = Cat({Hdr(4), Le32(1), Le32(0), Le32(4000), Le32(0), {1, 2, 3, 4, 5}});
    // The reply carries 5 data bytes after a count of 4000. With 512 asked, the 5 that arrived are
    // returned; with 3 asked, only 3 are.
    auto r = ParseRead(read, 512);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, 0);
    EXPECT_EQ(r->data.size(), 5u);
    r = ParseRead(read, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.size(), 3u);
    // The error word sits at bytes 16 to 19, so 19 bytes leave it incomplete and the reply is
    // rejected.
    EXPECT_FALSE(ParseRead(Bytes(read.begin(), read.begin() + 19), 512)); // error field cut off

    const Bytes write = Cat({Hdr(5), Le32(1), Le32(0), Le32(9999), Le32(0)});
    // A claimed count of 9999 is capped at the 512 bytes asked for.
    EXPECT_EQ(ParseWrite(write, 512)->written, 512u);

    // A directory entry whose name runs to the end of the reply without its terminator.
    const Bytes entry = Cat({Hdr(12), Le32(1), Le32(1), Le32(0), Le32(0), Le32(0100777), Le32(10), Le32(1),
                             Le32(2), Le32(3), {'a', 'b'}});
    // The name starts after the 40 bytes of header and nine words. The size is the sixth word and
    // createTime the last.
    auto e = ParseReaddir(entry);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "ab");
    EXPECT_FALSE(e->terminated);
    EXPECT_EQ(e->info.size, 10u);
    EXPECT_EQ(e->info.createTime, 3);
    // Cut at the 40 fixed bytes and followed by a single NUL, the entry has an empty, terminated
    // name.
    const Bytes end = Cat({Bytes(entry.begin(), entry.begin() + 40), {0}});
    EXPECT_EQ(ParseReaddir(end)->name, "");
    EXPECT_TRUE(ParseReaddir(end)->terminated);

    // Sizes are unsigned: 0x80000000 and up are sizes, not negative numbers.
    const Bytes stat = Cat({Hdr(15), Le32(0), Le32(0040777), Le32(0x80000010), Le32(2), Le32(4), Le32(5), Le32(6)});
    auto s = ParseStat(stat);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->info.mode, 0040777);
    EXPECT_EQ(s->info.size, 0x80000010u);
    EXPECT_EQ(s->info.linkCount, 2);
    EXPECT_EQ(s->info.createTime, 6);
    // Dropping the last byte removes part of createTime, and a short reply is refused rather than
    // half read.
    EXPECT_FALSE(ParseStat(Bytes(stat.begin(), stat.end() - 1)));
    // The operation byte is 15 where lstat expects 16.
    EXPECT_FALSE(ParseLstat(stat)); // another operation's reply

    struct Bad {
        const char* what;
        Bytes reply;
    };
    // Each reply is wrong in one respect: it is empty, it has a different leading byte before the
    // header, a different second header byte, a different operation code, or only two of the four
    // error bytes.
    const Bad bad[] = {
        {"empty", {}},
        {"bad command reply", Cat({{0x13}, Hdr(8), Str("/x")})},
        {"other subsystem", {0x4B, 0x12, 0x08, 0x00, 0, 0, 0, 0}},
        {"other operation", Cat({Hdr(9), Le32(0)})},
        {"error field cut off", Cat({Hdr(8), {0, 0}})},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(ParseError(b.reply, EfsOp::Unlink)) << b.what;
    EXPECT_EQ(ParseError(Cat({Hdr(8), Le32(6)}), EfsOp::Unlink), 6);
    // An open reply has its handle word first, so the error is the second word: 2, not the
    // 0xFFFFFFFF handle.
    EXPECT_EQ(ParseError(Cat({Hdr(2), Le32(0xFFFFFFFF), Le32(2)}), EfsOp::Open), 2);
}

TEST(EfsPackets, MakerLegacyAndVersionReplies)
{
    // The value is the little-endian word at bytes 4 to 7, here 0x012C = 300. A nonzero byte 3 or
    // a reply shorter than eight bytes gives nothing.
    EXPECT_EQ(ParseMakerValue(Bytes{0xFA, 20, 0, 0, 0x2C, 0x01, 0, 0}), 300u);
    EXPECT_FALSE(ParseMakerValue(Bytes{0xFA, 20, 0, 1, 0x2C, 0x01, 0, 0}));
    EXPECT_FALSE(ParseMakerValue(Bytes{0xFA, 20, 0, 0, 0x2C}));
    // The third byte must be 0, and two 16-bit little-endian values follow, here 0x1234 and 0xAB.
    // A reply cut after the first byte of the first value is refused.
    auto c = ParseFsCounters(Bytes{0x59, 0x0E, 0, 0x34, 0x12, 0xAB, 0});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->first, 0x1234);
    EXPECT_EQ(c->second, 0xAB);
    EXPECT_FALSE(ParseFsCounters(Bytes{0x59, 0x0E, 1, 0x34, 0x12, 0xAB, 0}));
    EXPECT_FALSE(ParseFsCounters(Bytes{0x59, 0x0E, 0, 0x34}));

    Bytes version(60, 'x');
    version[0] = 0x00;
    const std::string dir = "t80kpv01";
    // The folder name is read from offset 39, upper-cased and limited to eight characters, which
    // is why the trailing 'x' bytes are ignored. It also ends at a NUL or at the reply's end, so
    // 42 bytes give three characters and 39 give none.
    std::copy(dir.begin(), dir.end(), version.begin() + 39);
    EXPECT_EQ(ParseVersionDir(version), "T80KPV01");
    version[43] = 0;
    EXPECT_EQ(ParseVersionDir(version), "T80K");
    EXPECT_EQ(ParseVersionDir(Bytes(version.begin(), version.begin() + 42)), "T80");
    EXPECT_FALSE(ParseVersionDir(Bytes(version.begin(), version.begin() + 39)));
}

} // namespace
} // namespace tn6200::efs
