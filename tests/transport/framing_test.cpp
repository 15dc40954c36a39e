// Frame building and checking: the worked examples, stuffing, the residue test and the splitter.
#include "tn6200/async.h"
#include "transport/hdlc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds each frame with a fresh CAsync and copies the first m_nTxLen bytes of its transmit
// buffer, so no call sees what an earlier one left behind.
Bytes Encode(const Bytes& payload)
{
    CAsync a;
    a.EncodeFrame(payload.data(), static_cast<int>(payload.size()));
    return Bytes(a.m_TxBuf, a.m_TxBuf + a.m_nTxLen);
}

// One worked example: the payload handed to EncodeFrame and the exact bytes expected on the line,
// closing flag included.
struct EncodeCase {
    Bytes payload;
    Bytes wire;
};
// Lets gtest name a failing case by its payload length instead of printing both byte vectors.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.payload.size() << "-byte payload"; }

class EncodeExamples : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeExamples, GivesTheWireBytes) { EXPECT_EQ(Encode(GetParam().payload), GetParam().wire); }

// Each wire is the payload, then two check bytes, then one 0x7E, with no opening flag. A 0x7E or
// 0x7D in the payload goes out as 0x7D followed by the byte XOR 0x20, so {0x7E} becomes 0x7D 0x5E
// and {0x0C, 0x7D} carries 0x7D 0x5D. An empty payload still gets its two check bytes.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, EncodeExamples,
    ::testing::Values(EncodeCase{{0x0C}, {0x0C, 0x14, 0x3A, 0x7E}}, EncodeCase{{0x00}, {0x00, 0x78, 0xF0, 0x7E}},
                      EncodeCase{{0x01}, {0x01, 0xF1, 0xE1, 0x7E}}, EncodeCase{{0x3A}, {0x3A, 0xA1, 0x6E, 0x7E}},
                      EncodeCase{{0x7E}, {0x7D, 0x5E, 0x81, 0x6A, 0x7E}},
                      EncodeCase{{0x0C, 0x7D}, {0x0C, 0x7D, 0x5D, 0x85, 0x0E, 0x7E}},
                      EncodeCase{{}, {0x00, 0x00, 0x7E}},
                      EncodeCase{{0x03, 0x00, 0x01}, {0x03, 0x00, 0x01, 0x21, 0x38, 0x7E}}));

TEST(Encode, OnlyFlagAndEscapeAreStuffed)
{
    // All 256 byte values in order, so byte b sits at index b until the first escape pair shifts
    // what follows.
    Bytes all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<std::uint8_t>(b));
    const Bytes wire = Encode(all);
    // 254 plain bytes, two escaped pairs, check bytes (each one or two bytes), closing flag.
    std::size_t escapes = 0;
    // Counts escape pairs, stepping over the byte after each 0x7D so that an escaped 0x5D is never
    // counted twice; the loop stops before the closing flag.
    for (std::size_t i = 0; i + 1 < wire.size(); ++i)
        if (wire[i] == 0x7D)
            ++escapes, ++i;
    // The payload's 0x7D and 0x7E give two pairs, and check bytes may add more, so the count is
    // only a lower bound.
    EXPECT_GE(escapes, 2u);
    // These values are all below 0x7D, so nothing before them has been stuffed and each still sits
    // at its own index; 0x11 and 0x13 show that flow-control characters are sent as they are.
    for (int b : {0x00, 0x11, 0x13, 0x1F})
        EXPECT_EQ(wire[static_cast<std::size_t>(b)], b); // control characters pass as they are
    EXPECT_EQ(wire.back(), 0x7E);
}

TEST(Encode, CheckByteEqualToAFlagIsEscaped)
{
    // Find a payload whose check sequence holds a 0x7E or 0x7D byte, and see it stuffed.
    for (int b = 0; b < 65536; ++b) {
        // Two-byte payloads over every value, low byte first, tried until one gives a check byte
        // that the encoder must stuff.
        const Bytes p{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8)};
        const std::uint16_t fcs = hdlc::Fcs(p.data(), p.size());
        // A low check byte equal to the flag or a high one equal to the escape forces an escape
        // pair inside the check bytes.
        if ((fcs & 0xFF) == 0x7E || (fcs >> 8) == 0x7D) {
            const Bytes wire = Encode(p);
            CAsync a;
            // The length leaves out the closing flag; DecodeFrame unstuffs the frame and returns 1
            // when the check holds.
            ASSERT_EQ(a.DecodeFrame(wire.data(), static_cast<int>(wire.size() - 1)), 1);
            // Two payload bytes plus two check bytes after unstuffing, so the stuffed check byte
            // was read back as a single byte.
            EXPECT_EQ(a.m_nRxLen, 4);
            // No 0x7E may appear before the last byte, or a receiver would end the frame early.
            for (std::size_t i = 0; i + 1 < wire.size(); ++i)
                EXPECT_NE(wire[i], 0x7E);
            return;
        }
    }
    FAIL() << "no payload with such a check byte";
}

