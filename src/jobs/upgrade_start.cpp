// The firmware upgrade's start and closing steps, and the steps the image jobs share: DM-mode
// connect, port check, the NV backup file before a flash, the port reopening after a restart and
// the version tag for the host.
#include "jobs/upgrade_download.h"
#include "jobs/script_process.h"

#include "download/dl_common.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "nv/nv_backup.h"
#include "platform/cancel.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "ui/common_process.h"
#include "ui/success_dialog.h"

#include <algorithm>
#include <cstring>

namespace tn6200 {

namespace {
// Shown in the success dialog that closes every successful round when no host is active.
constexpr const char* kUpgradeResultText = "Upgrade OK";
constexpr int kCloseResetWaitMs = 1000;

// The image file opens for reading (it is only tested here).
bool ImageOpens(const std::string& path)
{
    // An empty path fails here without trying to open anything, so Start reports kImageNotOpened
    // (0).
    if (path.empty())
        return false;
    return platform::FileOpensForReading(path);
}
} // namespace

// Only the first four characters are compared, upper-cased, with kShortModel. For example,
// "tn62abc.bin" passes, while "TN6" (too short) and "XTN62.bin" fail.
bool HasModelPrefix(const std::string& fileName)
{
    return fileName.size() >= 4 && platform::ToUpper(fileName.substr(0, 4)) == CUpgradeDownload::kShortModel;
}

CUpgradeDownload::CUpgradeDownload(platform::Environment& env, SharedState& shared, CCommonProcess& progress,
                                   CDiagLink& link, CPacketProcess& packets, CDLCommon& dl, CNVBackup& nvBackup,
                                   CEfsBasicFunction& efs, CEfsDownload& efsDownload, CScriptProcess& scriptProcess)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl), nvBackup_(nvBackup),
      efs_(efs), efsDownload_(efsDownload), scriptProcess_(scriptProcess)
{
}

void CUpgradeDownload::Sleep(int ms) { env_.clock->SleepMs(ms); }

void CUpgradeDownload::Status(const std::string& text) { progress_.SetText(kFieldStatus, text); }

void CUpgradeDownload::Debug(const std::string& line)
{
    // Without a debug sink the line is dropped, so debug output never changes a job's result.
    if (env_.debug != nullptr)
        env_.debug->Output(line);
}

// Enters DM mode on the port the link already holds; the link's result is returned unchanged, and
// callers add it to their location code.
int CUpgradeDownload::DmConnect() { return link_.EnterDmMode(link_.m_nComIndex); }

int CUpgradeDownload::PortCheck()
{
    // Already the handset's diagnostic port: nothing to switch. Otherwise the DM baud switch
    // decides, and any failure comes back as 0.
    if (dl_.IsPhoneDiagPort(link_.m_nComIndex) == 1)
        return 1;
    return link_.SwitchDmBaud115200() == 1 ? 1 : 0;
}

// The file keeps the automatic backup's name and only changes folder. For example, folder "D:\bk"
// and an automatic path ending "\name.ext" give "D:\bk\name.ext"; an empty folder keeps the
// automatic path.
int CUpgradeDownload::SaveNvBackupFile(const std::string& folder)
{
    const std::string automatic = nvBackup_.AutomaticBackupPath(link_.m_nComIndex);
    const std::string path =
        folder.empty() ? automatic : platform::JoinPath(folder, platform::FileNameOf(automatic));
    if (!folder.empty())
        platform::MakeDirectories(folder);
    // The chosen path applies to this save only. It is cleared again whatever the result, so later
    // saves fall back to the library's own choice.
    nvBackup_.SetFileChoice(path);
    const int r = nvBackup_.SaveFullBackup();
    nvBackup_.SetFileChoice(std::nullopt);
    if (r != 1) {
        Debug("NV backup file not saved: " + path + ": " + nvBackup_.m_strFileError);
        return 0;
    }
    // Recorded only after a successful save, so OutcomeOf names no file when saving failed.
    nvBackupFile_ = path;
    Debug("NV backup file: " + path);
    return 1;
}

// With waitFirst, every try is preceded by the wait and a progress step. Without it, the wait
// follows each failed try, the last one included. For example, 3 tries of 1000 ms that all fail
// cost 3 s either way. Cancellation is checked only after a failed try.
int CUpgradeDownload::ReopenPort(int tries, int waitMs, bool waitFirst)
{
    for (int i = 0; i < tries; ++i) {
        if (waitFirst) {
            Sleep(waitMs);
            progress_.UpdateElapsed();
            progress_.Step();
        }
        if (link_.OpenPort(link_.m_nComIndex) == 1)
            return 1;
        if (!waitFirst)
            Sleep(waitMs);
        if (platform::CancelRequested())
            return 0; // the operator stopped the job
    }
    return 0;
}

int CUpgradeDownload::HandVersionToHost()
{
    // Outside host mode there is nothing to hand over; this counts as success, and the handset is
    // not asked.
    if (!shared_.host.Active())
        return 1;
    char tag[20] = {};
    if (dl_.ReadVersionTag(tag, sizeof tag) != 1)
        return 0;
    if (shared_.host.versionText != nullptr) {
        // At most 15 characters plus the terminator go to the host, so the host's buffer needs 16
        // bytes. An 18-character tag reaches the host and the outcome as its first 15.
        const std::size_t n = std::min<std::size_t>(std::strlen(tag), 15);
        std::memcpy(shared_.host.versionText, tag, n);
        shared_.host.versionText[n] = '\0';
    }
    versionTag_.assign(tag, std::min<std::size_t>(std::strlen(tag), 15));
    return 1;
}

