// The full upgrade (caller modes other than 0 and 1): the image's name and the handset's model
// checked; the NV items read and saved to their backup file; the file tree and, without a PRL
// from the host, the handset's own PRLs copied to the backup folder; the NOR image flashed, the
// data area kept when the file system's layout is unchanged; then everything written back, the
// PC copies removed once they are no longer needed, and the handset reset.
#include "jobs/upgrade_download.h"
#include "jobs/reconnect_deadline.h"

#include "download/dl_common.h"
#include "jobs/script_process.h"
#include "efs/efs_basic.h"
#include "efs/efs_download.h"
#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/common_process.h"

#include <filesystem>

namespace tn6200 {

namespace {
constexpr std::size_t kMinImageName = 8;
constexpr int kReconnectTries = 30;
constexpr int kReconnectWaitMs = 1000;
constexpr int kAfterScriptMs = 25000;
constexpr int kBeforeTreeRemovalMs = 100;
constexpr int kAfterResetMs = 25000;

bool NameIsModels(const std::string& name)
{
    const std::string upper = platform::ToUpper(name);
    return upper.rfind(CUpgradeDownload::kShortModel, 0) == 0 || upper.rfind(CUpgradeDownload::kModelName, 0) == 0;
}

bool FolderHoldsEntries(const std::string& folder)
{
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && !std::filesystem::is_empty(folder, ec);
}
} // namespace

int CUpgradeDownload::Full(const UpgradeArgs& args)
{
    const std::string name = CDLCommon::FileNameOfPath(args.imagePath);
    if (!NameIsModels(name))
        return upgrade_error::kModelCheck;
    // Where the copies live while the handset is flashed: the host's folder, else the library's.
    const std::string folder =
        args.backupFolder.empty() ? platform::FolderOf(env_.modulePath) : args.backupFolder;

    progress_.OpenProgress();
    progress_.SetRange(100);
    progress_.ShowSizeFields(false);
    int r = DmConnect();
    if (r != 1)
        return upgrade_error::kFullConnect + r;

    dl_.ReadVersionDir();
    dl_.m_nModelCheck = static_cast<std::int16_t>(dl_.CheckModelPrefix());
    if (name.size() < kMinImageName || dl_.m_nModelCheck != CDLCommon::kModelCheckOk || !HasModelPrefix(name))
        return upgrade_error::kModelCheck;

    r = nvBackup_.ReadAll(true);
    if (r != 1)
        return upgrade_error::kFullNvRead + r;
    if (SaveNvBackupFile(args.backupFolder) != 1)
        return upgrade_error::kFullNvRead + upgrade_error::kBackupFileNotSaved;

    std::uint16_t id1 = 0;
    std::uint16_t id2 = 0;
    const bool idsRead = efs_.QueryFsCounters(id1, id2) == 1;
    dl_.m_wPhoneEfsId1 = id1;
    dl_.m_wPhoneEfsId2 = id2;
    dl_.m_bSkipDataErase = idsRead && dl_.m_bHasCheckHeader && id2 == dl_.m_wImageEfsId2 && id1 == dl_.m_wImageEfsId1
                               ? 1
                               : 0;

    progress_.OpenProgress();
    Status("EFS Reading...");
    progress_.SetText(kFieldDetail, " ");
    progress_.SetRange(100);
    platform::MakeDirectories(folder);
    r = efsDownload_.ReadEfsTree(folder);
    if (r != 1)
        return upgrade_error::kEfsRead + r;
    // From here until it is written back the copy is what the handset's files are kept in.
    keptEfsTree_ = efsDownload_.m_strPcRoot;

    bool prlSaved[2] = {false, false};
    // Named by port as the tree copy is: handsets upgraded side by side share the backup folder,
    // and one must never be given another's roaming list.
    const std::string com = "COM" + std::to_string(args.caller.portIndex + 1) + "_";
    const std::string prlFiles[2] = {platform::JoinPath(folder, com + "prl0.prl"),
                                     platform::JoinPath(folder, com + "prl1.prl")};
    if (args.prlPath.empty()) {
        for (int slot = 0; slot < 2; ++slot) {
            prlSaved[slot] = dl_.ReadPrlToFile(slot, prlFiles[slot]) == 1;
            if (!prlSaved[slot]) {
                std::error_code ec;
                std::filesystem::remove(prlFiles[slot], ec); // a part of a list restores nothing
            } else {
                keptPrlFiles_.push_back(prlFiles[slot]);
            }
        }
    }

    progress_.OpenProgress();
    dl_.m_bImageFlashed = 1;
    r = dl_.FlashNor();
    if (r != 1)
        return upgrade_error::kFullFlash + r;

    link_.m_bDloadMode = 0;
    progress_.OpenProgress();
    const ReconnectDeadline deadline(env_);
    for (int i = 0;; ++i) {
        r = DmConnect();
        if (r == 1)
            break;
        if (i == kReconnectTries - 1 || deadline.Passed())
            return upgrade_error::kFullReconnect + r;
        Sleep(kReconnectWaitMs);
    }
    r = PortCheck();
    if (r != 1)
        return upgrade_error::kPortCheck + r;

    if (dl_.m_bSkipDataErase == 0) {
        link_.UnlockSpc();
        progress_.OpenProgress();
        r = efsDownload_.WriteEfsTree(folder);
        if (r != 1)
            return upgrade_error::kEfsWrite + r;
    }

    progress_.OpenProgress();
    if (!args.scriptPath.empty()) {
        r = link_.SendSpc();
        if (r != 1)
            return upgrade_error::kServiceUnlock + r;
        r = scriptProcess_.ScriptDownProcess(args.scriptPath);
        if (r != 1)
            return upgrade_error::kFullScript + r;
        packets_.WaitModeReset(kAfterScriptMs);
        progress_.OpenProgress();
        r = DmConnect();
        if (r != 1)
            return upgrade_error::kAfterScriptConnect + r;
        r = PortCheck();
        if (r != 1)
            return upgrade_error::kPortCheck + r;
    }

    progress_.OpenProgress();
    r = nvBackup_.WriteAll(true);
    if (r != 1)
        return upgrade_error::kFullNvWrite + r;

    progress_.OpenProgress();
    r = link_.SendSpc();
    if (r != 1)
        return upgrade_error::kServiceUnlock + r;
    if (!args.prlPath.empty()) {
        r = dl_.WritePrlList(args.prlSlot, args.prlPath);
        if (r != 1)
            return upgrade_error::kFullPrlWrite + r;
    } else {
        for (int slot = 0; slot < 2; ++slot) {
            if (!prlSaved[slot])
                continue;
            r = dl_.WritePrlList(slot, prlFiles[slot]);
            if (r != 1) {
                Debug("PRL kept on the PC: " + prlFiles[slot]);
                return upgrade_error::kFullPrlWrite + r;
            }
            // Written back: the copy has done its work.
            std::error_code ec;
            std::filesystem::remove(prlFiles[slot], ec);
            std::erase(keptPrlFiles_, prlFiles[slot]);
        }
    }

    if (!args.eriPath.empty() && dl_.WriteEri(args.eriPath) != 1)
        return upgrade_error::kEriWrite;

    const std::string tree = efsDownload_.m_strPcRoot;
    if (!tree.empty() && FolderHoldsEntries(tree)) {
        efsDownload_.DeletePcTree(tree);
        Sleep(kBeforeTreeRemovalMs);
        std::error_code ec;
        std::filesystem::remove(tree, ec);
    }
    keptEfsTree_.clear();

    progress_.OpenProgress();
    Status("Mode Reset");
    if (packets_.ResetPhone() != 1)
        return upgrade_error::kModeReset;
    packets_.WaitModeReset(kAfterResetMs);
    return 1;
}

} // namespace tn6200