TEST(Encode, LargestRequestOfFlagsFitsAndLargerBuildsNothing)
{
    CAsync a;
    // Every byte a flag is the worst case for stuffing: kDiagReqSize bytes become 2 ×
    // kDiagReqSize, and at least two check bytes and the flag follow, hence the bound 2 ×
    // kDiagReqSize + 3, which must still fit CAsync::kTxBufSize.
    Bytes flags(kDiagReqSize, 0x7E);
    a.EncodeFrame(flags.data(), static_cast<int>(flags.size()));
    // Every payload byte escaped, then the check bytes (escaped or not) and the flag.
    EXPECT_GE(a.m_nTxLen, 2 * static_cast<int>(kDiagReqSize) + 3);
    EXPECT_LE(a.m_nTxLen, CAsync::kTxBufSize);
    Bytes more(kDiagReqSize + 1, 0x7E);
    // One byte over kDiagReqSize builds nothing and sets m_nTxLen to 0, even though the same
    // CAsync held a full frame just before; a negative length does the same.
    a.EncodeFrame(more.data(), static_cast<int>(more.size()));
    EXPECT_EQ(a.m_nTxLen, 0);
    a.EncodeFrame(more.data(), -1);
    EXPECT_EQ(a.m_nTxLen, 0);
}

TEST(Decode, IntactAndAlteredFrames)
{
    // The first worked example without its closing flag: 0x0C and its two check bytes.
    const Bytes frame{0x0C, 0x14, 0x3A};
    CAsync a;
    // A good frame returns 1, and m_nRxLen counts the check bytes as well as the payload.
    EXPECT_EQ(a.DecodeFrame(frame.data(), 3), 1);
    EXPECT_EQ(a.m_nRxLen, 3);
    // Flips each of the 24 bits in turn; any single flipped bit must make the check fail.
    for (int bit = 0; bit < 24; ++bit) {
        Bytes bad = frame;
        bad[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        // A flip that produces a flag or escape byte would change the framing rather than the
        // content, so those flips are left out.
        if (bad[static_cast<std::size_t>(bit / 8)] == 0x7D || bad[static_cast<std::size_t>(bit / 8)] == 0x7E)
            continue;
        // The same CAsync is reused, and each call fills the receive buffer afresh: a failing
        // frame is still unstuffed into m_RxBuf with m_nRxLen set, so its bytes can be read back.
        EXPECT_EQ(a.DecodeFrame(bad.data(), 3), 0) << "bit " << bit;
        EXPECT_EQ(a.m_nRxLen, 3);
        EXPECT_EQ(Bytes(a.m_RxBuf, a.m_RxBuf + 3), bad);
    }
}

TEST(Decode, LoneEscapeAtTheEndPairsWithTheClosingFlagAndFails)
{
    // The last byte is an escape with nothing after it within the given length.
    const Bytes frame{0x0C, 0x14, 0x3A, 0x7D};
    CAsync a;
    // The escape pairs with the implied closing flag, storing 0x7E XOR 0x20 = 0x5E as a fourth
    // byte, and the check then fails.
    EXPECT_EQ(a.DecodeFrame(frame.data(), 4), 0);
    EXPECT_EQ(a.m_nRxLen, 4);
    EXPECT_EQ(a.m_RxBuf[3], 0x5E);
}

TEST(Decode, RoundTripsRandomPayloads)
{
    // A fixed seed makes a failure repeat. The lengths sit on both sides of 8 and 64 and reach
    // 2048, and an empty payload is included.
    std::mt19937 rng(7);
    for (int len : {0, 1, 7, 8, 9, 63, 64, 1000, 2048}) {
        Bytes p(static_cast<std::size_t>(len));
        for (auto& b : p)
            b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0x7D + rng() % 2 : rng());
        const Bytes wire = Encode(p);
        CAsync a;
        ASSERT_EQ(a.DecodeFrame(wire.data(), static_cast<int>(wire.size() - 1)), len == 0 ? 1 : 1);
        // len payload bytes plus two check bytes, so only the first len bytes are compared with
        // the payload.
        ASSERT_EQ(a.m_nRxLen, len + 2);
        EXPECT_EQ(Bytes(a.m_RxBuf, a.m_RxBuf + len), p);
    }
}