bool CUpgradeDownload::ShowSuccess(const char* text)
{
    // In host mode no dialog is shown and false is returned, so RunUpgrade never starts a second
    // round for a host.
    if (shared_.host.Active())
        return false;
    CSuccessDialog success(progress_, text);
    success.DoModal();
    return success.m_bContinue;
}

int CUpgradeDownload::Start(const UpgradeArgs& args)
{
    // Cleared before the image is checked, so even a job that fails at once reports no files or
    // reason from the previous job.
    shared_.scriptDownload = false;
    shared_.protectedRead = false;
    ForgetKeptFiles();
    // An image loaded earlier stays in use only while the job names the same file: a new path
    // is a new image.
    if (dl_.m_bImageLoaded && dl_.m_strImagePath != args.imagePath)
        dl_.UnloadImage();
    dl_.m_strImagePath = args.imagePath;
    dl_.m_cFlag = args.flag;
    if (!ImageOpens(args.imagePath))
        return upgrade_error::kImageNotOpened;
    const CallerInfo& c = args.caller;
    // The caller mode is narrowed to 16 bits for the link; dl_ keeps the full int.
    link_.SetCallerInfo(static_cast<std::uint16_t>(c.mode), c.portIndex, c.word1, c.word2, c.word3);
    dl_.m_nCallerMode = c.mode;
    link_.SetSpc(args.code);
    const int r = dl_.LoadImage();
    // A load failure returns kLoadImage plus the loader's own result.
    if (r != 1)
        return upgrade_error::kLoadImage + r;
    return 1;
}

bool CUpgradeDownload::Close(const UpgradeArgs& args)
{
    const int mode = args.caller.mode;
    // Only the stepped modes reset the handset here, and only with the shared flag set. The
    // reset's result is ignored, and the wait comes before it.
    if ((mode == 0 || mode == 1) && shared_.flagA) {
        Sleep(kCloseResetWaitMs);
        packets_.ResetPhone();
    }
    progress_.CloseProgress();
    return ShowSuccess(kUpgradeResultText);
}

void CUpgradeDownload::ForgetKeptFiles()
{
    nvBackupFile_.clear();
    keptPrlFiles_.clear();
    keptEfsTree_.clear();
    versionTag_.clear();
    reason_.clear();
}

JobOutcome CUpgradeDownload::OutcomeOf(int result) const
{
    JobOutcome outcome(result);
    outcome.AddMade(file_role::kNvBackup, nvBackupFile_);
    for (const auto& prl : keptPrlFiles_)
        outcome.AddKept(file_role::kKeptPrl, prl);
    outcome.AddKept(file_role::kKeptEfsTree, keptEfsTree_);
    outcome.version = versionTag_;
    // A reason is reported only for failed jobs, even if a step set one.
    if (result != 1)
        outcome.reason = reason_;
    // A flash that ended because the image file changed under it left the handset erased.
    if (result != 1 && outcome.reason.empty() && !dl_.ImageProblem().empty()) {
        const std::string port = "COM" + std::to_string(link_.m_nComIndex + 1);
        outcome.reason = "the image file changed while it was being flashed (" + dl_.ImageProblem() +
                         "): the handset was left without its firmware; flash it with 'tn6200 emergency --port " + port +
                         " IMAGE'" +
                         (nvBackupFile_.empty() ? std::string()
                                                : ", then put its NV items back with 'tn6200 nv restore --port " + port +
                                                      " " + nvBackupFile_ + "'");
    }
    return outcome;
}

JobOutcome CUpgradeDownload::Upgrade(const UpgradeArgs& args) { return OutcomeOf(RunUpgrade(args)); }

int CUpgradeDownload::RunUpgrade(const UpgradeArgs& args)
{
    // Start and the checks below run once per job. Each further round repeats only the variant and
    // Close, so the image loaded here is reused.
    const int started = Start(args);
    if (started != 1)
        return started;
    const bool stepped = args.caller.mode == 0 || args.caller.mode == 1;
    // The script step writes the key files: without them the job stops before the handset is
    // touched.
    if (!args.scriptPath.empty() && !scriptProcess_.KeyFilesReady())
        return (stepped ? location::kSteppedConnect : location::kFullConnect) + location::kDetailNoKeyFiles;
    // The full variant writes NOR flash only: a NAND image would be sent the wrong way.
    if (!stepped && dl_.IsNandImage()) {
        Debug("the full upgrade flashes NOR images only: " + args.imagePath + " is a NAND image");
        return upgrade_error::kNandImageRefused;
    }
    // A failing round ends the job with its number. A successful one repeats for as long as the
    // operator chooses to continue.
    for (;;) {
        const int r = stepped ? Stepped(args) : Full(args);
        if (r != 1)
            return r;
        if (!Close(args))
            return 1;
    }
}

} // namespace tn6200
