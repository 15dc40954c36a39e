// The BIN download: connect, read the NV items and save them to their backup file, flash (NOR or
// NAND by the image's size), reconnect, write the NV items back, reset. The image is read anew
// for every job.
#include "jobs/upgrade_download.h"
#include "jobs/reconnect_deadline.h"

#include "download/dl_common.h"
#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/regular_file.h"
#include "ui/common_process.h"


namespace tn6200 {

namespace {
constexpr const char* kBinResultText = "BIN Download OK";
// CheckImageForMode refuses image file names shorter than this.
constexpr std::size_t kMinImageName = 8;
// After flashing, DmConnect is tried at most this many times, with one kRoundMs sleep between
// tries, and the ReconnectDeadline can end the tries sooner.
constexpr int kReconnectTries = 10;
constexpr int kRoundMs = 1000;
constexpr int kAfterResetMs = 25000;
constexpr const char* kFolderCommandName = "mi_musica";
// Callers in mode 0 or 1 at a port index of 40 or above get the port reopened instead of the DM
// connect and the port check.
constexpr int kFirstPortIndexWithoutDm = 40;
constexpr int kPortOpenTries = 60;
} // namespace

CBinDownload::CBinDownload(SharedState& shared, CCommonProcess& progress, CDiagLink& link, CPacketProcess& packets,
                           CDLCommon& dl, CNVBackup& nvBackup, CUpgradeDownload& upgrade)
    : shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl), nvBackup_(nvBackup),
      upgrade_(upgrade)
{
}

// Unloads any image already held before the path changes, so LoadImage in Pass reads the image
// anew. Any nonzero flag becomes 1.
void CBinDownload::SetBinImage(const std::string& imagePath, int flag)
{
    dl_.UnloadImage();
    link_.m_bDloadMode = 0;
    link_.m_bStrictEcho = 0;
    dl_.m_cFlag = flag != 0 ? 1 : 0;
    dl_.m_strImagePath = imagePath;
}

// Only modes 2 and 3 are model-checked. Every other mode passes with 0.
int CBinDownload::CheckImageForMode(int callerMode, const std::string& imagePath)
{
    if (callerMode != 2 && callerMode != 3)
        return 0;
    dl_.m_nModelCheck = static_cast<std::int16_t>(dl_.CheckModelPrefix());
    const std::string name = CDLCommon::FileNameOfPath(imagePath);
    // A short name, a failed prefix check in dl_ or a missing model prefix all give the same
    // error.
    if (name.size() < kMinImageName || dl_.m_nModelCheck != CDLCommon::kModelCheckOk || !HasModelPrefix(name))
        return upgrade_error::kModelCheck;
    return 0;
}

int CBinDownload::Pass(const CallerInfo& caller, const std::string& imagePath)
{
    int r = dl_.LoadImage();
    // Each step reports success as 1. Any other result is added to that step's error base, so the
    // code shows both the step and its result.
    if (r != 1)
        return upgrade_error::kBinImage + r;
    progress_.OpenProgress();
    progress_.ShowSizeFields(false);
    progress_.Step();
    progress_.SetText(kFieldDetail, " ");
    upgrade_.Status("Connecting...");

    if ((caller.mode == 0 || caller.mode == 1) && caller.portIndex >= kFirstPortIndexWithoutDm) {
        upgrade_.ReopenPort(kPortOpenTries, kRoundMs, false);
    } else {
        dl_.RecordStep("DXX01");
        r = upgrade_.DmConnect();
        if (r != 1)
            return upgrade_error::kSteppedConnect + r;
        r = upgrade_.PortCheck();
        if (r != 1)
            return upgrade_error::kPortCheck + r;
    }

    upgrade_.Sleep(kRoundMs);
    r = CheckImageForMode(caller.mode, imagePath);
    if (r != 0)
        return r;

    shared_.aKeySwitch = true;
    r = nvBackup_.ReadAll(false);
    if (r != 1)
        return upgrade_error::kBinNvRead + r;
    progress_.Step();
    // The NV items are saved to their backup file before flashing, so a failure to save stops the
    // job before the image is written.
    if (upgrade_.SaveNvBackupFile({}) != 1)
        return upgrade_error::kBinNvRead + upgrade_error::kBackupFileNotSaved;

    dl_.SendFolderCommand(kFolderCommandName);
    shared_.aKeySwitch = true;

    // The image decides between NAND and NOR flashing.
    r = dl_.IsNandImage() ? dl_.FlashNand() : dl_.FlashNor();
    if (r != 1)
        return upgrade_error::kBinFlash + r;

    progress_.Step();
    upgrade_.Status("Changing DM mode ...");
    progress_.SetText(kFieldDetail, " ");
    progress_.SetRange(100);
    const ReconnectDeadline deadline(link_.Env());
    // i counts the tries. After the tenth failure (i == 9), or once the deadline has passed, the
    // job ends with the last DmConnect result. Ten failures therefore mean nine sleeps.
    for (int i = 0;; ++i) {
        r = upgrade_.DmConnect();
        if (r == 1)
            break;
        if (i == kReconnectTries - 1 || deadline.Passed())
            return upgrade_error::kBinReconnect + r;
        upgrade_.Sleep(kRoundMs);
    }
    // The version is handed to the host before the NV items are written back.
    if (upgrade_.HandVersionToHost() != 1)
        return upgrade_error::kVersionTag;

    r = nvBackup_.WriteAll(false);
    if (r != 1)
        return upgrade_error::kBinNvWrite + r;

    progress_.OpenProgress();
    upgrade_.Status("Mode Reset");
    if (packets_.ResetPhone() != 1)
        return upgrade_error::kBinModeReset;
    // The result of the wait is not checked, and the job reports success after it.
    packets_.WaitModeReset(kAfterResetMs);
    progress_.Step();
    progress_.CloseProgress();
    return 1;
}

JobOutcome CBinDownload::BinDownload(const CallerInfo& caller, const std::string& code, const std::string& imagePath,
                                     char flag)
{
    // Kept files are forgotten before the run, and OutcomeOf turns the run's code into the job
    // outcome.
    upgrade_.ForgetKeptFiles();
    return upgrade_.OutcomeOf(Run(caller, code, imagePath, flag));
}

int CBinDownload::Run(const CallerInfo& caller, const std::string& code, const std::string& imagePath, char flag)
{
    SetBinImage(imagePath, flag);
    // The prefix is checked before anything touches the link. Callers other than modes 0 and 1
    // must also be able to open the image for reading.
    if (!HasModelPrefix(CDLCommon::FileNameOfPath(imagePath)))
        return upgrade_error::kBinImage;
    if (caller.mode != 0 && caller.mode != 1) {
        if (!platform::FileOpensForReading(imagePath))
            return upgrade_error::kBinImage;
    }
    shared_.protectedRead = false;
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
    dl_.m_nCallerMode = caller.mode;
    link_.SetSpc(code);
    // The whole pass repeats while ShowSuccess returns true. The first pass that does not return 1
    // ends the job with its code.
    for (;;) {
        const int r = Pass(caller, imagePath);
        if (r != 1)
            return r;
        if (!upgrade_.ShowSuccess(kBinResultText))
            break;
    }
    // Reached only after every pass has succeeded and the success prompt has ended the loop.
    dl_.UnloadImage();
    return 1;
}

} // namespace tn6200
