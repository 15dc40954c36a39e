// PRL files: the slot selector, writing the list into the NAMs, and reading a NAM into a file.
#include "download/flash_rig.h"

#include <fstream>
#include <iterator>

namespace tn6200::test {
namespace {

// Deterministic content: byte i is i times 13 plus the seed, cut to 8 bits, so seed 5 gives 5, 18,
// 31 and so on. A different seed gives a different list.
std::vector<std::uint8_t> Prl(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return v;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(AddPrlFile, SlotSelectors)
{
    struct Case {
        int selector;
        std::vector<std::string> list;
    };
    // Selector 0 fills slot 0, and selector 1 fills slot 1 after padding slot 0 with a single
    // space. Selectors 2 and -1 both fill two slots, while 3 and -2 add nothing.
    const Case cases[] = {
        {0, {"a.prl"}}, {1, {" ", "a.prl"}}, {2, {"a.prl", "a.prl"}}, {-1, {"a.prl", "a.prl"}}, {3, {}}, {-2, {}},
    };
    for (const auto& c : cases) {
        FlashRig rig;
        rig.ctx.dl.AddPrlFile(c.selector, "a.prl");
        EXPECT_EQ(rig.ctx.dl.m_PrlList, c.list) << c.selector;
    }
}

TEST(WritePrlList, SelectorsWriteTheirNams)
{
    struct Case {
        int selector;
        bool nam0;
        bool nam1;
    };
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{-1, true, true}}) {
        FlashRig rig;
        rig.Connect();
        // The seed depends on the selector, so every case writes content different from the
        // handset's initial lists.
        const auto prl = Prl(250, static_cast<std::uint8_t>(c.selector + 5));
        WriteFile(rig.dir.File("carrier.prl"), prl);
        const auto before = rig.Handset().State().prl.nam;
        ASSERT_EQ(rig.ctx.dl.WritePrlList(c.selector, rig.dir.File("carrier.prl")), 1) << c.selector;
        const auto& nam = rig.Handset().State().prl.nam;
        // A NAM the selector does not name must keep its content from before the write.
        EXPECT_EQ(nam[0], c.nam0 ? prl : before[0]) << c.selector;
        EXPECT_EQ(nam[1], c.nam1 ? prl : before[1]) << c.selector;
        EXPECT_TRUE(rig.ctx.dl.m_PrlList.empty());
        // After the write the list is emptied and only the file name, without its folder, is kept.
        // The write reports progress twice.
        EXPECT_EQ(rig.ctx.dl.m_strPrlName, "carrier.prl");
        EXPECT_EQ(rig.ctx.link.m_nProgressCount, 2);
    }
}

TEST(WritePrlList, EmptyPathWritesNothing)
{
    FlashRig rig;
    rig.Connect();
    // An empty path counts as success, with no request sent and no time spent: the clock still
    // shows the value the test expects of a freshly connected rig.
    EXPECT_EQ(rig.ctx.dl.WritePrlList(2, ""), 1);
    EXPECT_EQ(rig.Handset().TotalRequests(), 0);
    EXPECT_EQ(rig.Now(), 1'000'000u);
}

TEST(WritePrlList, FileThatCannotBeOpenedIs41AndTheListIsLeftEmpty)
{
    FlashRig rig;
    rig.Connect();
    const auto before = rig.Now();
    // A missing file gives 41 without any request to the handset.
    EXPECT_EQ(rig.ctx.dl.WritePrlList(2, rig.dir.File("missing.prl")), 41);
    // 300 ms before the slot, then one more try after 1000 ms.
    EXPECT_EQ(rig.Now() - before, 1300u);
    EXPECT_EQ(rig.Handset().TotalRequests(), 0);
    EXPECT_TRUE(rig.ctx.dl.m_PrlList.empty());
    // A folder fails with the same 41.
    EXPECT_EQ(rig.ctx.dl.WritePrlList(0, rig.dir.path), 41) << "a folder is no PRL file";

    // The next job writes only its own file.
    const auto prl = Prl(50, 1);
    WriteFile(rig.dir.File("b.prl"), prl);
    ASSERT_EQ(rig.ctx.dl.WritePrlList(1, rig.dir.File("b.prl")), 1);
    EXPECT_EQ(rig.Handset().State().prl.nam[1], prl);
    // NAM 0 keeps its initial 300 bytes, so the failed selector-2 job left nothing queued for it.
    EXPECT_EQ(rig.Handset().State().prl.nam[0].size(), 300u);
}

TEST(WritePrlList, FilesThatCannotBeSentWholeAre41BeforeAnyBlock)
{
    // Every slot's file is looked at before the first block: with both NAMs named, neither is
    // written. Small-block handsets carry at most 256 x 40 bytes.
    struct Case {
        const char* what;
        std::size_t size;
        bool smallBlocks;
        int result;
        int blocks;
    };
    // At the normal block size, 30720 bytes fill 256 blocks of 120 bytes each, and one byte more
    // is refused before any block goes out. With small blocks the check cannot refuse yet, so
    // 10241 bytes fail only after 10 requests of type 0x48. A 10240-byte file takes 10 plus 256
    // such requests for each of the two NAMs.
    const Case cases[] = {
        {"empty", 0, false, 41, 0},
        {"one byte past 256 blocks", 30721, false, 41, 0},
        {"one byte past 256 small blocks", 10241, true, 41, 10},
        {"256 small blocks", 10240, true, 1, 2 * (10 + 256)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.prlSmallBlocks = c.smallBlocks;
        FlashRig rig(cfg);
        rig.Connect();
        const auto prl = Prl(c.size, 4);
        WriteFile(rig.dir.File("carrier.prl"), prl);
        const auto before = rig.Handset().State().prl.nam;
        // With small blocks CheckPrlFiles still passes an oversize file; the refusal comes later,
        // from WritePrlList.
        EXPECT_EQ(rig.ctx.dl.CheckPrlFiles(2, rig.dir.File("carrier.prl")), c.smallBlocks ? 1 : c.result);
        EXPECT_EQ(rig.ctx.dl.WritePrlList(2, rig.dir.File("carrier.prl")), c.result);
        EXPECT_EQ(rig.Handset().RequestCount(0x48), c.blocks);
        EXPECT_EQ(rig.Handset().State().prl.nam[0], c.result == 1 ? prl : before[0]);
        EXPECT_EQ(rig.Handset().State().prl.nam[1], c.result == 1 ? prl : before[1]);
        EXPECT_TRUE(rig.ctx.dl.m_PrlList.empty());
    }
    // A file not there yet is left to the write, which tries it once more.
    FlashRig rig;
    // A file that does not exist yet, and an empty path, both pass the check.
    EXPECT_EQ(rig.ctx.dl.CheckPrlFiles(0, rig.dir.File("later.prl")), 1);
    EXPECT_EQ(rig.ctx.dl.CheckPrlFiles(0, ""), 1);
}

TEST(WritePrlList, RefusedPrlIs42)
{
    sim::HandsetConfig cfg;
    // Every request of type 0x48 goes unanswered, so the write gives 42 and still empties the
    // list.
    cfg.faults.push_back(Drop(0x48, -1));
    FlashRig rig(cfg);
    rig.Connect();
    WriteFile(rig.dir.File("carrier.prl"), Prl(300, 2));
    EXPECT_EQ(rig.ctx.dl.WritePrlList(0, rig.dir.File("carrier.prl")), 42);
    EXPECT_TRUE(rig.ctx.dl.m_PrlList.empty());
}

TEST(ReadPrlToFile, ReadsCreatesAndFails)
{
    FlashRig rig;
    rig.Connect();
    const std::string out = rig.dir.File("nam0.prl");
    ASSERT_EQ(rig.ctx.dl.ReadPrlToFile(0, out), 1);
    EXPECT_EQ(ReadFile(out), rig.Handset().State().prl.nam[0]);

    // A target in a folder that does not exist, or an empty path, gives 34.
    EXPECT_EQ(rig.ctx.dl.ReadPrlToFile(0, rig.dir.File("no/such/folder/x.prl")), 34);
    EXPECT_EQ(rig.ctx.dl.ReadPrlToFile(0, ""), 34);
    // NAM 2 holds no list: the handset says so, and the read fails.
    EXPECT_EQ(rig.ctx.dl.ReadPrlToFile(2, rig.dir.File("nam2.prl")), 35);
    // A failed read must not create the target file.
    EXPECT_FALSE(std::filesystem::exists(rig.dir.File("nam2.prl")));
}

TEST(ReadPrlToFile, AFailedReadLeavesTheEarlierFileAsItWas)
{
    // The handset holds no list, or stops answering after the first of its blocks.
    sim::HandsetConfig silentAfterOne;
    silentAfterOne.faults.push_back(Drop(0x49, -1));
    // With skip 1 the first request is answered and every later one is dropped, so the read stops
    // after one block.
    silentAfterOne.faults.back().skip = 1;
    struct Case {
        const char* what;
        sim::HandsetConfig cfg;
        int nam;
    };
    const Case cases[] = {{"no list", {}, 2}, {"answers stop", silentAfterOne, 0}};
    for (const auto& c : cases) {
        FlashRig rig(c.cfg);
        rig.Connect();
        const std::string out = rig.dir.File("kept.prl");
        const auto earlier = Prl(800, 3);
        WriteFile(out, earlier);
        EXPECT_EQ(rig.ctx.dl.ReadPrlToFile(c.nam, out), 35) << c.what;
        EXPECT_EQ(ReadFile(out), earlier) << c.what;
        // Nothing is left beside it.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(rig.dir.path))
            ++files;
        // The rig folder holds only the kept file, so the failed read left no partial file beside
        // it.
        EXPECT_EQ(files, 1u) << c.what;
    }
}

TEST(ReadPrlToFile, ARelativePathIsTakenAsGivenAndTheWorkingFolderStays)
{
    FlashRig rig;
    rig.Connect();
    std::filesystem::create_directories(rig.dir.File("sub"));
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(rig.dir.path);
    // Unlike LoadImage, which looks in the module folder, a relative target here is resolved
    // against the working folder.
    EXPECT_EQ(rig.ctx.dl.ReadPrlToFile(0, "sub/rel.prl"), 1);
    EXPECT_EQ(rig.ctx.dl.ReadPrlToFile(0, "here.prl"), 1);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(rig.dir.path));
    std::filesystem::current_path(before);
    EXPECT_EQ(ReadFile(rig.dir.File("sub/rel.prl")), rig.Handset().State().prl.nam[0]);
    EXPECT_EQ(ReadFile(rig.dir.File("here.prl")), rig.Handset().State().prl.nam[0]);
}

} // namespace
} // namespace tn6200::test
