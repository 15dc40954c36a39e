// The last step of a writing job resets the handset. When the handset carried out the reset but
// its answer was lost (it was already restarting), the job saw the handset go and come back:
// all its work was confirmed, and it is no failure.
#include "jobs/upgrade_rig.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tn6200 {
namespace {

using test::UpgradeRig;

TEST(FinalReset, AnAnswerLostToTheRestartIsNoFailure)
{
    enum class Job { PrlWrite, EriWrite, FullUpgrade };
    struct Case {
        const char* what;
        Job job;
        int resets; // the final reset is the last of these
    };
    const Case cases[] = {
        {"PRL write", Job::PrlWrite, 1},
        {"ERI write", Job::EriWrite, 1},
        // The upgrade has reset the handset once already when it comes to its final reset.
        {"full upgrade", Job::FullUpgrade, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.restartMs = 15000; // longer than the reset request's tries
        // The reset (mode 2) is carried out, its answer never reaches the PC.
        cfg.faults.push_back({0x29, c.resets - 1, 1, sim::FaultRule::Action::AnswerLost, 0, 2});
        UpgradeRig r(cfg);
        r.BecomeHost();
        const std::string file = r.dir.File("carrier.bin");
        std::ofstream(file, std::ios::binary) << std::string(96, 'p');
        CallerInfo caller;
        caller.mode = 2;
        JobOutcome outcome;
        switch (c.job) {
        case Job::PrlWrite:
            outcome = r.ctx.prl.PrlWrite(caller, "", file, 0);
            break;
        case Job::EriWrite:
            outcome = r.ctx.eri.EriWrite(caller, "", file);
            break;
        case Job::FullUpgrade:
            outcome = r.ctx.upgrade.Upgrade(r.Args(2, r.NorImage("TN6200V2.BIN")));
            break;
        }
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(r.Handset().State().resets, c.resets);
    }
}

} // namespace
} // namespace tn6200
