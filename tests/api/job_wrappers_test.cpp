// The wrapper every exported job function puts around its flow, family by family, in host mode
// and with the library's own windows; the port conventions; the host's registration.
#include "api/host_registration.h"
#include "api/job_wrappers.h"
#include "support/rig.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

namespace tn6200::test {
namespace {

// Starts the cell at -7 so a test can tell a result cell the wrapper never touched from one it
// wrote with 0 or 1. The recording operator is wired into the environment so every error window
// and message box can be counted afterwards.
struct WrapRig : ContextRig {
    RecordingOperator op;
    int cell = -7;
    WrapRig() { p.env.op = &op; }
    // Sets host mode 1 and points the result cell at the rig's own cell. Without this call the rig
    // runs with the library's own windows, as FamiliesWithTheLibrarysOwnWindows does.
    void Host()
    {
        ctx.shared.host.hostMode = 1;
        ctx.shared.host.resultCell = &cell;
    }
    std::size_t ErrorWindows() const { return op.Of(RecordingOperator::Kind::ErrorWindow).size(); }
};

TEST(JobWrapper, FamiliesInHostMode)
{
    struct Case {
        const char* what;
        WrapperRule rule;
        int flow;
        int returned;
        int cell;
        bool noWindowsAfter;
        bool portClosedAfter;
    };
    // Worked cases: an upgrade flow returning 103009 gives 0 to the caller and 103009 in the cell,
    // and it closes the port. A PRL write failing with 405041 keeps the port open. The
    // plain-result and silent rules leave the no-window flag set. The silent rule leaves the cell
    // at -7 even on success.
    const Case cases[] = {
        {"upgrade ok", kUpgradeRule, 1, 1, 1, false, false},
        {"upgrade fails", kUpgradeRule, 103009, 0, 103009, false, true},
        {"PRL write fails", kPrlWriteRule, 405041, 0, 405041, false, false},
        {"PRL read ok", kPlainResultRule, 1, 1, 1, true, false},
        {"PRL read fails", kPlainResultRule, 401035, 0, 401035, true, false},
        {"silent ok", kSilentRule, 1, 1, -7, true, false},
        {"silent fails", kSilentRule, 412002, 0, -7, true, false},
    };
    for (const auto& c : cases) {
        WrapRig rig;
        rig.Host();
        // Setting the flag beforehand shows which rules clear it (upgrade, PRL write) and which
        // leave it set (plain result, silent).
        rig.ctx.shared.noProgress = true; // as an earlier silent job left it
        rig.ctx.link.OpenPort(0);
        // Set here so the flow can check that the wrapper cleared it before calling the flow.
        rig.ctx.progress.m_bJobFlag1 = true;
        bool flagsClearedBefore = false;
        // RunJob's outcome carries both values: the exported field is what the host sees (0 or 1
        // here), while lastOutcome.result keeps the flow's raw number.
        const int r = RunJob(rig.ctx, c.rule, [&](Context& ctx) {
                          flagsClearedBefore = !ctx.progress.m_bJobFlag1;
                          return c.flow;
                      }).exported;
        EXPECT_EQ(r, c.returned) << c.what;
        EXPECT_EQ(rig.cell, c.cell) << c.what;
        EXPECT_EQ(rig.ctx.lastOutcome.result, c.flow) << c.what;
        EXPECT_EQ(rig.ctx.shared.noProgress, c.noWindowsAfter) << c.what;
        EXPECT_EQ(!rig.ctx.link.m_Comm.IsOpen(), c.portClosedAfter) << c.what;
        EXPECT_TRUE(flagsClearedBefore) << c.what;
        EXPECT_EQ(rig.ErrorWindows(), 0u) << c.what;
    }
}

// With no host registered, the cell stays -7 whatever the rule. Each failure opens one error
// window numbered with the flow's value, for example 102047 under the upgrade rule. The silent
// rule opens none, even for 415000.
TEST(JobWrapper, FamiliesWithTheLibrarysOwnWindows)
{
    struct Case {
        WrapperRule rule;
        int flow;
        int returned;
        std::size_t errorWindows;
    };
    const Case cases[] = {
        {kUpgradeRule, 1, 1, 0},           {kUpgradeRule, 102047, 0, 1},   {kPrlWriteRule, 402002, 0, 1},
        {kPlainResultRule, 417002, 0, 1},  {kPlainResultRule, 1, 1, 0},   {kSilentRule, 415000, 0, 0},
    };
    for (const auto& c : cases) {
        WrapRig rig;
        EXPECT_EQ(RunJob(rig.ctx, c.rule, [&](Context&) { return c.flow; }).exported, c.returned) << c.flow;
        ASSERT_EQ(rig.ErrorWindows(), c.errorWindows) << c.flow;
        if (c.errorWindows > 0) {
            EXPECT_EQ(rig.op.Of(RecordingOperator::Kind::ErrorWindow)[0].error.numberText, std::to_string(c.flow));
        }
        EXPECT_EQ(rig.cell, -7);
    }
}

// With anyNonZeroSucceeds, a flow returning 7 exports 1 and 0 exports 0. A flow that throws under
// the upgrade rule exports 0 and writes 0 into the cell; the silent calls before it leave the cell
// alone.
TEST(JobWrapper, AnyNonZeroAndExceptions)
{
    WrapRig rig;
    rig.Host();
    WrapperRule lenient = kSilentRule;
    lenient.anyNonZeroSucceeds = true;
    EXPECT_EQ(RunJob(rig.ctx, lenient, [](Context&) { return 7; }).exported, 1);
    EXPECT_EQ(RunJob(rig.ctx, lenient, [](Context&) { return 0; }).exported, 0);
    EXPECT_EQ(RunJob(rig.ctx, kUpgradeRule, [](Context&) -> int { throw std::runtime_error("boom"); }).exported, 0);
    EXPECT_EQ(rig.cell, 0);
}

TEST(PortConventions, MaskAndIndex)
{
    struct Case {
        short mask;
        int index;
    };
    // The index is the lowest set bit of the mask. For example, 0x0006 gives 1, 0x0100 gives 8 and
    // 0x8000 gives 15, while both 0 and 0xFFFF give 0.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0x0006, 1}, Case{0x0004, 2}, Case{static_cast<short>(0x8000), 15},
                         Case{static_cast<short>(0xFFFF), 0}, Case{0x0100, 8}}) {
        const CallerInfo ci = SerialCaller(3, c.mask);
        EXPECT_EQ(ci.portIndex, c.index) << c.mask;
        EXPECT_EQ(ci.mode, 3);
        EXPECT_EQ(ci.word1, 0);
        EXPECT_EQ(ci.word2, 0);
        EXPECT_EQ(ci.word3, 0xFFFF);
    }
    // The -1 word comes back as 0xFFFF, so word2 holds 16 bits. The index form takes the port
    // index directly, here 17, instead of a mask.
    const CallerInfo usb = IndexCaller(1, 17, 5, -1, 9);
    EXPECT_EQ(usb.portIndex, 17);
    EXPECT_EQ(usb.word2, 0xFFFF);
    EXPECT_EQ(usb.word3, 9);
    EXPECT_EQ(HostText(nullptr), "");
    EXPECT_EQ(HostText("482913"), "482913");
}

