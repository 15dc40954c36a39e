// The PRL jobs on the in-process handset: each success path, each error number, the default
// code, the slot selector, and the success window that starts the write again.
#include "download/flash_rig.h"

#include "phone/caller_info.h"

#include <fstream>
#include <iterator>

namespace tn6200::test {
namespace {

// Byte i is (i * 29 + 3) cut to 8 bits, so i = 0 gives 3, i = 1 gives 32 and i = 9 gives 264,
// which becomes 8; the same n always gives the same bytes, so a test can build Prl(330) again to
// compare with a NAM.
std::vector<std::uint8_t> Prl(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return v;
}

// Every test starts from caller mode 2 and a 330-byte carrier.prl in the rig's folder; a test that
// needs other content overwrites `file` with trunc.
struct PrlRig : FlashRig {
    CallerInfo caller;
    std::string file;
    explicit PrlRig(sim::HandsetConfig cfg = {}) : FlashRig(std::move(cfg))
    {
        caller.mode = 2;
        file = dir.File("carrier.prl");
        const auto prl = Prl(330);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(prl.data()),
                                                     static_cast<std::streamsize>(prl.size()));
    }
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    std::vector<std::uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

// Fields are passed through unchanged; the cases below use skip to let earlier requests with the
// same code through, and command -1 with Drop where the handset must answer nothing.
sim::FaultRule Rule(int code, sim::FaultRule::Action action, int skip = 0, int times = -1)
{
    sim::FaultRule r;
    r.command = code;
    r.skip = skip;
    r.times = times;
    r.action = action;
    return r;
}

TEST(PrlRead, ReadsTheNamIntoTheFile)
{
    PrlRig rig;
    const std::string out = rig.dir.File("read.prl");
    // NAM 0 is read, and the file must equal the handset's nam[0] byte for byte.
    ASSERT_EQ(rig.ctx.prl.PrlRead(rig.caller, "", out, 0).result, 1);
    EXPECT_EQ(rig.Read(out), rig.Handset().State().prl.nam[0]);
    const auto boxes = rig.op.Of(RecordingOperator::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Successfully Completed!");
    EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
    // A read sends no reset, and the caller's mode 2 is what the download side keeps.
    EXPECT_EQ(rig.Handset().State().resets, 0) << "left offline in DM mode";
    EXPECT_EQ(rig.ctx.dl.m_nCallerMode, 2);
}

// No case here may show a message box; only the success path above does.
TEST(PrlRead, ErrorNumbers)
{
    sim::HandsetConfig silent;
    silent.faults.push_back(Rule(-1, sim::FaultRule::Action::Drop));
    struct Case {
        const char* what;
        sim::HandsetConfig cfg;
        int nam;
        bool badPath;
        int result;
    };
    // Silent drops every request, so DM entry fails; NAM 2 gives 401035 (the case names it an
    // empty NAM).
    const Case cases[] = {
        {"no DM mode", silent, 0, false, 407002},
        {"file not created", {}, 0, true, 401034},
        {"empty NAM", {}, 2, false, 401035},
    };
    for (const auto& c : cases) {
        PrlRig rig(c.cfg);
        // The "none" subfolder is never made, so the output file cannot be created.
        const std::string out = c.badPath ? rig.dir.File("none/x.prl") : rig.dir.File("x.prl");
        EXPECT_EQ(rig.ctx.prl.PrlRead(rig.caller, "", out, c.nam).result, c.result) << c.what;
        EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::MessageBox).empty()) << c.what;
    }
}

TEST(PrlWrite, HostModeMakesOnePassWithoutSuccessWindow)
{
    PrlRig rig;
    // Host mode 1 ends after one pass: one reset, no success window, and the port and progress
    // window are both closed.
    rig.ctx.shared.host.hostMode = 1;
    ASSERT_EQ(rig.ctx.prl.PrlWrite(rig.caller, "", rig.file, 0).result, 1);
    EXPECT_EQ(rig.Handset().State().prl.nam[0], Prl(330));
    EXPECT_EQ(rig.Handset().State().resets, 1);
    EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::SuccessWindow).empty());
    EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
    EXPECT_FALSE(rig.ctx.progress.Window().open);
    // The progress hooks still report the PRL path the job was given.
    EXPECT_EQ(rig.ctx.progress.hooks.prlPath(), rig.file);
}

TEST(PrlWrite, SuccessWindowStartsTheNextHandset)
{
    PrlRig rig;
    // Continue, Continue, End gives three windows and three resets; with the last argument 2, both
    // nam[0] and nam[1] end up holding the file.
    rig.op.answers = {kSuccessButtonContinue, kSuccessButtonContinue, kSuccessButtonEnd};
    ASSERT_EQ(rig.ctx.prl.PrlWrite(rig.caller, "", rig.file, 2).result, 1);
    const auto windows = rig.op.Of(RecordingOperator::Kind::SuccessWindow);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].success.title, "Success Download - COM1");
    EXPECT_EQ(rig.Handset().State().resets, 3);
    EXPECT_EQ(rig.Handset().State().prl.nam[0], Prl(330));
    EXPECT_EQ(rig.Handset().State().prl.nam[1], Prl(330));
}

