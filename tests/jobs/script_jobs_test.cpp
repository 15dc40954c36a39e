// The script download jobs on the in-process handset: the full job in the caller modes that
// erase and those that do not, its error numbers, the host's mask check, the calibration
// question, script warnings, the call timers, the next handset; the test and the silent job.
#include "jobs/script_rig.h"

#include "nv/script_handset.h"

#include <algorithm>

namespace tn6200::test {
namespace {

// The file-system operation codes as they appear in the handset's op log. They use the same
// numbering as the rig's Requests: unlink 8, rmdir 10.
constexpr std::uint16_t kUnlink = 8;
constexpr std::uint16_t kRmdir = 10;
// NV item numbers. CALL_BEEP is written by the carrier script, so its write count shows the script
// ran. kTouchpadDown is written by EraseUserData, so these tests use its count as the sign that
// the user-data erase happened.
constexpr int kCallBeep = 66;
constexpr int kTouchpadDown = 5134;

// Builds the fault rule for the no-handset case in ErrorNumbers. Only times is set, to -1; every
// other field keeps its default.
sim::FaultRule DropAll()
{
    sim::FaultRule r;
    r.times = -1;
    return r;
}

// Turns the operator's Progress calls into their status texts and drops only consecutive repeats.
// For example, statuses A, A, B, A give A, B, A. Tests then ask whether a status ever appeared,
// not how often.
std::vector<std::string> Statuses(const RecordingOperator& op)
{
    std::vector<std::string> out;
    for (const auto& c : op.calls)
        if (c.kind == RecordingOperator::Kind::Progress && (out.empty() || out.back() != c.progress.Field(kFieldStatus)))
            out.push_back(c.progress.Field(kFieldStatus));
    return out;
}

// Linear search, used on status lists and on job logs alike.
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Mode 2 is one of the modes that do not erase. No host is registered, so the job runs
// interactively and shows its own windows.
TEST(ScriptJob, OtherModesWithoutPrlOrEri)
{
    ScriptRig rig;
    // Snapshot taken so that leaving the ERI file untouched can be proved when no ERI is given.
    const auto eriBefore = rig.PhoneFile("eri/eri.bin");
    // A result of 1 is success.
    ASSERT_EQ(rig.ctx.scriptProcess.ScriptDownload(rig.Job(2)).result, 1);
    auto& s = rig.Handset().State();
    EXPECT_TRUE(s.prl.writes.empty());
    EXPECT_EQ(rig.PhoneFile("eri/eri.bin"), eriBefore);
    EXPECT_EQ(rig.PhoneFile("brew/16452/carrier.mod"), ReadBytes(rig.pkg + "/brew_script/brew/16452/carrier.mod"));
    // The key file is written even in a mode that does not erase.
    EXPECT_TRUE(rig.PhoneFile("brew/16452/lk/lc/priv.dat").has_value());
    EXPECT_EQ(rig.NvWrites(kCallBeep), 1);
    // A zero count means EraseUserData was not run.
    EXPECT_EQ(rig.NvWrites(kTouchpadDown), 0) << "no erase in these modes";
    // The SMS file is still present because nothing was erased.
    EXPECT_TRUE(rig.PhoneFile("sms/in_0001.sms").has_value());
    EXPECT_EQ(rig.Fs().KindOf("mi_musica"), sim::NodeKind::Dir) << "the folder command was sent";
    // One reset for the one handset done.
    EXPECT_EQ(s.resets, 1);
    const auto statuses = Statuses(rig.op);
    EXPECT_FALSE(Has(statuses, "User Data Erasing..."));
    // DSP Erasing is a status of this full job in mode 2; TestJob below expects it not to appear.
    EXPECT_TRUE(Has(statuses, "DSP Erasing..."));
    EXPECT_EQ(rig.op.Of(RecordingOperator::Kind::SuccessWindow).size(), 1u);
    // The job also leaves a flag in the shared state.
    EXPECT_TRUE(rig.ctx.shared.scriptDownload);
}

// The PRL and ERI paths are taken only when the job names them. prlSlot selects the NAM entry, so
// slot 1 lands in nam[1].
TEST(ScriptJob, PrlAndEriAreWrittenWhenGiven)
{
    ScriptRig rig;
    rig.RegisterHost();
    ScriptJob job = rig.Job(2);
    job.prl = rig.pkg + "/carrier.prl";
    job.prlSlot = 1;
    job.eri = rig.pkg + "/carrier.eri";
    ASSERT_EQ(rig.ctx.scriptProcess.ScriptDownload(job).result, 1);
    EXPECT_EQ(rig.Handset().State().prl.nam[1], ReadBytes(job.prl));
    EXPECT_EQ(rig.PhoneFile("eri/eri.bin"), ReadBytes(job.eri));
    // With a host registered, ScriptDownload itself leaves the host's result cell at 0.
    EXPECT_EQ(rig.cell, 0) << "the job leaves the result cell to its wrapper";
}

// The removals of the user-data erase as the handset saw them, in the fixed order (with flag A
// the phone book goes as well, only the call-history file stays).
std::vector<std::string> ExpectedErase()
{
    // The nine trees are removed twice in the same order, around the two mp3 unlinks. The whole
    // list has 34 entries: 1 + 9 + 2 + 1 + 9 + 12.
    const std::vector<std::string> trees = {"sms",           "mms",           "sch",
                                            "alarm",         "brew/16452/mp", "brew/16452/ms",
                                            "brew/16452/mf", "brew/16452/lk/mp", "brew/16452/lk/mf"};
    std::vector<std::string> want;
    // pim heads both passes of removals.
    want.push_back("rmdir pim");
    for (const auto& t : trees)
        want.push_back("rmdir " + t);
    want.push_back("unlink 1kHz_0dB_LR_128k.mp3");
    want.push_back("unlink my_music/1kHz_0dB_LR_128k.mp3");
    want.push_back("rmdir pim");
    for (const auto& t : trees)
        want.push_back("rmdir " + t);
    // The twelve dload files are unlinked one by one, after the second pass.
    for (const char* f : {"aodCatalog.dat", "aodplaylist.zkpl", "efs_music.dat", "image.dat", "myringtone.dat",
                          "mysound.dat", "pl_mgr.dat", "sd_image.dat", "sd_music.dat", "sd_sound.dat", "sd_video.dat",
                          "video.dat"})
        want.push_back(std::string("unlink dload/") + f);
    return want;
}

// Runs the erase alone on a connected handset in mode 0, once with flag A clear and once set. The
// same ordered list is expected both times.
TEST(ScriptJob, UserDataEraseOrder)
{
    for (const bool flagA : {false, true}) {
        SCOPED_TRACE(flagA ? "flag A set" : "flag A clear");
        ScriptRig rig({}, 0);
        rig.ctx.shared.flagA = flagA;
        rig.Connect();
        // Only the paths named in the expected list are looked at. Other unlink or rmdir requests,
        // such as those for the files inside a tree, are filtered out, so only the order of the
        // named ones is checked.
        const std::vector<std::string> named = [] {
            std::vector<std::string> n;
            for (const auto& e : ExpectedErase())
                n.push_back(e.substr(e.find(' ') + 1));
            return n;
        }();
        // Counts requests of code 0x59 before the erase. Only the difference is checked: one more
        // with flag A, none without it.
        const int legacyBefore = rig.Handset().RequestCount(0x59);
        rig.ctx.scriptProcess.EraseUserData();
        std::vector<std::string> seen;
        for (const auto& [op, path] : rig.Handset().State().efs.opLog)
            if ((op == kUnlink || op == kRmdir) && Has(named, path))
                seen.push_back((op == kUnlink ? "unlink " : "rmdir ") + path);
        EXPECT_EQ(seen, ExpectedErase());
        // The erase writes this item exactly once whatever flag A says.
        EXPECT_EQ(rig.NvWrites(kTouchpadDown), 1);
        EXPECT_EQ(rig.Handset().RequestCount(0x59) - legacyBefore, flagA ? 1 : 0) << "the call-history read";
        EXPECT_FALSE(rig.PhoneFile("sms/in_0001.sms").has_value());
        EXPECT_FALSE(rig.PhoneFile("dload/video.dat").has_value());
        // The previous owner's contacts go in both; flag A keeps only the lifetime call timers.
        EXPECT_EQ(rig.Fs().ListNames("pim"), flagA ? std::vector<std::string>{"call_hist_nv.dat"}
                                                   : std::vector<std::string>{});
        // The log line appears only when flag A kept the call-history file.
        EXPECT_EQ(Has(rig.ctx.scriptProcess.Log(), "pim emptied but for pim/call_hist_nv.dat (the lifetime call timers)"),
                  flagA);
    }
}

// A full job in erasing mode 0 with flag A set. The call-history file must keep its size and keep
// only two of its four-byte values.
TEST(ScriptJob, LifetimeTotalsSurviveWithFlagA)
{
    ScriptRig rig({}, 0);
    rig.RegisterHost();
    rig.ctx.shared.flagA = true;
    const auto before = *rig.PhoneFile("pim/call_hist_nv.dat");
    const JobOutcome outcome = rig.ctx.scriptProcess.ScriptDownload(rig.Job(0));
    ASSERT_EQ(outcome.result, 1) << outcome.log.back();
    const auto after = rig.PhoneFile("pim/call_hist_nv.dat");
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), before.size());
    // The file is read as four-byte values. Values 4 and 10, which are bytes 16 to 19 and 40 to
    // 43, must equal the old bytes; every other byte must be 0. Any bytes beyond the last whole
    // value are not checked.
    for (std::size_t v = 0; v < before.size() / 4; ++v)
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ((*after)[v * 4 + b], v == 4 || v == 10 ? before[v * 4 + b] : 0) << "value " << v;
    // No message box appears because the read before the erase worked.
    EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::MessageBox).empty());
}