// Mode 0 still answers 1 but stores nothing: there is no active host, the cell pointer stays null
// and the module path is unchanged.
TEST(HostRegistration, ModeZeroKeepsNothing)
{
    ContextRig rig;
    const std::string before = rig.ctx.env.modulePath;
    int cell = 0;
    HostRegistration r;
    r.resultCell = &cell;
    r.modulePathText = "/opt/host/TN6200.so";
    EXPECT_EQ(RegisterHost(rig.ctx, r), 1);
    EXPECT_FALSE(rig.ctx.shared.host.Active());
    EXPECT_EQ(rig.ctx.shared.host.resultCell, nullptr);
    EXPECT_EQ(rig.ctx.env.modulePath, before);
}

// Mode 5 keeps the cell and the mode, and option word 0x0C sets the script flag (bit 3). The
// 205-character path text is cut to 99 characters and replaces the environment's module path.
TEST(HostRegistration, ModeOneKeepsEverything)
{
    ContextRig rig;
    int cell = 0;
    HostRegistration r;
    r.hostMode = 5;
    r.resultCell = &cell;
    r.optionWord = 0x0C;
    r.modulePathText = "/opt/" + std::string(200, 'm');
    EXPECT_EQ(RegisterHost(rig.ctx, r), 1);
    const auto& host = rig.ctx.shared.host;
    EXPECT_EQ(host.hostMode, 5);
    EXPECT_EQ(host.resultCell, &cell);
    EXPECT_TRUE(host.scriptOptionFlag);
    EXPECT_EQ(host.modulePathText.size(), 99u);
    EXPECT_EQ(rig.ctx.env.modulePath, host.modulePathText);
    // An empty module path text keeps the library's own.
    r.modulePathText.clear();
    // Option word 4 lacks bit 3, so the flag clears again. The 99-character path from the first
    // registration stays in place.
    r.optionWord = 4;
    RegisterHost(rig.ctx, r);
    EXPECT_FALSE(rig.ctx.shared.host.scriptOptionFlag);
    EXPECT_EQ(rig.ctx.env.modulePath.size(), 99u);
}

} // namespace
} // namespace tn6200::test
