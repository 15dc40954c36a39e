// Erasing the data area: the handset's factory state comes back (its code, its roaming lists),
// with and without the reset that follows in EraseAndReset.
#include "download/flash_rig.h"

#include "phone/packet_process.h"

namespace tn6200::test {
namespace {

TEST(EraseAndReset, ErasesResetsAndWaits)
{
    sim::HandsetConfig cfg;
    cfg.spc = "271828";
    FlashRig rig(cfg);
    rig.Connect();
    rig.Handset().State().prl.nam[1] = {1, 2, 3};
    rig.ctx.progress.OpenProgress();
    const auto before = rig.Now();
    ASSERT_EQ(rig.ctx.dl.EraseAndReset(), 1);
    // 1 s, 2 s offline, 3 s at 115200, 10 s after the erase, then the restart wait: it ends
    // once the handset is back (its restart takes 8 s), well before its 40 s.
    EXPECT_GE(rig.Now() - before, 16000u + cfg.restartMs);
    EXPECT_LT(rig.Now() - before, 16000u + cfg.restartMs + 1500u);
    EXPECT_EQ(rig.ctx.progress.Window().upper, 40);
    EXPECT_EQ(rig.Flash().dataErases, 1);
    EXPECT_EQ(rig.Handset().State().security.spc, "000000");
    EXPECT_TRUE(rig.Handset().State().prl.nam[1].empty());
    EXPECT_TRUE(rig.Handset().State().prl.nam[0].empty()) << "an erased data area holds no PRL";
    EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
    EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0);

    // The handset now takes the factory code.
    EXPECT_EQ(rig.RunningDir(), "TN6200V1");
    char spc[6];
    ASSERT_EQ(rig.ctx.packets.ReadSpcDigits(23, spc), 1);
    EXPECT_EQ(std::string(spc, 6), "000000");
}

TEST(EraseAndReset, Failures)
{
    // The erase's answer is looked at: a refusal is no erase, and a lost answer is told apart
    // from both (the handset may have erased). The reset follows in every case but the first.
    struct Case {
        const char* what;
        sim::FaultRule fault;
        int result;
        bool erased;
    };
    const Case cases[] = {
        {"no download mode", Drop(0x3A, -1), 5, false},
        {"no reset", Drop(0x0A), 11, true},
        {"erase refused", Nak(0x25, 2), 8, false},
        {"erase never reached", Drop(0x25), 16, false},
        {"erase done, its answer lost", Lost(0x25, 2), 16, true},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.faults.push_back(c.fault);
        FlashRig rig(cfg);
        rig.Connect();
        EXPECT_EQ(rig.ctx.dl.EraseAndReset(), c.result) << c.what;
        EXPECT_EQ(rig.Flash().dataErases > 0, c.erased) << c.what;
        EXPECT_EQ(rig.Handset().State().resets > 0, c.result != 5 && c.result != 11) << c.what;
    }
}

TEST(DownloadReset, AnAnswerLostToARestartIsAResetDoneAnIgnoredRequestIsNot)
{
    // Each sequence ends with the download-mode reset; the handset restarts into DM mode.
    struct Sequence {
        const char* name;
        int (*run)(FlashRig&);
    };
    const Sequence sequences[] = {
        {"NOR", [](FlashRig& rig) {
             sim::NorImageOptions opts;
             opts.size = 3000;
             opts.versionDir = "TN6200V2";
             rig.LoadNor(opts);
             return rig.ctx.dl.FlashNor();
         }},
        {"NAND", [](FlashRig& rig) {
             rig.LoadNand(5, 0, "TN6200V2");
             return rig.ctx.dl.FlashNand();
         }},
        {"erase", [](FlashRig& rig) { return rig.ctx.dl.EraseAndReset(); }},
    };
    struct Case {
        const char* what;
        sim::FaultRule fault;
        int result;
    };
    const Case cases[] = {
        {"answer lost", Lost(0x0A), 1},
        {"every answer lost", Lost(0x0A, -1), 1},
        {"request ignored", Drop(0x0A, -1), 11},
    };
    for (const auto& seq : sequences) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(seq.name) + ": " + c.what);
            sim::HandsetConfig cfg;
            cfg.nandBlocks = 2060;
            cfg.faults.push_back(c.fault);
            FlashRig rig(cfg);
            rig.Connect();
            EXPECT_EQ(seq.run(rig), c.result);
            EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
            EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0);
            EXPECT_EQ(rig.Handset().State().resets > 0, c.result == 1);
            if (c.result == 1 && std::string(seq.name) != "erase") {
                EXPECT_EQ(rig.RunningDir(), "TN6200V2");
            }
        }
    }
}

TEST(EraseDataArea, LongPacketAndItsResult)
{
    FlashRig rig;
    rig.Connect();
    rig.Handset().SetMode(sim::Mode::Download);
    rig.ctx.link.m_bDloadMode = 1;
    rig.ctx.progress.OpenProgress();
    EXPECT_EQ(rig.ctx.dl.EraseDataArea(), 1);
    EXPECT_EQ(rig.Flash().dataErases, 1);
    EXPECT_EQ(rig.ctx.progress.Window().upper, 7169);
    EXPECT_EQ(rig.ctx.progress.Window().position, 1);
    EXPECT_EQ(rig.ctx.progress.Window().Field(kFieldStatus), "Erasing ...");

    rig.Handset().Config().faults.push_back(Drop(0x25));
    rig.ctx.link.m_Comm.SetComBaudRate(115200);
    EXPECT_EQ(rig.ctx.dl.EraseDataArea(), 0);
    EXPECT_EQ(rig.ctx.link.m_bDloadMode, 0);
    EXPECT_EQ(rig.ctx.link.m_Comm.m_dcb.BaudRate, 38400u);
}

} // namespace
} // namespace tn6200::test
