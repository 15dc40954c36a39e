// The NV value record: slots keyed by item and index, values kept byte for byte, a clear
// failure when full, and the checks on a block read from a file.
#include "nv/nv_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace tn6200 {
namespace {

NvDataField Field(std::initializer_list<std::uint8_t> head)
{
    NvDataField f{};
    std::copy(head.begin(), head.end(), f.begin());
    return f;
}

NvDataField Packed(const NvRecord& r, int item, int index)
{
    NvDataField f{};
    f.fill(0xEE);
    EXPECT_TRUE(r.Pack(item, index, f));
    return f;
}

TEST(NvRecord, EmptyRecordIsAllZeroAndPacksZeros)
{
    NvRecord r;
    for (std::uint8_t b : r.Bytes())
        ASSERT_EQ(b, 0);
    EXPECT_EQ(r.SlotCount(), 0u);
    EXPECT_EQ(Packed(r, 66, kNvNoIndex), NvDataField{});
    // Items kept per NAM or per profile carry their index in the first byte.
    EXPECT_EQ(Packed(r, 10, 2), Field({2}));
    EXPECT_EQ(Packed(r, 465, 5), Field({5}));
    EXPECT_EQ(Packed(r, 66, 1), NvDataField{}); // an item without index ignores it
}

TEST(NvRecord, IndexKinds)
{
    EXPECT_EQ(NvItemIndexKind(10), NvIndexKind::kNam);   // PREF_MODE
    EXPECT_EQ(NvItemIndexKind(215), NvIndexKind::kNam);  // DIR_NUMBER_PCS
    EXPECT_EQ(NvItemIndexKind(945), NvIndexKind::kNam);  // MRU3_TABLE
    EXPECT_EQ(NvItemIndexKind(465), NvIndexKind::kProfile);
    EXPECT_EQ(NvItemIndexKind(2825), NvIndexKind::kProfile);
    EXPECT_EQ(NvItemIndexKind(0), NvIndexKind::kNone);   // ESN
    EXPECT_EQ(NvItemIndexKind(38), NvIndexKind::kNone);  // SID_NID, a one-byte switch in scripts
    EXPECT_EQ(NvItemIndexKind(66), NvIndexKind::kNone);
}

TEST(NvRecord, ValuesComeBackByteForByte)
{
    std::mt19937 rng(7);
    NvRecord r;
    struct Kept {
        int item, index;
        NvDataField value;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < 200; ++i) {
        Kept k{1000 + i, (i % 3 == 0) ? kNvNoIndex : i % 3, {}};
        const int len = static_cast<int>(rng() % 40);
        for (int b = 0; b < len; ++b)
            k.value[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(rng());
        if (i % 17 == 0)
            k.value.fill(0x5A); // the whole field in use
        if (i % 19 == 0)
            k.value.fill(0); // a value of zeros is kept too
        ASSERT_TRUE(r.Unpack(k.item, k.index, k.value));
        kept.push_back(k);
    }
    EXPECT_EQ(r.SlotCount(), kept.size());
    for (const auto& k : kept) {
        EXPECT_TRUE(r.Holds(k.item, k.index));
        EXPECT_EQ(Packed(r, k.item, k.index), k.value) << k.item;
    }
    // NAM 0, NAM 1 and no index are three slots of one item.
    ASSERT_TRUE(r.Unpack(62, 0, Field({3})));
    ASSERT_TRUE(r.Unpack(62, 1, Field({4})));
    ASSERT_TRUE(r.Unpack(62, kNvNoIndex, Field({5})));
    EXPECT_EQ(Packed(r, 62, 0), Field({3}));
    EXPECT_EQ(Packed(r, 62, 1), Field({4}));
    EXPECT_EQ(Packed(r, 62, kNvNoIndex), Field({5}));
}

TEST(NvRecord, ReplacingAValueKeepsTheOthers)
{
    NvRecord r;
    for (int item = 1; item <= 5; ++item)
        ASSERT_TRUE(r.Unpack(item, kNvNoIndex, Field({static_cast<std::uint8_t>(item), 1, 2})));
    ASSERT_TRUE(r.Unpack(2, kNvNoIndex, Field({9, 9, 9, 9, 9, 9, 9}))); // longer
    ASSERT_TRUE(r.Unpack(4, kNvNoIndex, Field({7})));                   // shorter
    ASSERT_TRUE(r.Unpack(3, kNvNoIndex, Field({8, 8, 8})));             // same length
    EXPECT_EQ(Packed(r, 1, kNvNoIndex), Field({1, 1, 2}));
    EXPECT_EQ(Packed(r, 2, kNvNoIndex), Field({9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Packed(r, 3, kNvNoIndex), Field({8, 8, 8}));
    EXPECT_EQ(Packed(r, 4, kNvNoIndex), Field({7}));
    EXPECT_EQ(Packed(r, 5, kNvNoIndex), Field({5, 1, 2}));
    EXPECT_EQ(r.SlotCount(), 5u);
    EXPECT_EQ(r.FreeBytes(), kNvRecordSize - 4 - 5 * 4 - (3 + 7 + 3 + 1 + 3));
}

TEST(NvRecord, SlotsPastTheBlockGoToTheOverflowAreaUntilItsBound)
{
    NvRecord r;
    NvDataField full{};
    full.fill(0xA5);
    const int inBlock = static_cast<int>((kNvRecordSize - 4) / (4 + kNvDataSize));
    for (int i = 0; i < inBlock; ++i)
        ASSERT_TRUE(r.Unpack(2000 + i, kNvNoIndex, full));
    EXPECT_TRUE(r.Overflow().empty());
    const std::vector<std::uint8_t> block(r.Bytes().begin(), r.Bytes().end());

    // The block is full: the next values are kept beside it, the block stays as it was.
    ASSERT_TRUE(r.Unpack(9999, kNvNoIndex, full));
    ASSERT_TRUE(r.Unpack(9998, kNvNoIndex, Field({1})));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), r.Bytes().begin()));
    EXPECT_EQ(r.Overflow().size(), (4 + kNvDataSize) + (4 + 1));
    EXPECT_EQ(Packed(r, 9999, kNvNoIndex), full);
    EXPECT_EQ(r.SlotCount(), static_cast<std::size_t>(inBlock) + 2);

    // A value of the block that grows past its room moves to the overflow area; one that
    // shrinks back stays where it is, and so do the others.
    ASSERT_TRUE(r.Unpack(2000, kNvNoIndex, Field({1, 2})));
    ASSERT_TRUE(r.Unpack(2001, kNvNoIndex, Field({3})));
    ASSERT_TRUE(r.Unpack(2000, kNvNoIndex, full));
    EXPECT_EQ(Packed(r, 2000, kNvNoIndex), full);
    ASSERT_TRUE(r.Unpack(9999, kNvNoIndex, Field({7, 7})));
    EXPECT_EQ(Packed(r, 9999, kNvNoIndex), Field({7, 7}));
    std::size_t seen = 0;
    r.ForEachSlot([&](int, int, std::span<const std::uint8_t>) { ++seen; });
    EXPECT_EQ(seen, r.SlotCount());
    for (int i = 2; i < inBlock; ++i)
        ASSERT_EQ(Packed(r, 2000 + i, kNvNoIndex), full);

    // At the area's bound storing fails and leaves everything as it was.
    int item = 10000;
    while (r.Unpack(item, kNvNoIndex, full))
        ++item;
    EXPECT_LE(r.Overflow().size(), kNvOverflowMax);
    const std::vector<std::uint8_t> overflow(r.Overflow().begin(), r.Overflow().end());
    EXPECT_FALSE(r.Holds(item, kNvNoIndex));
    EXPECT_FALSE(r.Unpack(item + 1, kNvNoIndex, full));
    EXPECT_TRUE(std::equal(overflow.begin(), overflow.end(), r.Overflow().begin(), r.Overflow().end()));

    // A record taken from a block starts without an overflow area.
    NvRecord copy;
    copy.Unpack(1, kNvNoIndex, full);
    ASSERT_TRUE(copy.Assign(r.Bytes()));
    EXPECT_TRUE(copy.Overflow().empty());
    ASSERT_TRUE(copy.AssignOverflow(r.Overflow()));
    EXPECT_EQ(copy.SlotCount(), r.SlotCount());
    EXPECT_FALSE(copy.AssignOverflow(r.Overflow().first(r.Overflow().size() - 1))); // cut slot
    EXPECT_EQ(copy.SlotCount(), r.SlotCount());
}

TEST(NvRecord, KeysOutOfRange)
{
    NvRecord r;
    const NvDataField f = Field({1});
    EXPECT_FALSE(r.Unpack(-1, kNvNoIndex, f));
    EXPECT_FALSE(r.Unpack(0x10000, kNvNoIndex, f));
    EXPECT_FALSE(r.Unpack(10, 255, f));
    EXPECT_FALSE(r.Unpack(10, -2, f));
    EXPECT_TRUE(r.Unpack(10, 254, f));
    EXPECT_TRUE(r.Unpack(0xFFFF, kNvNoIndex, f));
    NvDataField out{};
    EXPECT_FALSE(r.Pack(10, 255, out));
    EXPECT_EQ(r.SlotCount(), 2u);
}

TEST(NvRecord, ABlockFromAFileRoundTrips)
{
    NvRecord a;
    ASSERT_TRUE(a.Unpack(0, kNvNoIndex, Field({0x41, 0x2C, 0x3A, 0x9F})));
    ASSERT_TRUE(a.Unpack(37, 1, Field({1, 5, 6})));
    ASSERT_TRUE(a.Unpack(569, kNvNoIndex, Field({'c', 'a', 'l'})));
    NvRecord b;
    ASSERT_TRUE(b.Assign(a.Bytes()));
    EXPECT_EQ(b.SlotCount(), 3u);
    EXPECT_EQ(Packed(b, 37, 1), Field({1, 5, 6}));
    EXPECT_EQ(Packed(b, 569, kNvNoIndex), Field({'c', 'a', 'l'}));
    EXPECT_TRUE(std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin()));
    // A later change after Assign finds its slots.
    ASSERT_TRUE(b.Unpack(0, kNvNoIndex, Field({1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(Packed(b, 569, kNvNoIndex), Field({'c', 'a', 'l'}));
    NvRecord zero;
    std::vector<std::uint8_t> zeros(kNvRecordSize, 0);
    EXPECT_TRUE(zero.Assign(zeros));
}

TEST(NvRecord, MalformedBlocksAreRefused)
{
    NvRecord good;
    ASSERT_TRUE(good.Unpack(5, kNvNoIndex, Field({1, 2})));
    ASSERT_TRUE(good.Unpack(6, kNvNoIndex, Field({3})));
    const std::vector<std::uint8_t> base(good.Bytes().begin(), good.Bytes().end());
    // header: used 4+2 + 4+1 = 11, count 2; slot 5 at 4, slot 6 at 10.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    } const cases[] = {
        {"short block", [](auto& v) { v.pop_back(); }},
        {"used beyond the block", [](auto& v) { v[0] = 0xFF; v[1] = 0xFF; }},
        {"count differs", [](auto& v) { v[2] = 3; }},
        {"slot longer than a field", [](auto& v) { v[7] = 200; }},
        {"slot runs past the used area", [](auto& v) { v[13] = 9; }},
        {"the same slot twice", [](auto& v) { v[10] = 5; }},
        {"bytes after the used area", [](auto& v) { v[500] = 1; }},
        {"used ends inside a slot header", [](auto& v) { v[0] = 8; }},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> v = base;
        c.spoil(v);
        NvRecord r;
        ASSERT_TRUE(r.Unpack(77, kNvNoIndex, Field({7})));
        EXPECT_FALSE(r.Assign(v)) << c.what;
        EXPECT_EQ(Packed(r, 77, kNvNoIndex), Field({7})) << c.what; // left as it was
    }
}

} // namespace
} // namespace tn6200
