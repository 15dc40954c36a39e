// Leaving DM mode for the download mode, the reset that ends a download, and the burn
// judgement shared by the sequences.
#include "download/dl_common.h"

#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"

namespace tn6200 {

namespace {
constexpr int kOfflineSettleMs = 2000;
constexpr int kBeforeSwitchMs = 1000;
constexpr int kAfterSpeedChangeMs = 3000;
constexpr unsigned long kDmBaud = 38400;
constexpr unsigned long kDownloadBaud = 115200;
} // namespace

int CDLCommon::EnterDownloadSession()
{
    if (!m_bInDownloadMode) {
        Sleep(kBeforeSwitchMs);
        if (!SwitchToDownloadMode())
            return 0;
    }
    link_.m_Comm.SetComBaudRate(kDownloadBaud);
    Sleep(kAfterSpeedChangeMs);
    return 1;
}

int CDLCommon::SwitchToDownloadMode()
{
    Status("Mode Offline-d ...");
    Detail(" ");
    packets_.GoOffline(); // the switch below tells whether the handset follows
    Sleep(kOfflineSettleMs);
    if (packets_.EnterDownloadMode() != 1 || link_.m_bLinkOk == 0)
        return 0;
    link_.m_bDloadMode = 1;
    progress_.Step();
    return 1;
}

void CDLCommon::LeaveDownloadMode(bool slowDown)
{
    link_.m_bDloadMode = 0;
    if (slowDown)
        link_.m_Comm.SetComBaudRate(kDmBaud);
}

int CDLCommon::SendReset()
{
    Status("Reset ...");
    const int r = Send(dload::BuildReset(link_.m_Req), dload::kTimeoutReset);
    // Without any answer, what the handset does next tells whether it restarted.
    const bool done = Acknowledged(r) || (link_.LastResponseLength() == 0 && packets_.RestartFollowed());
    link_.ClosePort(); // the handset restarts whatever it answered
    if (!done) {
        LeaveDownloadMode(true);
        return 0;
    }
    progress_.Step();
    return 1;
}

bool CDLCommon::JudgeBurn(int result)
{
    if (!link_.m_bStrictEcho) {
        if (Acknowledged(result))
            return true;
        LeaveDownloadMode(false);
        return false;
    }
    if (result == CDiagLink::kNoResponse) {
        LeaveDownloadMode(true);
        return false;
    }
    if (result != CDiagLink::kAccepted || link_.m_bLinkOk == 0) {
        // The handset refused the block: start the line afresh for whatever follows.
        link_.ClosePort();
        link_.OpenPort(link_.m_nComIndex);
        return false;
    }
    return true;
}

void CDLCommon::RestartWait(int seconds)
{
    progress_.SetRange(seconds);
    // Ends once the handset is seen back, at the latest after the given time.
    packets_.WaitForRestart(seconds * 1000, 1000, [this] {
        progress_.UpdateElapsed();
        progress_.Step();
    });
}

} // namespace tn6200
