// The stepped upgrade (caller modes 0 and 1): the NV items read and saved, the image flashed
// (NOR or NAND by its size), the handset brought back (with the operator's help when its port
// does not come back) and given its NV items, then the host's PRL, ERI, Brew content and script;
// every step recorded in the host's step log.
#include "jobs/upgrade_download.h"
#include "jobs/reconnect_deadline.h"

#include "download/dl_common.h"
#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"

#include <cstdio>

namespace tn6200 {

namespace {
constexpr int kFirstPortIndexWithoutDm = 40; // USB ports from here: opened, not entered
constexpr int kPortOpenTries = 60;
constexpr int kRebootWaitTries = 100;
constexpr int kReconnectTries = 10;
constexpr int kReconnectWaitMs = 10000;
constexpr int kAfterNvWriteMs = 40000;
constexpr int kRoundMs = 1000;
constexpr unsigned kRebootBoxStyle = 0x41010; // system-modal, topmost, OK with the error icon
} // namespace

int CUpgradeDownload::SteppedConnect()
{
    if (link_.m_nComIndex >= kFirstPortIndexWithoutDm) {
        ReopenPort(kPortOpenTries, kRoundMs, false); // the NV read tells whether it opened
        return 1;
    }
    dl_.RecordStep("DXX01");
    int r = DmConnect();
    if (r != 1)
        return upgrade_error::kSteppedConnect + r;
    // A port that is not the handset's diagnostic port ends the job here.
    r = PortCheck();
    if (r != 1)
        return upgrade_error::kPortCheck + r;
    return 1;
}

int CUpgradeDownload::SteppedReconnect()
{
    progress_.SetRange(kPortOpenTries);
    Status("Port open...");
    if (ReopenPort(kPortOpenTries, kRoundMs, true) != 1) {
        // The handset did not come back by itself: the operator restarts it.
        const int com = link_.m_nComIndex + 1;
        char text[96];
        char caption[48];
        std::snprintf(text, sizeof text, "Please reboot phone COM%d. \nAnd then Press Button", com);
        std::snprintf(caption, sizeof caption, "DM Change Error COM%d", com);
        if (!progress_.NoWindows() && env_.op != nullptr)
            env_.op->MessageBox(text, caption, kRebootBoxStyle);
        Status("Reboot Wait plz...");
        progress_.SetRange(kRebootWaitTries);
        if (ReopenPort(kRebootWaitTries, kRoundMs, true) != 1)
            return upgrade_error::kPortReopen;
    }
    dl_.RecordStep("DXX02");
    progress_.SetRange(kReconnectTries);
    int r = 0;
    const ReconnectDeadline deadline(env_);
    for (int i = 0; i < kReconnectTries; ++i) {
        r = DmConnect();
        if (r == 1)
            break;
        if (i == kReconnectTries - 1 || deadline.Passed())
            return upgrade_error::kSteppedReconnect + r;
        progress_.UpdateElapsed();
        progress_.Step();
        Sleep(kReconnectWaitMs);
    }
    r = PortCheck();
    if (r != 1)
        return upgrade_error::kSteppedReconnect + r;
    return 1;
}

int CUpgradeDownload::SteppedReadToPc(const UpgradeArgs& args)
{
    const int r = SteppedConnect();
    if (r != 1)
        return r;
    dl_.RecordStep("DXX05");
    const int read = nvBackup_.ReadAll(false);
    if (read != 1)
        return upgrade_error::kSteppedNvRead + read;
    // The items read live on the PC before the flash erases anything.
    if (SaveNvBackupFile(args.backupFolder) != 1)
        return upgrade_error::kSteppedNvRead + upgrade_error::kBackupFileNotSaved;
    return 1;
}

int CUpgradeDownload::Stepped(const UpgradeArgs& args)
{
    progress_.OpenProgress();
    progress_.ShowSizeFields(false);
    int r = SteppedReadToPc(args);
    if (r != 1)
        return r;

    dl_.RecordStep("DownLoadThreadProc");
    if (dl_.IsNandImage()) {
        r = dl_.FlashNand();
        if (r != 1)
            return upgrade_error::kFlashNand + r;
    } else {
        r = dl_.FlashNor();
        if (r != 1)
            return upgrade_error::kSteppedFlashNor + r;
    }

    r = ReconnectAndWriteBackNv();
    if (r != 1)
        return r;
    packets_.WaitModeReset(kAfterNvWriteMs);
    return RestoreHostFiles(args, {});
}

} // namespace tn6200

namespace tn6200 {

int CUpgradeDownload::ReconnectAndWriteBackNv()
{
    int r = SteppedReconnect();
    if (r != 1)
        return r;
    if (HandVersionToHost() != 1)
        return upgrade_error::kVersionTag;
    dl_.RecordStep("DXX06");
    r = nvBackup_.WriteAll(false);
    if (r != 1)
        return upgrade_error::kSteppedNvWrite + r;
    return 1;
}

} // namespace tn6200
