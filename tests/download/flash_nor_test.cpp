// FlashNor against the in-process handset: the whole sequence, what the handset holds and runs
// afterwards, the data-erase switch, each failing step's result and the restart waits.
#include "download/flash_rig.h"

namespace tn6200::test {
namespace {

sim::NorImageOptions Image(std::uint64_t size, const std::string& dir = "TN6200V2")
{
    sim::NorImageOptions s;
    s.size = size;
    s.versionDir = dir;
    s.seed = 7;
    return s;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(FlashNor, ShortImageGoesAsOnePaddedBlock)
{
    FlashRig rig;
    rig.Connect();
    rig.LoadNor(Image(1000));
    ASSERT_EQ(rig.ctx.dl.FlashNor(), 1);

    const auto& f = rig.Flash();
    EXPECT_EQ(f.initializes, 1);
    EXPECT_EQ(f.codeErases, 1);
    EXPECT_EQ(f.dataErases, 1);
    EXPECT_EQ(f.blocksBurned, 1);
    EXPECT_EQ(f.finalizes, 1);
    // One packet of four 256-byte units: the image, then 0x1A up to the unit's end.
    EXPECT_EQ(f.imageLength, 1024u);
    auto expected = Bytes(sim::NorImageBytes(Image(1000)));
    expected.resize(1024, 0x1A);
    EXPECT_EQ(f.kept, expected);
    // The port is closed and the link back in DIAG mode; the restart wait ended with the
    // handset back, running the image.
    EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
    EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0);
    EXPECT_EQ(rig.Handset().CurrentMode(), sim::Mode::Dm);
    EXPECT_EQ(rig.RunningDir(), "TN6200V2");
    EXPECT_EQ(rig.Handset().CurrentMode(), sim::Mode::Dm);
}

TEST(FlashNor, BlocksProgressAndFields)
{
    FlashRig rig;
    rig.Connect();
    rig.ctx.progress.OpenProgress();
    rig.LoadNor(Image(5000));
    EXPECT_EQ(rig.ctx.link.m_nProgressCount, 2);
    ASSERT_EQ(rig.ctx.dl.FlashNor(), 1);
    EXPECT_EQ(rig.Flash().blocksBurned, 3);
    EXPECT_EQ(rig.Flash().imageLength, 2048u + 2048u + 1024u);
    auto expected = Bytes(sim::NorImageBytes(Image(5000)));
    expected.resize(5120, 0x1A);
    EXPECT_EQ(rig.Flash().kept, expected);

    // What the operator saw while the blocks went out.
    bool sawBurn = false;
    for (const auto& c : rig.op.Of(RecordingOperator::Kind::Progress)) {
        const auto& w = c.progress;
        if (w.Field(kFieldStatus) == "Burning ..." && w.Field(kFieldDone) == "0x1000") {
            sawBurn = true;
            EXPECT_EQ(w.Field(kFieldTotal), "0x1388");
            EXPECT_EQ(w.Field(kFieldDetail), "TN6200V2.bin");
            EXPECT_TRUE(w.sizeFields);
            EXPECT_EQ(w.upper, 2);
        }
    }
    EXPECT_TRUE(sawBurn);
    EXPECT_TRUE(rig.ctx.progress.m_bJobFlag1);
    EXPECT_TRUE(rig.ctx.progress.m_bJobFlag2);
    EXPECT_FALSE(rig.ctx.progress.Window().sizeFields);
}

TEST(FlashNor, SkippingTheDataEraseSendsNo0x25)
{
    FlashRig rig;
    rig.Connect();
    rig.LoadNor(Image(3000));
    ASSERT_EQ(rig.ctx.dl.FlashNor(true), 1);
    EXPECT_EQ(rig.Handset().RequestCount(0x25), 0);
    EXPECT_EQ(rig.Flash().dataErases, 0);
    EXPECT_EQ(rig.Handset().RequestCount(0x22), 1);
}

// The restart wait's bound follows the caller mode; it ends once the handset is back, so a
// handset that restarts in 8 s goes on after 8 s, one that takes longer after the bound.
TEST(FlashNor, RestartWaitFollowsTheCallerMode)
{
    struct Case {
        std::int16_t mode;
        std::uint64_t boundMs;
        std::uint32_t restartMs;
        std::uint64_t waitedMs; // at least; up to 1.5 s more for the look that sees it back
    };
    for (const Case c : {Case{0, 120000, 8000, 8000}, Case{1, 120000, 200000, 120000}, Case{2, 25000, 8000, 8000},
                         Case{5, 25000, 30000, 25000}}) {
        SCOPED_TRACE(c.mode);
        sim::HandsetConfig cfg;
        cfg.restartMs = c.restartMs;
        FlashRig rig(cfg, c.mode);
        rig.Connect();
        rig.LoadNor(Image(100));
        rig.ctx.progress.OpenProgress();
        const auto before = rig.Now();
        ASSERT_EQ(rig.ctx.dl.FlashNor(), 1);
        const auto spent = rig.Now() - before;
        // 1 s before the switch, 2 s after going offline, 3 s at the new speed, then the wait.
        EXPECT_GE(spent, 6000 + c.waitedMs);
        EXPECT_LT(spent, 6000 + c.waitedMs + 1500);
        EXPECT_EQ(rig.ctx.progress.Window().upper, static_cast<int>(c.boundMs / 1000));
    }
}

TEST(FlashNor, InDownloadModeAlreadySkipsTheSwitch)
{
    FlashRig rig;
    rig.Connect();
    rig.Handset().SetMode(sim::Mode::Download);
    rig.ctx.link.m_bDloadMode = 1;
    rig.ctx.dl.m_bInDownloadMode = 1;
    rig.LoadNor(Image(100));
    ASSERT_EQ(rig.ctx.dl.FlashNor(), 1);
    EXPECT_EQ(rig.Handset().RequestCount(0x3A), 0);
    EXPECT_EQ(rig.Handset().RequestCount(0x29), 0);
}

TEST(FlashNor, EachFailingStepHasItsResult)
{
    struct Case {
        const char* what;
        sim::FaultRule fault;
        int result;
        bool dloadAfter;
        bool portOpenAfter;
        std::uint32_t baudAfter;
    };
    const Case cases[] = {
        {"download switch", Drop(0x3A, -1), 5, false, true, 38400},
        {"initialize", Drop(0x21), 12, true, true, 115200},
        {"code erase", Drop(0x22), 8, true, true, 115200},
        {"data erase", Drop(0x25), 8, true, true, 115200},
        {"burn refused", Nak(0x23, 7), 9, false, true, 115200},
        {"burn answered with broken frames", Corrupt(0x23), 9, false, true, 115200},
        {"finalize", Drop(0x24), 13, false, true, 38400},
        {"reset", Drop(0x0A), 11, false, false, 38400},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.faults.push_back(c.fault);
        FlashRig rig(cfg);
        rig.Connect();
        rig.LoadNor(Image(3000));
        EXPECT_EQ(rig.ctx.dl.FlashNor(), c.result) << c.what;
        EXPECT_EQ(rig.ctx.link.m_bDloadMode != 0, c.dloadAfter) << c.what;
        EXPECT_EQ(rig.ctx.link.m_Comm.IsOpen() != 0, c.portOpenAfter) << c.what;
        EXPECT_EQ(rig.ctx.link.m_Comm.m_dcb.BaudRate, c.baudAfter) << c.what;
    }
}

TEST(FlashNor, BurnJudgementUnderStrictEcho)
{
    // A refusal (any answer but the echo) starts the line afresh; no answer leaves download
    // mode at 38400 bit/s.
    for (bool silent : {false, true}) {
        sim::HandsetConfig cfg;
        if (silent)
            cfg.faults.push_back(Drop(0x23, -1));
        FlashRig rig(cfg);
        rig.Connect();
        rig.LoadNor(Image(100));
        rig.Handset().SetMode(sim::Mode::Download);
        rig.ctx.link.m_bDloadMode = 1;
        rig.ctx.link.m_bStrictEcho = 1;
        rig.ctx.link.m_Comm.SetComBaudRate(115200);
        const int closesBefore = rig.Handset().TotalRequests();
        EXPECT_EQ(rig.ctx.dl.BurnNorImage(), 0);
        EXPECT_EQ(rig.Handset().TotalRequests() - closesBefore, 1) << "one try under strict echo";
        if (silent) {
            EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0);
            EXPECT_EQ(rig.ctx.link.m_Comm.m_dcb.BaudRate, 38400u);
        } else {
            // The 0x02 acknowledgement is no echo: refused, the port reopened at 38400.
            EXPECT_EQ(rig.ctx.link.m_bDloadMode, 1);
            EXPECT_TRUE(rig.ctx.link.m_Comm.IsOpen());
            EXPECT_EQ(rig.ctx.link.m_Comm.m_dcb.BaudRate, 38400u);
        }
    }
}

TEST(FlashNor, ABlockNakedOrAnsweredBrokenOnceIsSentAgain)
{
    for (const sim::FaultRule& fault : {Nak(0x23, 1, 1), Corrupt(0x23, 1)}) {
        sim::HandsetConfig cfg;
        cfg.faults.push_back(fault);
        FlashRig rig(cfg);
        rig.Connect();
        rig.LoadNor(Image(4096));
        ASSERT_EQ(rig.ctx.dl.FlashNor(), 1);
        EXPECT_EQ(rig.Handset().RequestCount(0x23), 3);
        EXPECT_EQ(rig.Flash().kept, Bytes(sim::NorImageBytes(Image(4096))));
    }
}

TEST(FlashNor, EmptyImageIsRefusedBeforeAnythingIsErased)
{
    FlashRig rig;
    rig.Connect();
    // An image loaded before does not stand in for the empty one.
    rig.LoadNor(Image(3000));
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(rig.dir.File("empty.bin"), Image(0, ""), error)) << error;
    rig.ctx.dl.m_strImagePath = rig.dir.File("empty.bin");
    rig.ctx.dl.UnloadImage();
    EXPECT_EQ(rig.ctx.dl.LoadImage(), 20);
    EXPECT_EQ(rig.ctx.dl.m_bImageLoaded, 0);
    EXPECT_EQ(rig.ctx.dl.FlashNor(), 20);
    EXPECT_EQ(rig.ctx.dl.FlashNand(), 20);
    EXPECT_EQ(rig.Handset().TotalRequests(), 0);
    EXPECT_EQ(rig.RunningDir(), "TN6200V1");
}

} // namespace
} // namespace tn6200::test
