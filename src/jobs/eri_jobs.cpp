/*
 * Runs the ERI read and write jobs over the diag link. Every entry starts with Begin, which passes
 * the caller words to the link and to the download layer. The read enters DM mode and reads the
 * file. Write enters DM mode on the link's own port, goes offline, unlocks with the code held in
 * the link and writes. Error numbers are location codes, some with the failing step's result
 * added. EriWrite repeats Write with a reset and a success window, while EriWriteUpst runs Write
 * alone.
 */
#include "jobs/eri_jobs.h"

#include "download/dl_common.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"
#include "ui/success_dialog.h"

namespace tn6200 {

namespace {
constexpr const char* kCaption = "TN6200";
constexpr const char* kCompleted = "Successfully Completed!";
constexpr const char* kWriteResultText = "ERI Write OK";
constexpr int kAfterUnlockMs = 2000;
constexpr int kBeforeResetMs = 300;
constexpr int kModeResetMs = 25000;
} // namespace

EriDownload::EriDownload(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                         CPacketProcess& packets, CDLCommon& dl)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl)
{
}

void EriDownload::Begin(const CallerInfo& caller)
{
    dl_.m_nCallerMode = caller.mode;
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
}

int EriDownload::Read(const CallerInfo& caller, std::string_view code, const std::string& pcPath, bool tell)
{
    Begin(caller);
    link_.SetSpc(code);
    const int r = link_.EnterDmMode(caller.portIndex);
    // The DM entry's result is added to the location code, so a result of 3 gives 417003.
    if (r != 1)
        return kErrReadConnect + r;
    if (dl_.ReadEri(pcPath) != 1)
        return kErrRead;
    progress_.CloseProgress();
    // The message needs tell set, progress allowed and an operator present; EriReadUpst passes
    // tell as false.
    if (tell && !shared_.noProgress && env_.op != nullptr)
        env_.op->MessageBox(kCompleted, kCaption, platform::kMbOk);
    return 1;
}

JobOutcome EriDownload::EriRead(const CallerInfo& caller, std::string_view code, const std::string& pcPath)
{
    return Read(caller, code, pcPath, true);
}

JobOutcome EriDownload::EriReadUpst(const CallerInfo& caller, std::string_view code, const std::string& pcPath)
{
    return Read(caller, code, pcPath, false);
}

int EriDownload::Write(const std::string& pcPath)
{
    // Takes the port from the link's stored index, not from a CallerInfo.
    int r = link_.EnterDmMode(link_.m_nComIndex);
    if (r != 1)
        return kErrWriteConnect + r;
    r = packets_.GoOffline();
    if (r != 1)
        return kErrWriteOffline + r;
    r = link_.UnlockSpc();
    if (r != 1)
        return kErrWriteSpc + r;
    // A 2000 ms pause between the unlock and the write.
    env_.clock->SleepMs(kAfterUnlockMs);
    if (dl_.WriteEri(pcPath) != 1)
        return kErrWrite;
    return 1;
}

JobOutcome EriDownload::EriWrite(const CallerInfo& caller, std::string_view code, const std::string& pcPath)
{
    Begin(caller);
    link_.SetSpc(code);
    // Each pass writes the same PC file again. The loop ends on an error, when a host is active,
    // or when the operator does not choose to continue.
    for (;;) {
        progress_.OpenProgress();
        progress_.ShowSizeFields(false);
        progress_.UpdateElapsed();
        progress_.SetText(kFieldStatus, "Connecting...");
        progress_.SetText(kFieldDetail, " ");
        const int r = Write(pcPath);
        if (r != 1)
            return r;
        progress_.UpdateElapsed();
        env_.clock->SleepMs(kBeforeResetMs);
        if (packets_.ResetPhone() != 1)
            return kErrWriteReset;
        // Gives the mode reset 25000 ms; its result does not change the outcome.
        packets_.WaitModeReset(kModeResetMs);
        progress_.CloseProgress();
        if (shared_.host.Active())
            return 1;
        CSuccessDialog success(progress_, kWriteResultText);
        success.DoModal();
        if (!success.m_bContinue)
            return 1;
    }
}

JobOutcome EriDownload::EriWriteUpst(const CallerInfo& caller, const std::string& pcPath)
{
    // No SetSpc here: the unlock in Write uses whatever code the link already holds.
    Begin(caller);
    const int r = Write(pcPath);
    if (r != 1)
        return r;
    progress_.CloseProgress();
    return 1;
}

} // namespace tn6200