TEST(Crc, SlicedRunMatchesTheTableStep)
{
    std::mt19937 rng(1);
    Bytes p(1031);
    for (auto& b : p)
        b = static_cast<std::uint8_t>(rng());
    // This is the byte-at-a-time reference: CAsync::CrcUpdate is applied to each byte, starting
    // from hdlc::kCrcInit. hdlc::CrcRun over the whole buffer must give the same value, and
    // because 1031 is odd, any stepping over several bytes at once must also handle a short tail.
    std::uint16_t slow = hdlc::kCrcInit;
    for (auto b : p)
        slow = CAsync::CrcUpdate(slow, b);
    EXPECT_EQ(hdlc::CrcRun(p.data(), p.size()), slow);
}

TEST(Escape, OnlyTheTwoSpecialBytes)
{
    std::uint8_t out = 0;
    // For the flag and the escape, EscapeByte returns 1 and puts the second byte of the pair, the
    // input XOR 0x20, in out; any other byte returns 0 with out set to the byte itself.
    EXPECT_EQ(CAsync::EscapeByte(0x7E, out), 1);
    EXPECT_EQ(out, 0x5E);
    EXPECT_EQ(CAsync::EscapeByte(0x7D, out), 1);
    EXPECT_EQ(out, 0x5D);
    EXPECT_EQ(CAsync::EscapeByte(0x11, out), 0);
    EXPECT_EQ(out, 0x11);
}

// Pushes bytes until the first event other than None and returns that event; bytes after it are
// never pushed.
hdlc::FrameSplitter::Event Feed(hdlc::FrameSplitter& s, const Bytes& bytes)
{
    auto ev = hdlc::FrameSplitter::Event::None;
    for (auto b : bytes)
        if ((ev = s.Push(b)) != hdlc::FrameSplitter::Event::None)
            break;
    return ev;
}

TEST(Splitter, LeadingFlagsAreSkippedAndALoneFlagEndsNothing)
{
    hdlc::FrameSplitter s;
    // Flags with nothing between them close no frame; they are kept as leading flags.
    EXPECT_EQ(Feed(s, {0x7E, 0x7E}), hdlc::FrameSplitter::Event::None);
    EXPECT_EQ(Feed(s, {0x0C, 0x14, 0x3A, 0x7E}), hdlc::FrameSplitter::Event::Frame);
    // Size counts the two leading flags, the three data bytes and the closing flag.
    EXPECT_EQ(s.Size(), 6u);
    EXPECT_EQ(s.LeadingFlags(), 2u);
}

TEST(Splitter, DownloadBadCheckNakIsRecognisedOnlyWithItsFlag)
{
    hdlc::FrameSplitter s;
    // The bytes are the last worked example's wire, 0x03 0x00 0x01 with its check, behind an
    // opening flag.
    Feed(s, {0x7E, 0x03, 0x00, 0x01, 0x21, 0x38, 0x7E});
    EXPECT_TRUE(s.IsDloadBadCheckNak());
    s.Reset();
    // Reset empties the accumulation, so without the opening flag the same bytes are an ordinary
    // frame.
    Feed(s, {0x03, 0x00, 0x01, 0x21, 0x38, 0x7E});
    EXPECT_FALSE(s.IsDloadBadCheckNak());
    CAsync a;
    // The first five bytes are the frame without its closing flag; Data() begins at 0x03 because
    // no leading flag was taken in.
    EXPECT_EQ(a.DecodeFrame(s.Data(), 5), 1); // a normal frame with a good check
}

TEST(Splitter, OverflowNeverStoresPastTheCapacity)
{
    // With a capacity of 16, sixteen data bytes are held, and the seventeenth reports Overflow and
    // is not stored.
    hdlc::FrameSplitter s(16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.Push(0x41), hdlc::FrameSplitter::Event::None);
    EXPECT_EQ(s.Push(0x41), hdlc::FrameSplitter::Event::Overflow);
    EXPECT_EQ(s.Size(), 16u);
}