// The call-history file is removed before the job, so the read before the erase fails. The job
// must still succeed, tell the operator once, and not create the file.
TEST(ScriptJob, NoCallHistoryFileMeansNoRestore)
{
    ScriptRig rig({}, 0);
    rig.RegisterHost();
    rig.ctx.shared.flagA = true;
    rig.Fs().Unlink("pim/call_hist_nv.dat");
    const JobOutcome outcome = rig.ctx.scriptProcess.ScriptDownload(rig.Job(0));
    ASSERT_EQ(outcome.result, 1) << "the job goes on";
    const auto boxes = rig.op.Of(RecordingOperator::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Total Call time read fail!!");
    EXPECT_FALSE(rig.PhoneFile("pim/call_hist_nv.dat").has_value()) << "no block without data written";
    const auto& log = outcome.log;
    EXPECT_TRUE(Has(log, "call timers not restored: they were not read before the erase"));
}

// The two cases differ only in whether the handset's brew/version.txt equals the package's. The
// DXX11 step and the carrier.mod write happen only when the content is not current. The erase and
// one reset happen in both cases.
TEST(ScriptJob, StepsOfTheErasingModes)
{
    struct Case {
        const char* what;
        bool current; // the handset's Brew content is the package's
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"Brew content to write", false, {"DXX20", "DXX11", "DXX18", "END"}},
        {"Brew content current", true, {"DXX20", "DXX18", "END"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRig rig({}, 0);
        rig.RegisterHost();
        if (c.current)
            rig.Fs().PutFile("brew/version.txt", ReadBytes(rig.pkg + "/brew_script/brew/version.txt"));
        ASSERT_EQ(rig.ctx.scriptProcess.ScriptDownload(rig.Job(0)).result, 1);
        EXPECT_EQ(rig.Steps(), c.steps);
        EXPECT_EQ(rig.PhoneFile("brew/16452/carrier.mod").has_value(), !c.current);
        EXPECT_EQ(rig.NvWrites(kTouchpadDown), 1);
        EXPECT_EQ(rig.Handset().State().resets, 1);
    }
}

// Each case breaks one thing and expects its own result number. The same break can give a
// different number in an erasing mode: no brew_script gives 308000 in mode 2 but 308003 in mode 0.
TEST(ScriptJob, ErrorNumbers)
{
    enum class Break { NoScript, BadLine, NoBrewFolder, RefusedCode, BadPrl, BadEri, NoHandset, KeyUnreadable };
    struct Case {
        const char* what;
        Break brk;
        std::int16_t mode;
        int result;
    };
    const Case cases[] = {
        {"missing script", Break::NoScript, 2, 305046},
        {"missing script, erasing mode", Break::NoScript, 0, 305046},
        {"a failing line", Break::BadLine, 2, 305053},
        {"no brew_script folder", Break::NoBrewFolder, 2, 308000},
        {"no brew_script folder, erasing mode", Break::NoBrewFolder, 0, 308003},
        {"the code refused", Break::RefusedCode, 2, 404021},
        {"a PRL file that is not there", Break::BadPrl, 2, 302041},
        {"an ERI file that is not there", Break::BadEri, 2, 415000},
        {"no handset", Break::NoHandset, 2, 301000 + 2},
        {"a key file that cannot be read", Break::KeyUnreadable, 2, 305002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        // spc set with hideSpc makes the handset refuse the code the job sends.
        if (c.brk == Break::RefusedCode) {
            cfg.spc = "111111";
            cfg.hideSpc = true;
        }
        if (c.brk == Break::NoHandset)
            cfg.faults.push_back(DropAll());
        ScriptRig rig(cfg);
        rig.RegisterHost();
        ScriptJob job = rig.Job(c.mode);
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
        case Break::BadPrl:
            job.prl = rig.dir.File("absent.prl");
            break;
        case Break::BadEri:
            job.eri = rig.dir.File("absent.eri");
            break;
        case Break::KeyUnreadable:
            // Resources entry 1187 names the file that replaces the embedded priv.dat. Pointing it
            // at a missing file makes the key unreadable.
            rig.p.profile.WriteString("Resources", "1187", rig.dir.File("absent.dat"));
            break;
        default:
            break;
        }
        const JobOutcome outcome = rig.ctx.scriptProcess.ScriptDownload(job);
        EXPECT_EQ(outcome.result, c.result);
        // A missing script is detected before any request reaches the handset.
        if (c.brk == Break::NoScript) {
            EXPECT_EQ(rig.Handset().TotalRequests(), 0) << "refused before the handset is touched";
        }
        if (c.result == 305053) {
            const auto& log = outcome.log;
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.back().find("script line 10 failed: "), std::string::npos) << log.back();
        }
        // The handset is reset only after a job that succeeded.
        EXPECT_EQ(rig.Handset().State().resets, 0) << "no reset after a failure";
    }
}

// In these cases each bit of the mask pairs with one text: 0x02 with the script, 0x10 with the
// PRL, 0x08 with the ERI and 0x20 with the host's script folder text. When a set bit's text is
// empty or "NULL", the job returns 0 before touching the handset. That check is skipped when the
// option bit is clear or the mode is 2. For example, 0x32 = 0x20 | 0x10 | 0x02, with all three
// texts given, so the job goes on.
TEST(ScriptJob, HostMaskCheck)
{
    struct Case {
        const char* what;
        bool optionBit;
        std::int16_t mode;
        int mask;
        const char* script;
        const char* prl;
        const char* hostText;
        bool stopsAtOnce;
    };
    const Case cases[] = {
        {"empty script", true, 0, 0x02, "", "", "", true},
        {"NULL script", true, 1, 0x02, "NULL", "", "", true},
        {"NULL PRL", true, 0, 0x10, "x", "NULL", "", true},
        {"no ERI", true, 0, 0x08, "x", "", "", true},
        {"no host script folder", true, 0, 0x20, "x", "", "", true},
        {"option bit clear", false, 0, 0x02, "", "", "", false},
        {"other modes", true, 2, 0x02, "", "", "", false},
        {"bits of given texts", true, 0, 0x32, "x", "p", "h", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRig rig;
        rig.RegisterHost();
        auto& h = rig.ctx.shared.host;
        h.scriptOptionFlag = c.optionBit;
        h.scriptPartMask = c.mask;
        h.scriptFileText = c.hostText;
        ScriptJob job = rig.Job(c.mode);
        // "x" stands for the rig's real script and "p" for the package PRL. Any other text, such
        // as "" or "NULL", reaches the job as written.
        job.script = std::string(c.script) == "x" ? rig.script : c.script;
        job.prl = std::string(c.prl) == "p" ? rig.pkg + "/carrier.prl" : c.prl;
        const int r = rig.ctx.scriptProcess.ScriptDownload(job).result;
        if (c.stopsAtOnce) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(rig.Handset().TotalRequests(), 0);
            EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::Progress).empty()) << "no progress window";
        } else {
            // Only non-zero is checked, since these cases run the job through to its own result.
            EXPECT_NE(r, 0) << "the job's own result (305046 for an empty script)";
        }
    }
}

