// Erasing the handset's data area: on its own (EraseDataArea) and as the refurbish flow runs it
// (EraseAndReset: download mode, erase, reset, restart wait).
#include "download/dl_common.h"

#include "phone/diag_link.h"
#include "ui/common_process.h"

namespace tn6200 {

namespace {
constexpr int kAfterEraseMs = 10000;
constexpr int kEraseRange = 7169;
constexpr int kRestartSeconds = 40;
} // namespace

int CDLCommon::EraseDataArea()
{
    progress_.SetRange(kEraseRange);
    Status("Erasing ...");
    Detail(" ");
    if (!Exchange(dload::BuildEraseDataLong(link_.m_Req), dload::kTimeoutErase)) {
        LeaveDownloadMode(true);
        return 0;
    }
    progress_.Step();
    return 1;
}

int CDLCommon::EraseAndReset()
{
    if (!EnterDownloadSession())
        return kErrModeSwitch;
    progress_.SetRange(kEraseRange);
    Status("Erasing ...");
    Detail(" ");
    const bool acknowledged = Exchange(dload::BuildEraseDataLong(link_.m_Req), dload::kTimeoutErase);
    // No frame at all: the handset may have erased before its answer was lost.
    const bool unanswered = !acknowledged && link_.LastResponseLength() == 0;
    if (acknowledged)
        progress_.Step();
    else
        Debug(unanswered ? "data area erase: no answer" : "data area erase: refused");
    Sleep(kAfterEraseMs);
    // The reset takes the handset out of the download mode whatever the erase's answer was.
    if (!SendReset())
        return kErrReset;
    link_.ClosePort();
    link_.m_bDloadMode = 0;
    RestartWait(kRestartSeconds);
    if (acknowledged)
        return kOk;
    return unanswered ? kEraseNotConfirmed : kErrErase;
}

} // namespace tn6200
