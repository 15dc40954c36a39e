// A job's PC inputs are looked at before the handset is touched: each problem ends the job with
// the number its own step would have given, with not one request sent, and says what is wrong.
#include "api/job_interface.h"
#include "jobs/job_inputs.h"
#include "jobs/script_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tn6200 {
namespace {

using test::ScriptRig;

TEST(JobInputs, TheScriptJobRefusesAPcSideProblemBeforeTheHandset)
{
    enum class Break { NoScript, BadLine, NoBrewFolder, NoPrl, EmptyPrl, NoEri, HugeEri };
    struct Case {
        const char* what;
        Break brk;
        std::int16_t mode;
        int result;
        const char* said;
    };
    const Case cases[] = {
        {"missing script", Break::NoScript, 2, 305046, "does not exist"},
        // The erasing mode would have erased the user's data before the line failed.
        {"a failing line, erasing mode", Break::BadLine, 0, 305053, "line 10 would fail"},
        {"a failing line", Break::BadLine, 2, 305053, "line 10 would fail"},
        {"no brew_script folder", Break::NoBrewFolder, 2, 308000, "no brew_script folder"},
        {"no brew_script folder, erasing mode", Break::NoBrewFolder, 0, 308003, "no brew_script folder"},
        {"a PRL file that is not there", Break::NoPrl, 2, 302041, "does not exist"},
        {"an empty PRL file", Break::EmptyPrl, 2, 302041, "is empty"},
        {"an ERI file that is not there", Break::NoEri, 2, 415000, "does not exist"},
        {"an ERI file over its bound", Break::HugeEri, 2, 415000, "is larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRig rig;
        rig.RegisterHost();
        ScriptJobOptions options;
        options.script = rig.script;
        switch (c.brk) {
        case Break::NoScript:
            std::filesystem::remove(rig.script);
            break;
        case Break::BadLine:
            std::ofstream(rig.script, std::ios::app) << "NV_WRITE NO_SUCH_ITEM 1\n";
            break;
        case Break::NoBrewFolder:
            std::filesystem::remove_all(rig.pkg + "/brew_script");
            break;
        case Break::NoPrl:
            options.prl = rig.dir.File("absent.prl");
            break;
        case Break::EmptyPrl:
            options.prl = rig.dir.File("empty.prl");
            std::ofstream(options.prl).close();
            break;
        case Break::NoEri:
            options.eri = rig.dir.File("absent.eri");
            break;
        case Break::HugeEri:
            options.eri = rig.dir.File("huge.eri");
            std::ofstream(options.eri).close();
            std::filesystem::resize_file(options.eri, kMaxEriBytes + 1);
            break;
        }
        JobTarget target;
        target.mode = c.mode;
        const JobOutcome outcome = job::Script(rig.ctx, target, options);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_NE(outcome.reason.find(c.said), std::string::npos) << outcome.reason;
        EXPECT_EQ(rig.Handset().TotalRequests(), 0) << "refused before the handset is touched";
        EXPECT_EQ(rig.cell, c.result) << "the host is told the number";
    }
}

// The PRL write takes its file with one more try a second later, as the write itself does: the
// check costs that second of the job's clock, and nothing on the handset.
TEST(JobInputs, APrlFileIsTriedAgainAfterASecond)
{
    ScriptRig rig;
    rig.RegisterHost();
    JobTarget target;
    const std::uint64_t before = rig.p.clock.NowMs();
    const JobOutcome outcome = job::PrlWrite(rig.ctx, target, rig.dir.File("absent.prl"), 0);
    EXPECT_EQ(outcome.result, 405041);
    EXPECT_EQ(rig.p.clock.NowMs() - before, 1000u);
    EXPECT_EQ(rig.Handset().TotalRequests(), 0);
}

} // namespace
} // namespace tn6200