// Without calibration data, a mode 2 job asks the operator: OK goes on and Cancel gives 303000.
// Mode 1 gives 303000 without asking. A queued answer of 0 means none is queued, so no box is
// expected.
TEST(ScriptJob, CalibrationQuestion)
{
    struct Case {
        const char* what;
        bool calibrated;
        std::int16_t mode;
        int answer; // the operator's answer to the question (0: not asked)
        int result;
    };
    const Case cases[] = {
        {"calibrated", true, 2, 0, 1},
        {"not calibrated, operator goes on", false, 2, platform::kIdOk, 1},
        {"not calibrated, operator cancels", false, 2, platform::kIdCancel, 303000},
        {"not calibrated, erasing mode", false, 1, 0, 303000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.calibrated = c.calibrated;
        ScriptRig rig(cfg);
        rig.RegisterHost();
        rig.ctx.shared.host.scriptValue = 1;
        if (c.answer != 0)
            rig.op.answers.push_back(c.answer);
        EXPECT_EQ(rig.ctx.scriptProcess.ScriptDownload(rig.Job(c.mode)).result, c.result);
        const auto boxes = rig.op.Of(RecordingOperator::Kind::MessageBox);
        EXPECT_EQ(boxes.size(), c.answer != 0 ? 1u : 0u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, "Cal data is not found!!\nDo you want to continue!!");
        }
        // In this table every success is in mode 2 and the mode 1 case is refused, so the expected
        // count is 0 in each case.
        EXPECT_EQ(rig.NvWrites(kTouchpadDown), c.result == 1 && c.mode < 2 ? 1 : 0) << "no erase after a refusal";
    }
}