TEST(PrlWrite, EmptyPathOnlyResets)
{
    PrlRig rig;
    // An empty path sends no 0x48 request but the handset is still reset once.
    ASSERT_EQ(rig.ctx.prl.PrlWrite(rig.caller, "", "", 2).result, 1);
    EXPECT_EQ(rig.Handset().RequestCount(0x48), 0);
    EXPECT_EQ(rig.Handset().State().resets, 1);
}

TEST(PrlWrite, APrlThatCannotBeSentWholeIsRefusedBeforeTheHandsetIsTouched)
{
    // Both an empty file and a 31000-byte file give 405041 with zero requests and no reset.
    for (std::size_t size : {std::size_t{0}, std::size_t{31000}}) {
        PrlRig rig;
        const auto prl = Prl(size);
        std::ofstream(rig.file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(prl.data()), static_cast<std::streamsize>(prl.size()));
        EXPECT_EQ(rig.ctx.prl.PrlWrite(rig.caller, "", rig.file, 2).result, 405041) << size;
        EXPECT_EQ(rig.Handset().TotalRequests(), 0) << size;
        EXPECT_EQ(rig.Handset().State().resets, 0) << size;
    }
}

TEST(PrlWrite, CodeOrDefaultWhenTheHandsetKeepsItsDigits)
{
    // A code the handset refuses ends the job before a PRL block is sent ("Invalid SPC Code").
    struct Case {
        const char* code;
        bool unlocked;
        int result;
    };
    // With the configured code "482913": an empty code makes the link use the handset's own
    // digits; a wrong code gives 404021 and no 0x48 request.
    for (const Case c : {Case{"", true, 1}, Case{"482913", true, 1}, Case{"123456", false, 404021}}) {
        sim::HandsetConfig cfg;
        cfg.spc = "482913";
        cfg.faults.push_back(Rule(0x11, sim::FaultRule::Action::Drop));
        PrlRig rig(cfg);
        // Restart time 0 lets the reset's answer come back at once.
        rig.Handset().Config().restartMs = 0;
        rig.ctx.shared.host.hostMode = 1;
        // Look before the reset locks the handset again.
        rig.Handset().OnCommand(0x48, [&](sim::VirtualHandset& h, const sim::Reader&) -> sim::Reply {
            EXPECT_EQ(h.State().security.spcUnlocked, c.unlocked) << c.code;
            return std::vector<std::uint8_t>{0x48};
        });
        EXPECT_EQ(rig.ctx.prl.PrlWrite(rig.caller, c.code, rig.file, 0).result, c.result) << c.code;
        EXPECT_EQ(rig.ctx.link.Spc(), c.code[0] ? c.code : "482913");
        EXPECT_EQ(rig.Handset().RequestCount(0x48) > 0, c.unlocked) << c.code;
        // Exactly one 0x41 request in every case, whether the code is taken or refused.
        EXPECT_EQ(rig.Handset().RequestCount(0x41), 1) << c.code; // a refused code is not sent twice
    }
}

TEST(PrlWrite, AResetWhoseAnswerWasLostToTheRestartIsNoFailure)
{
    sim::HandsetConfig cfg;
    cfg.restartMs = 15000; // longer than the reset request's tries
    // Param 2 ties the lost answer to the reset's mode 2; the reset is done but unanswered, and
    // the job still gives 1 with nam[0] written.
    sim::FaultRule lost = Rule(0x29, sim::FaultRule::Action::AnswerLost, 0, 1);
    lost.param = 2;
    cfg.faults.push_back(lost);
    PrlRig rig(cfg);
    rig.ctx.shared.host.hostMode = 1;
    EXPECT_EQ(rig.ctx.prl.PrlWrite(rig.caller, "", rig.file, 0).result, 1);
    EXPECT_EQ(rig.Handset().State().prl.nam[0], Prl(330));
    EXPECT_EQ(rig.Handset().State().resets, 1);
}

TEST(PrlWrite, ErrorNumbers)
{
    using A = sim::FaultRule::Action;
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        bool offlineIgnored;
        bool missingFile;
        int result;
    };
    // Each number is tied to the step that fails: 402 DM entry, 403 offline, 404 code, 405 PRL,
    // 406 reset.
    const Case cases[] = {
        {"no DM mode", {Rule(-1, A::Drop)}, false, false, 402002},
        // DM entry goes offline once; the job's own offline switch is the second.
        {"offline not answered", {Rule(0x29, A::Drop, 1)}, false, false, 403036},
        {"never offline: DM entry gives up", {}, true, false, 402002},
        {"no answer to the code", {Rule(0x41, A::Drop)}, false, false, 404000},
        {"PRL file missing", {}, false, true, 405041},
        {"PRL refused", {Rule(0x48, A::Drop)}, false, false, 405042},
        // DM entry, the job and the reset's own offline switch answer; the reset does not.
        {"reset not answered", {Rule(0x29, A::Drop, 3)}, false, false, 406000},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.faults = c.faults;
        cfg.offlineIgnored = c.offlineIgnored;
        PrlRig rig(cfg);
        // missing.prl is never written, so the PRL step finds no file.
        const std::string path = c.missingFile ? rig.dir.File("missing.prl") : rig.file;
        EXPECT_EQ(rig.ctx.prl.PrlWrite(rig.caller, "", path, 0).result, c.result) << c.what;
        // No failing case may reach the success window.
        EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::SuccessWindow).empty()) << c.what;
    }
}

} // namespace
} // namespace tn6200::test
