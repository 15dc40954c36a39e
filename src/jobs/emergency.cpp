#include "jobs/emergency.h"

#include "download/dl_common.h"
#include "nv/script_parser.h"
#include "phone/diag_link.h"
#include "ui/common_process.h"

namespace tn6200 {

namespace {
constexpr unsigned long kFlashBaud = 115200;
constexpr unsigned long kDmBaud = 38400;
constexpr int kRange = 100;
} // namespace

CEmergency::CEmergency(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                       CDLCommon& dl, CScriptParser& script)
    : env_(env), shared_(shared), progress_(progress), link_(link), dl_(dl), script_(script)
{
}

JobOutcome CEmergency::Emergency(const CallerInfo& caller, const std::string& imagePath, char flag)
{
    const int r = Run(caller, imagePath, flag);
    // The handset waited in download mode for this job only: a later job on this library finds
    // it as that job's own steps leave it, and switches it itself.
    dl_.m_bInDownloadMode = 0;
    if (r != 1)
        link_.m_bDloadMode = 0;
    return r;
}

int CEmergency::Run(const CallerInfo& caller, const std::string& imagePath, char flag)
{
    dl_.UnloadImage();
    dl_.m_strImagePath = imagePath;
    dl_.m_cFlag = flag;
    dl_.m_bInDownloadMode = 1;
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
    // The handset is in download mode already: the link's mode stays as this job set it.
    link_.m_bDloadMode = 1;
    script_.SetCallerMode(caller.mode);
    dl_.m_nCallerMode = caller.mode;

    progress_.OpenProgress();
    progress_.SetRange(kRange);
    int r = dl_.LoadImage();
    if (r != 1)
        return kErrImage + r;
    if (link_.OpenPort(caller.portIndex) != 1)
        return kErrPort;
    link_.m_Comm.SetComBaudRate(kFlashBaud);
    if (dl_.IsNandImage()) {
        r = dl_.FlashNand();
        if (r != 1)
            return kErrNand + r;
    } else {
        r = dl_.FlashNor();
        if (r != 1)
            return kErrNor + r;
    }
    progress_.CloseProgress();
    link_.m_Comm.SetComBaudRate(kDmBaud);
    return 1;
}

} // namespace tn6200