// A writer that takes CALL_BEEP with a warning: the item is written, the message listed.
class WarningActions : public ScriptHandsetActions {
public:
    // Builds on the real handset actions and wires the three file callbacks to ctx.efs. The
    // lambdas and shared_ hold references into ctx, so ctx must outlive this object.
    WarningActions(Context& ctx) : ScriptHandsetActions(ctx.link, ctx.packets, ctx.nvBackup), shared_(ctx.shared)
    {
        // Listing uses '|' as its separator. The write callback takes the PC path first, then the
        // handset path.
        SetFiles({
            [&ctx](const std::string& folder) { return ctx.efs.EfsGetFileList(folder, '|'); },
            [&ctx](const std::string& pc, const std::string& handset) { return ctx.efs.EfsWriteFile(pc, handset); },
            [&ctx](const std::string& handset) { return ctx.efs.EfsUnlink(handset); },
        });
    }
    // The base write runs first, and the warning is recorded only if it succeeded. Pushing onto
    // scriptErrors and setting scriptErrorFlag is how the job learns of the warning.
    bool WriteNvItem(const NvRecord& record, int item, int index, const std::string& name) override
    {
        const bool ok = ScriptHandsetActions::WriteNvItem(record, item, index, name);
        if (ok && item == kCallBeep) {
            shared_.scriptErrors.push_back(name + " : written with a warning");
            shared_.scriptErrorFlag = true;
        }
        return ok;
    }

private:
    SharedState& shared_;
};