// Reads as they come from the line, through Take, and byte by byte through Push: the same
// frames (each accumulation as it stood at its end) and the same end.
TEST(Splitter, RunsOfReadsGiveTheFramesByteByByteGives)
{
    using Ev = hdlc::FrameSplitter::Event;
    // capacity and idleFlags go to both splitters; kNoIdleLimit keeps any number of leading flags.
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> frames; // accumulations, leading and closing flags included
        Ev last;                   // what the last byte brought
        std::size_t capacity = 64;
        std::size_t idleFlags = hdlc::FrameSplitter::kNoIdleLimit;
    };
    const Bytes a{0x0C, 0x14, 0x3A, 0x7E};
    const Bytes b{0x7E, 0x00, 0x78, 0xF0, 0x7E};
    // In the idle case five flags meet a limit of 2, and only two stay in front of the frame. The
    // closing flag counts against capacity: 15 bytes plus the flag fit in 16, but 16 plus the flag
    // overflow.
    const Case cases[] = {
        {"one frame in one read", {a}, {a}, Ev::Frame},
        {"a frame split across three reads", {{0x0C}, {0x14, 0x3A}, {0x7E}}, {a}, Ev::Frame},
        {"split just before its closing flag", {{0x0C, 0x14, 0x3A}, {0x7E}}, {a}, Ev::Frame},
        {"two frames in one read", {{0x0C, 0x14, 0x3A, 0x7E, 0x7E, 0x00, 0x78, 0xF0, 0x7E}}, {a, b}, Ev::Frame},
        {"a frame, then the start of the next", {{0x0C, 0x14, 0x3A, 0x7E, 0x7E, 0x00}, {0x78, 0xF0, 0x7E}}, {a, b},
         Ev::Frame},
        {"flags alone end nothing", {{0x7E, 0x7E}, {0x7E}}, {}, Ev::None},
        {"leading flags stay with the frame", {{0x7E, 0x7E, 0x0C}, {0x14, 0x3A, 0x7E}}, {{0x7E, 0x7E, 0x0C, 0x14, 0x3A, 0x7E}},
         Ev::Frame},
        {"idle flags beyond the limit are not kept", {{0x7E, 0x7E, 0x7E, 0x7E, 0x7E}, {0x0C, 0x14, 0x3A, 0x7E}},
         {{0x7E, 0x7E, 0x0C, 0x14, 0x3A, 0x7E}}, Ev::Frame, 64, 2},
        {"an escaped flag is data", {{0x7D, 0x5E, 0x81}, {0x6A, 0x7E}}, {{0x7D, 0x5E, 0x81, 0x6A, 0x7E}}, Ev::Frame},
        {"more than the capacity before a flag", {Bytes(10, 0x41), Bytes(10, 0x41)}, {}, Ev::Overflow, 16},
        {"a closing flag one past the capacity", {Bytes(16, 0x41), {0x7E}}, {}, Ev::Overflow, 16},
        {"a frame that fills the capacity exactly", {Bytes(15, 0x41), {0x7E}}, {[] {
                                                                                 Bytes f(15, 0x41);
                                                                                 f.push_back(0x7E);
                                                                                 return f;
                                                                             }()},
         Ev::Frame, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Through Take, a read at a time, as the transport hands them over.
        hdlc::FrameSplitter runs(c.capacity, c.idleFlags);
        std::vector<Bytes> got;
        Ev last = Ev::None;
        for (const auto& read : c.reads) {
            std::size_t at = 0;
            // The loop stops on Overflow, so a splitter that has failed is fed no more.
            while (at < read.size() && last != Ev::Overflow) {
                std::size_t used = 0;
                // Take consumes the read until it has a frame or runs out, and reports in used how
                // many bytes it took. After a Frame, the rest of the read is fed again once Reset
                // has emptied the accumulation.
                last = runs.Take(read.data() + at, read.size() - at, used);
                ASSERT_LE(used, read.size() - at);
                at += used;
                if (last == Ev::Frame) {
                    got.emplace_back(runs.Data(), runs.Data() + runs.Size());
                    runs.Reset();
                } else if (last == Ev::None) {
                    EXPECT_EQ(at, read.size()) << "all of a read is taken when it ends no frame";
                }
            }
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(last, c.last);
        // Even after an overflow the accumulation never grows past its capacity.
        EXPECT_LE(runs.Size(), c.capacity);

        // Byte by byte.
        hdlc::FrameSplitter bytes(c.capacity, c.idleFlags);
        std::vector<Bytes> one;
        Ev lastOne = Ev::None;
        for (const auto& read : c.reads)
            for (auto byte : read) {
                // This mirrors the Take loop's stop on Overflow, so both runs see the same bytes.
                if (lastOne == Ev::Overflow)
                    break;
                lastOne = bytes.Push(byte);
                if (lastOne == Ev::Frame) {
                    one.emplace_back(bytes.Data(), bytes.Data() + bytes.Size());
                    bytes.Reset();
                }
            }
        EXPECT_EQ(one, c.frames);
        EXPECT_EQ(lastOne, c.last);
    }
}

} // namespace
} // namespace tn6200
