/*
 * Runs the PRL jobs: reading one NAM's roaming list into a PC file, and writing a PC file into the
 * handset's NAMs. Both jobs first call Begin, which passes the caller and service code to the
 * link, the download helper and the script parser. PrlWrite repeats WritePass, one handset per
 * pass, until a step fails, a host is running the job, or the operator stops. A failed step
 * returns its location code plus that step's own result.
 */
#include "jobs/prl_down.h"

#include "download/dl_common.h"
#include "nv/script_parser.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"
#include "ui/success_dialog.h"

namespace tn6200 {

namespace {
constexpr const char* kCaption = "TN6200";
constexpr const char* kCompleted = "Successfully Completed!";
constexpr const char* kWriteResultText = "PRL Write OK";
constexpr int kAfterSpcMs = 2000;
constexpr int kBeforeResetMs = 300;
constexpr int kModeResetMs = 25000;
} // namespace

CPRLDown::CPRLDown(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                   CPacketProcess& packets, CDLCommon& dl, CScriptParser& script)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl), script_(script)
{
}

void CPRLDown::Alert(const char* text)
{
    // Nothing is shown when progress is off or the environment has no operator interface.
    if (!shared_.noProgress && env_.op != nullptr)
        env_.op->MessageBox(text, kCaption, platform::kMbOk);
}

// Must run before any handset step, since SendSpc and the DM entry use the caller and code set
// here.
void CPRLDown::Begin(const CallerInfo& caller, std::string_view code, const std::string& path)
{
    m_strPrlPath = path;
    dl_.m_nCallerMode = caller.mode;
    script_.SetCallerMode(caller.mode);
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
    link_.SetSpc(code);
}

JobOutcome CPRLDown::PrlRead(const CallerInfo& caller, std::string_view code, const std::string& path, int nam)
{
    Begin(caller, code, path);
    int r = link_.EnterDmMode(caller.portIndex);
    // For example, a DM entry returning 3 makes the job's result kErrReadConnect + 3.
    if (r != 1)
        return kErrReadConnect + r;
    r = dl_.ReadPrlToFile(nam, path);
    if (r != 1)
        return kErrReadFile + r;
    progress_.CloseProgress();
    Alert(kCompleted);
    return 1;
}

int CPRLDown::WritePass(int selector, const std::string& path)
{
    progress_.OpenProgress();
    progress_.SetRange(100);
    progress_.SetText(kFieldStatus, "Connecting...");
    progress_.SetText(kFieldDetail, " ");
    // A PRL file that cannot be sent whole is refused before the handset is touched.
    int r = dl_.CheckPrlFiles(selector, path);
    // Uses the same location code as a failed WritePrlList, so both failures add their result to
    // kErrWriteList.
    if (r != 1)
        return kErrWriteList + r;
    r = link_.EnterDmMode(link_.m_nComIndex);
    if (r != 1)
        return kErrWriteConnect + r;
    r = packets_.GoOffline();
    if (r != 1)
        return kErrWriteOffline + r;
    r = link_.SendSpc();
    if (r != 1)
        return kErrWriteSpc + r; // 404000 unanswered, 404021 the code was refused
    env_.clock->SleepMs(kAfterSpcMs);
    r = dl_.WritePrlList(selector, path);
    if (r != 1)
        return kErrWriteList + r;
    progress_.SetRange(100);
    env_.clock->SleepMs(kBeforeResetMs);
    // A failed reset reports kErrWriteReset alone, and WaitModeReset's result is not checked.
    if (packets_.ResetPhone() != 1)
        return kErrWriteReset;
    packets_.WaitModeReset(kModeResetMs);
    progress_.CloseProgress();
    return 1;
}

JobOutcome CPRLDown::PrlWrite(const CallerInfo& caller, std::string_view code, const std::string& path, int selector)
{
    Begin(caller, code, path);
    for (;;) {
        const int r = WritePass(selector, path);
        if (r != 1)
            return r;
        // Under a host each job writes one handset; the success window is offered only without a
        // host.
        if (shared_.host.Active())
            return 1;
        CSuccessDialog success(progress_, kWriteResultText);
        success.DoModal();
        if (!success.m_bContinue)
            return 1;
    }
}

} // namespace tn6200