// A warning does not stop the job or its reset. In host mode it becomes result 305050 with no
// windows. Interactively the job returns 1 and shows an error window followed by the success
// window.
TEST(ScriptJob, ScriptWarnings)
{
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host mode" : "interactive");
        ScriptRig rig;
        if (host)
            rig.RegisterHost();
        WarningActions actions(rig.ctx);
        // Installs the warning writer before the job. The local object stays alive until the job
        // returns.
        rig.ctx.script.SetActions(&actions);
        EXPECT_EQ(rig.ctx.scriptProcess.ScriptDownload(rig.Job(2)).result, host ? 305050 : 1);
        EXPECT_EQ(rig.Handset().State().resets, 1) << "the handset is reset either way";
        const auto windows = rig.op.Of(RecordingOperator::Kind::ErrorWindow);
        EXPECT_EQ(windows.size(), host ? 0u : 1u);
        if (!windows.empty()) {
            EXPECT_NE(windows[0].error.numberText.find("50"), std::string::npos) << windows[0].error.numberText;
        }
        EXPECT_EQ(rig.op.Of(RecordingOperator::Kind::SuccessWindow).size(), host ? 0u : 1u);
    }
}

// The operator answers Continue and then End, so the job runs twice on the same handset. It shows
// two success windows, resets twice, writes CALL_BEEP twice and returns 1.
TEST(ScriptJob, TheSuccessWindowStartsTheNextHandset)
{
    ScriptRig rig;
    rig.op.answers = {kSuccessButtonContinue, kSuccessButtonEnd};
    ASSERT_EQ(rig.ctx.scriptProcess.ScriptDownload(rig.Job(2)).result, 1);
    EXPECT_EQ(rig.op.Of(RecordingOperator::Kind::SuccessWindow).size(), 2u);
    EXPECT_EQ(rig.Handset().State().resets, 2);
    EXPECT_EQ(rig.NvWrites(kCallBeep), 2);
}

