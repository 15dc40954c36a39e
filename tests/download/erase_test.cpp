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
    // 1 s, 2 s offline, 3 s at 115200, 10 s after the erase, 40 s restart wait.
    EXPECT_GE(rig.Now() - before, 56000u);
    EXPECT_LT(rig.Now() - before, 59000u);
    EXPECT_EQ(rig.ctx.progress.Window().upper, 40);
    EXPECT_EQ(rig.Flash().dataErases, 1);
    EXPECT_EQ(rig.Handset().State().security.spc, "000000");
    EXPECT_TRUE(rig.Handset().State().prl.nam[1].empty());
    EXPECT_EQ(rig.Handset().State().prl.nam[0].size(), 300u);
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
    sim::HandsetConfig noSwitch;
    noSwitch.faults.push_back(Drop(0x3A, -1));
    sim::HandsetConfig noReset;
    noReset.faults.push_back(Drop(0x0A));
    sim::HandsetConfig noErase; // the erase's answer is not looked at: the reset decides
    noErase.faults.push_back(Drop(0x25));
    const std::pair<sim::HandsetConfig, int> cases[] = {{noSwitch, 5}, {noReset, 11}, {noErase, 11}};
    for (const auto& [cfg, result] : cases) {
        FlashRig rig(cfg);
        rig.Connect();
        EXPECT_EQ(rig.ctx.dl.EraseAndReset(), result);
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
