// FlashNand against the in-process handset: geometry, the main and EFS regions, bad blocks,
// an image that ends early, the failing steps, and the NOR/NAND decision by size.
#include "download/flash_rig.h"

#include <cstring>

namespace tn6200::test {
namespace {

// A small NAND device: one page per block, so the EFS region starts 2048 records into the file.
sim::HandsetConfig Device(std::uint32_t blocks = 2060, std::vector<std::uint32_t> bad = {})
{
    sim::HandsetConfig cfg;
    cfg.nandBlocks = blocks;
    cfg.nandPagesPerBlock = 1;
    cfg.nandPageSize = 512;
    cfg.nandBadBlocks = std::move(bad);
    cfg.flashKeepBytes = 8u << 20;
    return cfg;
}

// The record number a test image's page record begins with.
std::uint32_t RecordAt(const sim::FlashStore& f, std::uint32_t block)
{
    auto it = f.nandPages.find(block * 512);
    if (it == f.nandPages.end() || it->second.size() < 4)
        return 0xFFFFFFFF;
    std::uint32_t r = 0;
    std::memcpy(&r, it->second.data(), 4);
    return r;
}

TEST(FlashNand, ImageSizeDecidesNandOrNor)
{
    FlashRig rig;
    rig.LoadNand(2, 33554432);
    EXPECT_TRUE(rig.ctx.dl.IsNandImage());
    rig.LoadNand(2, 33554431);
    EXPECT_FALSE(rig.ctx.dl.IsNandImage());
}

TEST(FlashNand, MainAndEfsRegions)
{
    FlashRig rig(Device());
    rig.Connect();
    // 1998 records for the main region, a gap, then 10 records at the start of block 2048.
    rig.LoadNand(2048 + 10, 0);
    ASSERT_EQ(rig.ctx.dl.FlashNand(), 1);
    EXPECT_EQ(rig.ctx.dl.m_nNandBlocks, 2060u);
    EXPECT_EQ(rig.ctx.dl.m_nPagesPerBlock, 1u);
    EXPECT_EQ(rig.ctx.dl.m_nPageSize, 512u);
    EXPECT_EQ(rig.ctx.link.m_bStrictEcho, 0);

    const auto& f = rig.Flash();
    EXPECT_EQ(f.pagesWritten, 1998u + 10u);
    EXPECT_EQ(RecordAt(f, 0), 0u);
    EXPECT_EQ(RecordAt(f, 1997), 1997u);
    EXPECT_EQ(RecordAt(f, 2048), 2048u);
    EXPECT_EQ(RecordAt(f, 2057), 2057u);
    // Blocks 1998 to 2047 lie between the regions; every region block is erased, written or not.
    EXPECT_EQ(f.erasedBlocks.size(), 1998u + 12u);
    EXPECT_EQ(rig.Handset().RequestCount(0x34), 1998 + 12);
    EXPECT_EQ(rig.RunningDir(), "TN6200N1");
}

TEST(FlashNand, BadBlocksShiftTheMainRegion)
{
    FlashRig rig(Device(2060, {0, 3, 10, 2050}));
    rig.Connect();
    rig.LoadNand(2048 + 10, 0);
    ASSERT_EQ(rig.ctx.dl.FlashNand(), 1);
    const auto& f = rig.Flash();
    // Record 0 goes to block 1 (block 0 is bad), and the region grows by one block per bad block.
    EXPECT_EQ(RecordAt(f, 1), 0u);
    EXPECT_EQ(RecordAt(f, 2), 1u);
    EXPECT_EQ(RecordAt(f, 4), 2u);
    EXPECT_EQ(RecordAt(f, 11), 8u);
    EXPECT_EQ(RecordAt(f, 2000), 1997u);
    for (std::uint32_t bad : {0u, 3u, 10u, 2050u})
        EXPECT_EQ(std::count(f.erasedBlocks.begin(), f.erasedBlocks.end(), bad), 0) << bad;
    // The EFS region skips its bad block too.
    EXPECT_EQ(RecordAt(f, 2049), 2049u);
    EXPECT_EQ(RecordAt(f, 2051), 2050u);
    EXPECT_EQ(f.pagesWritten, 1998u + 10u);
    // The first page written carries the label even when it did not land in block 0.
    EXPECT_EQ(rig.RunningDir(), "TN6200N1");
}

TEST(FlashNand, ImageEndingEarlyLeavesBlocksErasedNotWritten)
{
    sim::HandsetConfig cfg = Device(2100);
    cfg.nandPagesPerBlock = 4;
    FlashRig rig(cfg);
    rig.Connect();
    rig.ctx.progress.OpenProgress();
    rig.LoadNand(10, 0);
    ASSERT_EQ(rig.ctx.dl.FlashNand(), 1);
    const auto& f = rig.Flash();
    EXPECT_EQ(f.pagesWritten, 10u);
    EXPECT_EQ(f.erasedBlocks.size(), 1998u + 52u);
    EXPECT_EQ(rig.Handset().RequestCount(0x32), 10);
    EXPECT_EQ(rig.ctx.progress.Window().Field(kFieldStatus), "Mode Reset ...");
}

TEST(FlashNand, TooManyBadBlocksAreToldButTheFlashGoesOn)
{
    std::vector<std::uint32_t> bad;
    for (std::uint32_t b = 100; b < 153; ++b)
        bad.push_back(b);
    FlashRig rig(Device(2060, bad));
    rig.Connect();
    rig.LoadNand(20, 0);
    ASSERT_EQ(rig.ctx.dl.FlashNand(), 1);
    const auto boxes = rig.op.Of(RecordingOperator::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Bad Block 이 너무 많습니다.");
}

TEST(FlashNand, AnImageLargerThanTheDeviceIsRefusedBeforeTheFirstErase)
{
    // What fits: 1998 blocks of main records (those up to block 2048 in the file are the gap),
    // then the blocks from 2048 to the device's end for the EFS records.
    sim::HandsetConfig large; // 4096 blocks of 32 pages
    struct Case {
        const char* what;
        sim::HandsetConfig cfg;
        std::uint64_t records;
        std::uint64_t size;
        int result;
    };
    const Case cases[] = {
        {"128 MiB on 4096 blocks of 32 pages", large, 2, 128u << 20, 15},
        {"EFS records filling the device", Device(2060), 2048 + 12, 0, 1},
        {"one EFS record more", Device(2060), 2048 + 13, 0, 15},
        {"EFS records on a device without an EFS region", Device(2048), 2048 + 1, 0, 15},
        {"main records past a small device", Device(1000), 1001, 0, 15},
        {"main records filling a small device", Device(1000), 1000, 0, 1},
        {"records in the gap only", Device(2048), 2048, 0, 1},
    };
    for (const auto& c : cases) {
        FlashRig rig(c.cfg);
        rig.Connect();
        rig.LoadNand(c.records, c.size);
        EXPECT_EQ(rig.ctx.dl.FlashNand(), c.result) << c.what;
        EXPECT_EQ(rig.ctx.link.m_bStrictEcho, 0) << c.what;
        if (c.result != 1) {
            EXPECT_EQ(rig.Handset().RequestCount(0x34), 0) << c.what;
            EXPECT_EQ(rig.Handset().RequestCount(0x33), 0) << c.what;
        }
    }
}

TEST(FlashNand, BadBlocksThatLeaveNoRoomFailTheBurn)
{
    std::vector<std::uint32_t> mainBad;
    for (std::uint32_t b = 100; b < 151; ++b)
        mainBad.push_back(b);
    struct Case {
        const char* what;
        sim::HandsetConfig cfg;
        std::uint64_t records;
        int result;
    };
    const Case cases[] = {
        // 51 bad blocks: 1997 good ones before block 2048, one short of the main region.
        {"main region pushed into the EFS region", Device(2100, mainBad), 1998, 15},
        {"main region short, only erased past block 2048", Device(2100, mainBad), 1900, 1},
        {"EFS region one good block short", Device(2060, {2050}), 2048 + 12, 15},
        {"EFS region with a spare block", Device(2061, {2050}), 2048 + 12, 1},
    };
    for (const auto& c : cases) {
        FlashRig rig(c.cfg);
        rig.Connect();
        rig.LoadNand(c.records, 0);
        EXPECT_EQ(rig.ctx.dl.FlashNand(), c.result) << c.what;
        EXPECT_EQ(rig.ctx.link.m_bStrictEcho, 0) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(rig.Flash().pagesWritten, std::min<std::uint64_t>(c.records, 1998) +
                                                    (c.records > 2048 ? c.records - 2048 : 0)) << c.what;
        } else {
            EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0) << c.what;
            EXPECT_EQ(rig.Handset().RequestCount(0x0A), 0) << "no reset after a partial burn: " << c.what;
        }
    }
}

TEST(FlashNand, FailingSteps)
{
    struct Case {
        const char* what;
        sim::HandsetConfig cfg;
        int result;
    };
    sim::HandsetConfig noGeometry = Device();
    noGeometry.nandPagesPerBlock = 0;
    sim::HandsetConfig initDropped = Device();
    initDropped.faults.push_back(Drop(0x30, 1));
    sim::HandsetConfig pageNaked = Device();
    pageNaked.faults.push_back(Nak(0x32, 7, 1));
    sim::HandsetConfig eraseRefused = Device();
    sim::FaultRule refuse = Drop(0x33, 1);
    refuse.action = sim::FaultRule::Action::BadCommand;
    eraseRefused.faults.push_back(refuse);
    sim::HandsetConfig resetDropped = Device();
    resetDropped.faults.push_back(Drop(0x0A, 2));
    sim::HandsetConfig noSwitch = Device();
    noSwitch.faults.push_back(Drop(0x3A, -1));
    const Case cases[] = {
        {"no download mode", noSwitch, 5},   {"no usable geometry", noGeometry, 14},
        {"no initialize", initDropped, 14},  {"page refused", pageNaked, 15},
        {"erase refused", eraseRefused, 15}, {"reset", resetDropped, 11},
    };
    for (const auto& c : cases) {
        FlashRig rig(c.cfg);
        rig.Connect();
        rig.LoadNand(5, 0);
        EXPECT_EQ(rig.ctx.dl.FlashNand(), c.result) << c.what;
        EXPECT_EQ(rig.ctx.link.m_bStrictEcho, 0) << c.what;
    }
    // The refusal is reported on the debug channel.
    FlashRig rig(eraseRefused);
    rig.Connect();
    rig.LoadNand(5, 0);
    EXPECT_EQ(rig.ctx.dl.FlashNand(), 15);
    const auto lines = rig.p.debug.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BURNING_FAIL"), lines.end());
    EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0);
}

} // namespace
} // namespace tn6200::test