// The test job in mode 1 logs the steps DXX01, DXX30, DXX11, DXX18, END and does not erase,
// although the full job erases in mode 1.
TEST(ScriptJob, TestJob)
{
    ScriptRig rig;
    rig.RegisterHost();
    ASSERT_EQ(rig.ctx.scriptProcess.TestScriptDownload(rig.Job(1)).result, 1);
    EXPECT_EQ(rig.Steps(), (std::vector<std::string>{"DXX01", "DXX30", "DXX11", "DXX18", "END"}));
    EXPECT_EQ(rig.NvWrites(kTouchpadDown), 0) << "no erase";
    EXPECT_TRUE(rig.PhoneFile("sms/in_0001.sms").has_value());
    EXPECT_TRUE(rig.PhoneFile("brew/16452/lk/lc/devcerttemplate.dat").has_value());
    EXPECT_EQ(rig.NvWrites(kCallBeep), 1);
    EXPECT_EQ(rig.Handset().State().resets, 1);
    // This status is absent, where the full job in mode 2 shows it.
    EXPECT_FALSE(Has(Statuses(rig.op), "DSP Erasing..."));
}

// The key files are the handset's own: a placeholder replaces them only when the operator asked
// for placeholders; without a real file the job stops before the handset is touched.
TEST(ScriptJob, KeyFilesNeedRealFilesOrPlaceholders)
{
    enum class Job { Full, Test, Silent };
    enum class Keys { None, AskedByCaller, RealFiles };
    struct Case {
        const char* what;
        Job job;
        std::int16_t mode;
        Keys keys;
        int result;
    };
    const Case cases[] = {
        {"no keys, full job", Job::Full, 2, Keys::None, 301070},
        {"no keys, full job that erases", Job::Full, 0, Keys::None, 301070},
        {"no keys, test job", Job::Test, 2, Keys::None, 301070},
        {"no keys, silent job", Job::Silent, 2, Keys::None, 501070},
        {"placeholders asked for", Job::Full, 2, Keys::AskedByCaller, 1},
        {"real key files in the profile", Job::Full, 2, Keys::RealFiles, 1},
    };
    // Sizes and fill bytes that the file comparisons below check against.
    const std::vector<std::uint8_t> realCert(3980, 0x5A), realKey(129, 0xA5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRig rig;
        rig.RegisterHost();
        // Placeholders=0 in the profile switches off placeholders there. Only the shared
        // placeholderKeys flag can then ask for them.
        rig.p.profile.WriteString("Resources", "Placeholders", "0");
        if (c.keys == Keys::AskedByCaller)
            rig.ctx.shared.placeholderKeys = true;
        if (c.keys == Keys::RealFiles) {
            WriteBytes(rig.dir.File("cert.dat"), realCert);
            WriteBytes(rig.dir.File("priv.dat"), realKey);
            // Resources 1186 is the file for devcerttemplate.dat and 1187 the file for priv.dat.
            rig.p.profile.WriteString("Resources", "1186", rig.dir.File("cert.dat"));
            rig.p.profile.WriteString("Resources", "1187", rig.dir.File("priv.dat"));
        }
        // The old key is kept so the placeholder and refusal cases can compare against it.
        const auto keyBefore = rig.PhoneFile("brew/16452/lk/lc/priv.dat");
        CallerInfo caller;
        caller.mode = c.mode;
        // The silent job takes a CallerInfo, an empty text and the script path instead of a
        // ScriptJob.
        const JobOutcome outcome = c.job == Job::Full   ? rig.ctx.scriptProcess.ScriptDownload(rig.Job(c.mode))
                                   : c.job == Job::Test ? rig.ctx.scriptProcess.TestScriptDownload(rig.Job(c.mode))
                                                        : rig.ctx.scriptProcess.SilentScriptDownload(caller, "", rig.script);
        // Without keys the silent job gives 501070, where the other two give 301070.
        EXPECT_EQ(outcome.result, c.result);
        const auto key = rig.PhoneFile("brew/16452/lk/lc/priv.dat");
        switch (c.keys) {
        case Keys::None:
            // The last log line must name the [Resources] section and the Placeholders=1 setting.
            EXPECT_EQ(rig.Handset().TotalRequests(), 0) << "refused before the handset is touched";
            EXPECT_EQ(key, keyBefore);
            ASSERT_FALSE(outcome.log.empty());
            EXPECT_NE(outcome.log.back().find("[Resources]"), std::string::npos) << outcome.log.back();
            EXPECT_NE(outcome.log.back().find("Placeholders=1"), std::string::npos) << outcome.log.back();
            break;
        case Keys::AskedByCaller:
            // key is dereferenced, so the placeholder must have been written. It has the real
            // key's 129-byte size but differs from the old content.
            EXPECT_EQ(key->size(), 129u);
            EXPECT_NE(key, keyBefore);
            break;
        case Keys::RealFiles:
            EXPECT_EQ(key, realKey);
            EXPECT_EQ(rig.PhoneFile("brew/16452/lk/lc/devcerttemplate.dat"), realCert);
            break;
        }
    }
}

// The silent job in mode 2 runs the script but does not reset the handset or write Brew content. A
// missing script gives 506046.
TEST(ScriptJob, SilentJob)
{
    ScriptRig rig;
    CallerInfo caller;
    caller.mode = 2;
    EXPECT_EQ(rig.ctx.scriptProcess.SilentScriptDownload(caller, "", rig.script).result, 1);
    EXPECT_EQ(rig.NvWrites(kCallBeep), 1);
    EXPECT_EQ(rig.Handset().State().resets, 0);
    EXPECT_FALSE(rig.PhoneFile("brew/16452/carrier.mod").has_value()) << "no Brew content";
    EXPECT_EQ(rig.ctx.scriptProcess.SilentScriptDownload(caller, "", rig.dir.File("none.scr")).result, 506046);
}

} // namespace
} // namespace tn6200::test
