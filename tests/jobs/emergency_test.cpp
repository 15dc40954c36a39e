// The emergency download against a handset that waits in its flash-download mode: no DM-mode
// entry, offline or mode switch; NAND from 32 MiB on, else NOR, each with its error range; and
// a failure reported as one.
#include "api/job_wrappers.h"
#include "jobs/emergency.h"
#include "download/flash_rig.h"

#include <gtest/gtest.h>

namespace tn6200 {
namespace {

using test::FlashRig;

constexpr std::uint64_t kNandSize = 33554432;

sim::HandsetConfig InDownloadMode(std::vector<sim::FaultRule> faults = {})
{
    sim::HandsetConfig cfg;
    cfg.startMode = sim::Mode::Download;
    cfg.faults = std::move(faults);
    return cfg;
}

int RunEmergency(FlashRig& r, const std::string& path, int port = 0)
{
    CallerInfo caller;
    caller.mode = 2;
    caller.portIndex = port;
    return r.ctx.emergency.Emergency(caller, path, 'x').result;
}

TEST(Emergency, FlashesAHandsetThatWaitsInDownloadMode)
{
    FlashRig r(InDownloadMode());
    const std::string image = r.dir.File("TN6200V2.bin");
    std::string error;
    sim::NorImageOptions opts;
    opts.size = 6000;
    opts.versionDir = "TN6200V2";
    ASSERT_TRUE(sim::WriteNorImage(image, opts, error)) << error;

    EXPECT_EQ(RunEmergency(r, image), 1);
    EXPECT_EQ(r.Flash().blocksBurned, 3);
    EXPECT_EQ(r.Flash().finalizes, 1);
    // Nothing of a DM-mode entry or a mode switch was sent.
    EXPECT_TRUE(r.Handset().AtLog().empty());
    for (std::uint8_t code : {0x3A, 0x29, 0x0C, 0x00})
        EXPECT_EQ(r.Handset().RequestCount(code), 0) << int(code);
    EXPECT_EQ(r.ctx.dl.m_cFlag, 'x');
    // The handset runs the new image; the engine expects the next handset in DM mode.
    EXPECT_EQ(r.RunningDir(), "TN6200V2");
    EXPECT_EQ(r.ctx.dl.m_bInDownloadMode, 0);
}

TEST(Emergency, NandFromThirtyTwoMebibytesOnWithEachSequencesErrorRange)
{
    struct Case {
        std::uint64_t size;
        std::vector<sim::FaultRule> faults;
        int result;
        std::uint8_t sequenceCode; // the first request of the sequence that ran
    };
    const Case cases[] = {
        {kNandSize, {}, 1, 0x30},
        {kNandSize, {test::Nak(0x30, 7, -1)}, 204014, 0x30},
        {kNandSize - 1, {test::Nak(0x21, 7, -1)}, 602012, 0x21},
        {kNandSize - 1, {test::Nak(0x22, 7, -1)}, 602008, 0x21},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = InDownloadMode(c.faults);
        cfg.nandBlocks = 2048; // the main region only
        FlashRig r(cfg);
        const std::string path = r.LoadNand(64, c.size);
        EXPECT_EQ(RunEmergency(r, path), c.result) << c.size;
        EXPECT_GT(r.Handset().RequestCount(c.sequenceCode), 0) << c.size;
        EXPECT_EQ(r.Handset().RequestCount(c.sequenceCode == 0x30 ? 0x21 : 0x30), 0) << c.size;
    }
}

TEST(Emergency, AnImageOrPortThatIsNotThereStopsBeforeTheHandset)
{
    FlashRig r(InDownloadMode());
    EXPECT_EQ(RunEmergency(r, r.dir.File("missing.bin")), 201020);
    const std::string image = r.dir.File("TN6200V2.bin");
    std::string error;
    sim::NorImageOptions opts;
    opts.size = 4096;
    ASSERT_TRUE(sim::WriteNorImage(image, opts, error)) << error;
    EXPECT_EQ(RunEmergency(r, image, 5), 601000);
    EXPECT_EQ(r.Handset().TotalRequests(), 0);
}

TEST(Emergency, AFailureReachesTheHostAsItsNumber)
{
    FlashRig r(InDownloadMode({test::Nak(0x21, 7, -1)}));
    int cell = -7;
    r.ctx.shared.host.hostMode = 1;
    r.ctx.shared.host.resultCell = &cell;
    const std::string image = r.dir.File("TN6200V2.bin");
    std::string error;
    sim::NorImageOptions opts;
    opts.size = 4096;
    ASSERT_TRUE(sim::WriteNorImage(image, opts, error)) << error;
    const int ret = RunJob(r.ctx, kPlainResultRule,
                           [&](Context& c) { return c.emergency.Emergency(CallerInfo{2, 0, 0, 0, 0xFFFF}, image, 0); })
                        .exported;
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(cell, 602012);
}

} // namespace
} // namespace tn6200
