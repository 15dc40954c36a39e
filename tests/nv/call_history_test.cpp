// The call-history packets: read request, read answer, the lifetime totals and the write-back.
#include "nv/call_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The string is built with an explicit length of 21 so that its trailing NUL is kept. The 20
// visible characters alone would give 20.
const std::string kName("pim/call_hist_nv.dat\0", 21);

// Builds a read answer by hand: an 11-byte header whose bytes 5 and 6 hold the declared length low
// byte first, then the data. For example, 88 gives 88 and 0, and 300 would give 0x2C and 0x01.
Bytes ReadAnswer(const Bytes& data, std::size_t declared)
{
    Bytes r(11, 0);
    r[0] = 0x59;
    r[1] = 4;
    r[5] = static_cast<std::uint8_t>(declared & 0xFF);
    r[6] = static_cast<std::uint8_t>(declared >> 8);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// Gives n four-byte values, where value i holds bytes i*16+1 to i*16+4. Values(2) is therefore
// 1,2,3,4,17,18,19,20, so any misplaced byte shows.
Bytes Values(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<std::uint8_t>(i * 16 + k + 1));
    return b;
}

TEST(CallHistory, ReadRequest)
{
    // The request is four header bytes followed by the 21-byte name, which is why the size is 25.
    Bytes want{0x59, 4, 0, 21};
    want.insert(want.end(), kName.begin(), kName.end());
    EXPECT_EQ(BuildCallHistoryRead(), want);
    EXPECT_EQ(BuildCallHistoryRead().size(), 25u);
}

TEST(CallHistory, ReadAnswers)
{
    CallHistoryBlock b;
    ASSERT_TRUE(ParseCallHistoryRead(ReadAnswer(Values(22), 88), b));
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(b.length, 88u);
    EXPECT_EQ(0, std::memcmp(b.data.data(), Values(22).data(), 88));

    ASSERT_TRUE(ParseCallHistoryRead(ReadAnswer(Values(30), 120), b));
    EXPECT_EQ(b.length, 100u); // up to 100 bytes are kept

    // The answer declares 88 bytes but only 8 follow.
    EXPECT_FALSE(ParseCallHistoryRead(ReadAnswer(Values(2), 88), b)); // says more than it holds
    EXPECT_FALSE(b.valid);
    Bytes other = ReadAnswer(Values(2), 8);
    other[0] = 0x13;
    EXPECT_FALSE(ParseCallHistoryRead(other, b));
    EXPECT_FALSE(ParseCallHistoryRead(Bytes{0x59, 4, 0}, b));
    EXPECT_FALSE(ParseCallHistoryRead(ReadAnswer({}, 0), b)); // no file: nothing to restore
    EXPECT_FALSE(ParseCallHistoryRead({}, b));
}

TEST(CallHistory, OnlyTheLifetimeTotalsSurvive)
{
    CallHistoryBlock b;
    // 90 bytes are 22 whole values plus the first 2 bytes of value 22.
    ASSERT_TRUE(ParseCallHistoryRead(ReadAnswer(Values(23), 90), b)); // 22 values and a partial one
    KeepLifetimeTotals(b);
    const Bytes v = Values(23);
    for (std::size_t i = 0; i < 90; ++i) {
        const std::size_t value = i / 4;
        // Only values 4 and 10 (bytes 16–19 and 40–43) keep their bytes, and every other byte is
        // zeroed.
        const bool kept = value == 4 || value == 10;
        EXPECT_EQ(b.data[i], kept ? v[i] : 0) << i;
    }
}

TEST(CallHistory, WriteRequest)
{
    CallHistoryBlock b;
    ASSERT_TRUE(ParseCallHistoryRead(ReadAnswer(Values(22), 88), b));
    const Bytes req = BuildCallHistoryWrite(b);
    // The length 88 appears at byte 5 and again, low byte first, after the name. That gives 14 +
    // 21 + 2 + 88 = 125 bytes.
    Bytes want{0x59, 5, 0, 0, 1, 88, 0, 0, 0, 0xFF, 0x00, 1, 0, 21};
    want.insert(want.end(), kName.begin(), kName.end());
    want.push_back(88);
    want.push_back(0);
    const Bytes v = Values(22);
    want.insert(want.end(), v.begin(), v.end());
    EXPECT_EQ(req, want);
    EXPECT_EQ(req.size(), 21u + 88u + 16u);

    // Nothing to write back without a good read.
    EXPECT_TRUE(BuildCallHistoryWrite(CallHistoryBlock{}).empty());
}

} // namespace
} // namespace tn6200
