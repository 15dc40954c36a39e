// The script download jobs: the full job of the script family (connect, unlock, calibration
// check, user-data erase, PRL, ERI, Brew content, script, call timers, reset, next handset), the
// shortened test job and the silent job that only connects and runs the script.
#include "jobs/script_process.h"

#include "download/dl_common.h"
#include "download/resource_table.h"
#include "efs/efs_basic.h"
#include "efs/efs_download.h"
#include "nv/nv_backup.h"
#include "nv/script_handset.h"
#include "nv/script_parser.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/folder_lookup.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "ui/common_process.h"
#include "ui/success_dialog.h"

#include <filesystem>

namespace tn6200 {

namespace {

constexpr int kStepOpenWaitMs = 5000;
constexpr int kAfterSpcMs = 2000;
constexpr int kBeforeResetMs = 1000;
constexpr int kModeResetMs = 25000;
constexpr int kTestFolderWaitMs = 500;
constexpr const char* kCalibrationQuestion = "Cal data is not found!!\nDo you want to continue!!";
constexpr const char* kCompleted = "Script Download OK";

// A host text counts as not given when it is empty or the literal text NULL.
bool Missing(const std::string& text) { return text.empty() || text == "NULL"; }

// A script that cannot be read would stop the job only after the handset's data was erased: it
// is looked at before the handset is touched.
bool Readable(const std::string& path)
{
    // The error_code overload keeps is_regular_file from throwing; a folder or a missing path
    // gives false, and only a regular file is then opened to check that it can be read.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && platform::FileOpensForReading(path);
}

} // namespace

// Caller modes 0 and 1 open the port directly, erase the user data, keep the call timers and use
// WriteBrewContent; every other mode goes through ConnectOtherModes and the brew_script tree
// write.
bool CScriptProcess::Stepped() const { return link_.m_nCallerMode == 0 || link_.m_nCallerMode == 1; }

// Closes the progress window and hands back the error number, so steps write return Fail(...) to
// stop with the window closed.
int CScriptProcess::Fail(int errorNumber)
{
    progress_.CloseProgress();
    return errorNumber;
}

// True only for an active host with the script option flag and a stepped caller, when a bit set in
// the part mask has its text missing. Example: mask 0x12 with an empty PRL gives true because 0x10
// is set, while an empty ERI alone gives false because 0x08 is clear.
bool CScriptProcess::HostTextsMissing(const ScriptJob& job) const
{
    const auto& host = shared_.host;
    const bool stepped = job.caller.mode == 0 || job.caller.mode == 1;
    if (!host.Active() || !host.scriptOptionFlag || !stepped)
        return false;
    const struct {
        int bit;
        const std::string& text;
    } required[] = {
        {kMaskScriptFolder, host.scriptFileText},
        {kMaskPrl, job.prl},
        {kMaskEri, job.eri},
        {kMaskScript, job.script},
    };
    for (const auto& r : required)
        if ((host.scriptPartMask & r.bit) != 0 && Missing(r.text))
            return true;
    return false;
}

// Copies the caller mode to the download helper, the parser and the link, and gives the link the
// port, the words and the code. It also clears the call-history flag, so timers read in an earlier
// job are never written to this handset.
void CScriptProcess::Begin(const ScriptJob& job)
{
    m_strScriptPath = job.script;
    callHistoryRead_ = false;
    dl_.m_nCallerMode = job.caller.mode;
    script_.SetCallerMode(job.caller.mode);
    link_.SetCallerInfo(static_cast<std::uint16_t>(job.caller.mode), job.caller.portIndex, job.caller.word1,
                        job.caller.word2, job.caller.word3);
    link_.SetSpc(job.code);
}

// DM entry, then the 115200 bit/s switch only when the port is not the handset's diagnostic port,
// then offline. Example: a DM entry result of 3 gives kErrConnect + 3, while a failed switch gives
// kErrPort with nothing added.
int CScriptProcess::ConnectOtherModes(int portIndex)
{
    dl_.RecordStep("DXX01");
    int r = link_.EnterDmMode(portIndex);
    if (r != 1)
        return kErrConnect + r;
    if (dl_.IsPhoneDiagPort(portIndex) != 1 && link_.SwitchDmBaud115200() != 1)
        return kErrPort;
    r = packets_.GoOffline();
    if (r != 1)
        return kErrOffline + r;
    dl_.RecordStep("DXX30");
    return kOk;
}

// In stepped modes any writer result other than 1 becomes kErrBrewContent. Other modes search for
// brew_script, in any letter case, beside the script, and a script path with no folder part is
// searched in the current folder.
int CScriptProcess::BrewStep(const ScriptJob& job)
{
    if (Stepped()) {
        if (WriteBrewContent(job.script, link_.m_nComIndex) != kOk)
            return Fail(kErrBrewContent);
        return kOk;
    }
    std::string scriptFolder = platform::FolderOf(job.script);
    if (scriptFolder.empty())
        scriptFolder = ".";
    const std::string tree = platform::FindSubfolderNoCase(scriptFolder, kBrewScriptFolder);
    if (tree.empty()) {
        Note("no brew_script folder beside the script");
        return kErrNoBrewFolder;
    }
    dl_.RecordStep("Brew Writing");
    Note("Brew Writing from " + tree);
    const int r = efsDownload_.WriteEfsTree(tree);
    if (r != 1) {
        Note("Brew tree write failed at " + efsDownload_.m_strLastFailFile);
        return kErrBrewTree + r;
    }
    return kOk;
}

// The warnings result (50) is not a failure here: it goes out through warnings, so the reset still
// runs. Any other result r except 1 gives kErrScript + r, for example kErrScript + 53 when a line
// failed.
int CScriptProcess::RunScriptStep(const std::string& scriptPath, bool& warnings)
{
    dl_.RecordStep("DXX18");
    Note("DXX18 script " + scriptPath);
    const int r = ScriptDownProcess(scriptPath);
    warnings = r == kScriptWarnings;
    if (r != kOk && !warnings)
        return Fail(kErrScript + r);
    return kOk;
}

// Only stepped modes with flagA restore the timers. A failed restore is logged and shown to the
// operator but does not fail the job.
void CScriptProcess::KeepCallTimers()
{
    if (!Stepped() || !shared_.flagA)
        return;
    if (!callHistoryRead_) {
        // The block holds nothing read from this handset: written back, it would replace the
        // handset's lifetime timers with zeros.
        Note("call timers not restored: they were not read before the erase");
        return;
    }
    if (RestoreCallHistory() != 1) {
        Note("call-history restore failed: " + scriptActions_.RestoreFailure());
        Message("Total Call time write fail!!");
    } else {
        Note("call timers restored");
    }
}

// A host never sees the success window, so a host job runs one pass; otherwise the operator's
// choice in the window decides whether RunPasses starts another.
bool CScriptProcess::NextHandset()
{
    if (shared_.host.Active())
        return false;
    CSuccessDialog success(progress_, kCompleted);
    success.DoModal();
    return success.m_bContinue;
}

// Order of one pass: connect, SPC, optional calibration check, erase, then PRL, ERI, Brew content
// and script, then the end steps. again is set only when the pass reaches its end.
int CScriptProcess::FullPass(const ScriptJob& job, bool& again)
{
    const int port = link_.m_nComIndex;
    progress_.OpenProgress();
    progress_.SetRange(100);
    int r;
    if (Stepped()) {
        Sleep(kStepOpenWaitMs);
        if (link_.OpenPort(port) != 1)
            return kErrPort;
    } else if ((r = ConnectOtherModes(port)) != kOk) {
        return r;
    }
    r = link_.SendSpc();
    if (r != 1)
        return Fail(kErrSpc + r);
    Sleep(kAfterSpcMs);

    // A host script value of 0 skips the check. When the check fails, stepped modes stop. Other
    // modes stop too unless the question is shown and answered OK; with noProgress set or no
    // operator interface the answer counts as cancel.
    if (shared_.host.scriptValue != 0) {
        dl_.RecordStep("DXX07");
        if (nvBackup_.CalibrationCheck() != 1) {
            Note("DXX07 no calibration data");
            if (Stepped())
                return Fail(kErrCalibration);
            const bool goOn = !shared_.noProgress && env_.op != nullptr &&
                              env_.op->MessageBox(kCalibrationQuestion, "TN6200", platform::kMbOkCancel) ==
                                  platform::kIdOk;
            if (!goOn)
                return Fail(kErrCalibration);
            Note("the operator went on without calibration data");
        }
    }
    if (Stepped())
        EraseUserData();
    Status("DSP Erasing...");
    dl_.SendFolderCommand("mi_musica");

    // An empty PRL or ERI path skips that write; a PRL result r other than 1 gives kErrPrl + r.
    if (!job.prl.empty()) {
        dl_.RecordStep("DXX08");
        r = dl_.WritePrlList(job.prlSlot, job.prl);
        if (r != 1)
            return Fail(kErrPrl + r);
    }
    if (!job.eri.empty() && dl_.WriteEri(job.eri) != 1)
        return Fail(kErrEri);
    if ((r = BrewStep(job)) != kOk)
        return r;
    bool warnings = false;
    if ((r = RunScriptStep(job.script, warnings)) != kOk)
        return r;

    if ((r = EndScriptPass(warnings)) != kOk)
        return r;
    Status("Waiting...");
    packets_.WaitModeReset(kModeResetMs);
    progress_.CloseProgress();
    again = NextHandset();
    return kOk;
}

// The timers and the reset run whether or not the script warned. Only afterwards do warnings
// become a host failure (kErrScript + 50) or, without a host, the error window, and the pass then
// still returns kOk.
int CScriptProcess::EndScriptPass(bool warnings)
{
    KeepCallTimers();
    Sleep(kBeforeResetMs);
    if (packets_.ResetPhone() != 1)
        Note("the reset was not acknowledged");
    if (warnings) {
        if (shared_.host.Active())
            return Fail(kErrScript + kScriptWarnings);
        progress_.ShowErrorDialog(kScriptWarnings);
    }
    return kOk;
}

// Runs the host text check, Begin, the script read check and the key file check before the first
// pass. A missing host text returns 0, not an error number. The loop repeats the pass while it
// succeeds and sets again; the first error ends the job without the END step.
int CScriptProcess::RunPasses(const ScriptJob& job, int (CScriptProcess::*pass)(const ScriptJob&, bool&))
{
    jobLog_.clear();
    shared_.scriptDownload = true;
    if (HostTextsMissing(job)) {
        Note("a text the host's script part mask requires is empty or NULL");
        return 0;
    }
    Begin(job);
    if (!Readable(job.script)) {
        Note("script " + job.script + " cannot be read");
        // Gives the same number a load failure inside the runner would give through RunScriptStep.
        return kErrScript + kScriptNotLoaded;
    }
    if (!KeyFilesReady())
        return kErrConnect + location::kDetailNoKeyFiles;
    // The success window may ask for the next handset on the same port after each pass.
    for (;;) {
        bool again = false;
        const int r = (this->*pass)(job, again);
        if (r != kOk)
            return r;
        if (!again)
            break;
    }
    dl_.RecordStep("END");
    return kOk;
}

JobOutcome CScriptProcess::ScriptDownload(const ScriptJob& job)
{
    return OutcomeOf(RunPasses(job, &CScriptProcess::FullPass));
}

// Always uses the non-stepped connection, with no pause after SPC, no calibration check and no
// erase. It writes the key folders and key files before the script, and the runner writes them
// again.
int CScriptProcess::TestPass(const ScriptJob& job, bool& again)
{
    const int port = link_.m_nComIndex;
    progress_.OpenProgress();
    progress_.SetRange(100);
    int r = ConnectOtherModes(port);
    if (r != kOk)
        return r;
    r = link_.SendSpc();
    if (r != 1)
        return Fail(kErrSpc + r);

    if (!job.prl.empty()) {
        dl_.RecordStep("DXX08");
        r = dl_.WritePrlList(job.prlSlot, job.prl);
        if (r != 1)
            return Fail(kErrPrl + r);
    }
    if (!job.eri.empty() && dl_.WriteEri(job.eri) != 1)
        return Fail(kErrEri);
    if ((r = BrewStep(job)) != kOk)
        return r;

    char tag[20] = {};
    dl_.ReadVersionTag(tag, sizeof tag);
    for (const char* folder : kKeyFolders) {
        efs_.EfsMkdir(folder, CEfsBasicFunction::kNewFolderMode);
        Sleep(kTestFolderWaitMs);
    }
    for (const KeyFile& key : kKeyFiles)
        if (dl_.PutResourceFile(key.id, key.type, key.handsetPath) != 0) {
            Note("key file " + std::string(key.handsetPath) + " not written: " + dl_.m_strResourceError);
            return Fail(kErrScript + kKeyFileFailed);
        }
    bool warnings = false;
    if ((r = RunScriptStep(job.script, warnings)) != kOk)
        return r;

    if ((r = EndScriptPass(warnings)) != kOk)
        return r;
    Status("Waiting...");
    // A fixed 25 s sleep, where the full pass uses WaitModeReset with the same time.
    Sleep(kModeResetMs);
    progress_.CloseProgress();
    again = NextHandset();
    return kOk;
}

JobOutcome CScriptProcess::TestScriptDownload(const ScriptJob& job)
{
    return OutcomeOf(RunPasses(job, &CScriptProcess::TestPass));
}

JobOutcome CScriptProcess::SilentScriptDownload(const CallerInfo& caller, std::string_view code,
                                                const std::string& scriptPath)
{
    return OutcomeOf(RunSilent(caller, code, scriptPath));
}

// The outcome carries the whole log; on failure the last line noted becomes the reason, and with
// an empty log no reason is set here.
JobOutcome CScriptProcess::OutcomeOf(int result) const
{
    JobOutcome outcome(result);
    outcome.log = jobLog_;
    if (result != 1 && !jobLog_.empty())
        outcome.reason = jobLog_.back();
    return outcome;
}

// No progress window, no host text check, no SPC and no pass loop: DM entry on the caller's port,
// then the runner. Every runner result other than 1 is a failure, warnings included, so 50 gives
// kErrSilentScript + 50.
int CScriptProcess::RunSilent(const CallerInfo& caller, std::string_view code, const std::string& scriptPath)
{
    jobLog_.clear();
    ScriptJob job;
    job.caller = caller;
    job.code = std::string(code);
    job.script = scriptPath;
    Begin(job);
    if (!Readable(scriptPath)) {
        Note("script " + scriptPath + " cannot be read");
        return kErrSilentScript + kScriptNotLoaded;
    }
    if (!KeyFilesReady())
        return kErrSilentConnect + location::kDetailNoKeyFiles;
    const int r = link_.EnterDmMode(caller.portIndex);
    if (r != 1)
        return kErrSilentConnect + r;
    const int s = ScriptDownProcess(scriptPath);
    if (s != kOk)
        return kErrSilentScript + s;
    return kOk;
}

} // namespace tn6200
