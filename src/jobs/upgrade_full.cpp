// The full upgrade (caller modes other than 0 and 1): the image's name and the handset's model
// checked; the NV items read and saved to their backup file; the file tree and, without a PRL
// from the host, the handset's own PRLs copied to the backup folder; the NOR image flashed, the
// data area kept when the file system's layout is unchanged; then everything written back, the
// PC copies removed once they are no longer needed, and the handset reset.
//
// The copies are named by port: a run does not start while an earlier run's copies of the
// handset on that port wait to be put back, and it never removes or replaces them.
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

bool PathExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
} // namespace

// What the steps of one run share.
struct CUpgradeDownload::FullPlan {
    std::string imageName;
    std::string folder; // where the copies live while the handset is flashed
    std::string treeCopy;
    std::string prlFiles[2];
    bool prlSaved[2] = {false, false};
    bool keepDataArea = false;
};

int CUpgradeDownload::Full(const UpgradeArgs& args)
{
    FullPlan plan;
    plan.imageName = CDLCommon::FileNameOfPath(args.imagePath);
    // The host's folder, else the library's.
    plan.folder = args.backupFolder.empty() ? platform::FolderOf(env_.modulePath) : args.backupFolder;
    // Named by port as the tree copy is: handsets upgraded side by side share the backup folder,
    // and one must never be given another's roaming list.
    const std::string com = "COM" + std::to_string(args.caller.portIndex + 1);
    plan.treeCopy = platform::JoinPath(plan.folder, "Efs_" + com);
    plan.prlFiles[0] = platform::JoinPath(plan.folder, com + "_prl0.prl");
    plan.prlFiles[1] = platform::JoinPath(plan.folder, com + "_prl1.prl");

    using Step = int (CUpgradeDownload::*)(const UpgradeArgs&, FullPlan&);
    static constexpr Step kSteps[] = {
        &CUpgradeDownload::FullCheckImageName,  &CUpgradeDownload::FullRefuseOverWaitingCopies,
        &CUpgradeDownload::FullConnect,         &CUpgradeDownload::FullSaveNvItems,
        &CUpgradeDownload::FullChooseDataArea,  &CUpgradeDownload::FullCopyTree,
        &CUpgradeDownload::FullCopyPrls,        &CUpgradeDownload::FullFlash,
        &CUpgradeDownload::FullReconnect,       &CUpgradeDownload::FullWriteTreeBack,
        &CUpgradeDownload::FullRunScript,       &CUpgradeDownload::FullWriteNvBack,
        &CUpgradeDownload::FullWritePrlsBack,   &CUpgradeDownload::FullWriteEriBack,
        &CUpgradeDownload::FullRemoveTreeCopy,  &CUpgradeDownload::FullReset,
    };
    for (const Step step : kSteps) {
        const int r = (this->*step)(args, plan);
        if (r != 1)
            return r;
    }
    return 1;
}

int CUpgradeDownload::FullCheckImageName(const UpgradeArgs&, FullPlan& plan)
{
    return NameIsModels(plan.imageName) ? 1 : upgrade_error::kModelCheck;
}

int CUpgradeDownload::FullRefuseOverWaitingCopies(const UpgradeArgs&, FullPlan& plan)
{
    // A copy that is still there was not written back by the run that made it: it may be the
    // only place the handset's files or lists are kept. Looked at before the handset is.
    std::vector<std::string> waiting;
    for (const auto& prl : plan.prlFiles)
        if (PathExists(prl)) {
            waiting.push_back(prl);
            keptPrlFiles_.push_back(prl);
        }
    if (PathExists(plan.treeCopy)) {
        waiting.push_back(plan.treeCopy);
        keptEfsTree_ = plan.treeCopy;
    }
    if (waiting.empty())
        return 1;
    const int port = link_.m_nComIndex + 1;
    reason_ = "an earlier upgrade's copies of this handset wait to be put back:";
    for (const auto& w : waiting)
        reason_ += " " + w;
    reason_ += ". Put the PRLs back with 'tn6200 prl write --port COM" + std::to_string(port) +
               " --slot N FILE' (N 0 for prl0, 1 for prl1) and the files with 'tn6200 efs restore --port COM" +
               std::to_string(port) + " --folder " + plan.folder +
               "', then move the copies away; the upgrade keeps them and does not start while they are there";
    Debug(reason_);
    return upgrade_error::kCopiesWaiting;
}

int CUpgradeDownload::FullConnect(const UpgradeArgs&, FullPlan& plan)
{
    progress_.OpenProgress();
    progress_.SetRange(100);
    progress_.ShowSizeFields(false);
    const int r = DmConnect();
    if (r != 1)
        return upgrade_error::kFullConnect + r;
    dl_.ReadVersionDir();
    dl_.m_nModelCheck = static_cast<std::int16_t>(dl_.CheckModelPrefix());
    if (plan.imageName.size() < kMinImageName || dl_.m_nModelCheck != CDLCommon::kModelCheckOk ||
        !HasModelPrefix(plan.imageName))
        return upgrade_error::kModelCheck;
    return 1;
}

int CUpgradeDownload::FullSaveNvItems(const UpgradeArgs& args, FullPlan&)
{
    const int r = nvBackup_.ReadAll(true);
    if (r != 1)
        return upgrade_error::kFullNvRead + r;
    if (SaveNvBackupFile(args.backupFolder) != 1)
        return upgrade_error::kFullNvRead + upgrade_error::kBackupFileNotSaved;
    return 1;
}

int CUpgradeDownload::FullChooseDataArea(const UpgradeArgs&, FullPlan& plan)
{
    // The data area stays when the image's file system layout is the handset's.
    std::uint16_t id1 = 0;
    std::uint16_t id2 = 0;
    const bool idsRead = efs_.QueryFsCounters(id1, id2) == 1;
    dl_.m_wPhoneEfsId1 = id1;
    dl_.m_wPhoneEfsId2 = id2;
    plan.keepDataArea =
        idsRead && dl_.m_bHasCheckHeader && id2 == dl_.m_wImageEfsId2 && id1 == dl_.m_wImageEfsId1;
    return 1;
}

int CUpgradeDownload::FullCopyTree(const UpgradeArgs&, FullPlan& plan)
{
    progress_.OpenProgress();
    Status("EFS Reading...");
    progress_.SetText(kFieldDetail, " ");
    progress_.SetRange(100);
    platform::MakeDirectories(plan.folder);
    const int r = efsDownload_.ReadEfsTree(plan.folder);
    if (r != 1)
        return upgrade_error::kEfsRead + r;
    // From here until it is written back the copy is what the handset's files are kept in.
    keptEfsTree_ = efsDownload_.m_strPcRoot;
    return 1;
}

int CUpgradeDownload::FullCopyPrls(const UpgradeArgs& args, FullPlan& plan)
{
    if (!args.prlPath.empty())
        return 1; // the host's PRL takes the handset's place
    for (int slot = 0; slot < 2; ++slot) {
        bool noList = false;
        const int r = dl_.ReadPrlToFile(slot, plan.prlFiles[slot], &noList);
        if (r == 1) {
            plan.prlSaved[slot] = true;
            keptPrlFiles_.push_back(plan.prlFiles[slot]);
        } else if (!noList) {
            // A list that could not be read would be erased with nothing to restore it from.
            Debug("PRL of NAM " + std::to_string(slot + 1) + " not read: nothing was flashed");
            return upgrade_error::kFullPrlRead + r;
        }
    }
    return 1;
}

int CUpgradeDownload::FullFlash(const UpgradeArgs&, FullPlan& plan)
{
    progress_.OpenProgress();
    const int r = dl_.FlashNor(plan.keepDataArea);
    return r == 1 ? 1 : upgrade_error::kFullFlash + r;
}

int CUpgradeDownload::FullReconnect(const UpgradeArgs&, FullPlan&)
{
    link_.m_bDloadMode = 0;
    progress_.OpenProgress();
    const ReconnectDeadline deadline(env_);
    for (int i = 0;; ++i) {
        const int r = DmConnect();
        if (r == 1)
            break;
        if (i == kReconnectTries - 1 || deadline.Passed())
            return upgrade_error::kFullReconnect + r;
        Sleep(kReconnectWaitMs);
    }
    const int r = PortCheck();
    return r == 1 ? 1 : upgrade_error::kPortCheck + r;
}

int CUpgradeDownload::FullWriteTreeBack(const UpgradeArgs&, FullPlan& plan)
{
    if (plan.keepDataArea)
        return 1; // the files never left the handset
    int r = link_.UnlockForWriteBack();
    if (r != 1)
        return upgrade_error::kEfsWrite + r;
    progress_.OpenProgress();
    r = efsDownload_.WriteEfsTree(plan.folder);
    return r == 1 ? 1 : upgrade_error::kEfsWrite + r;
}

int CUpgradeDownload::FullRunScript(const UpgradeArgs& args, FullPlan&)
{
    progress_.OpenProgress();
    if (args.scriptPath.empty())
        return 1;
    int r = link_.SendSpcForWriteBack();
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
    return r == 1 ? 1 : upgrade_error::kPortCheck + r;
}

int CUpgradeDownload::FullWriteNvBack(const UpgradeArgs&, FullPlan&)
{
    progress_.OpenProgress();
    const int r = nvBackup_.WriteAll(true);
    return r == 1 ? 1 : upgrade_error::kFullNvWrite + r;
}

int CUpgradeDownload::FullWritePrlsBack(const UpgradeArgs& args, FullPlan& plan)
{
    progress_.OpenProgress();
    int r = link_.SendSpcForWriteBack();
    if (r != 1)
        return upgrade_error::kServiceUnlock + r;
    if (!args.prlPath.empty()) {
        r = dl_.WritePrlList(args.prlSlot, args.prlPath);
        return r == 1 ? 1 : upgrade_error::kFullPrlWrite + r;
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (!plan.prlSaved[slot])
            continue;
        r = dl_.WritePrlList(slot, plan.prlFiles[slot]);
        if (r != 1) {
            Debug("PRL kept on the PC: " + plan.prlFiles[slot]);
            return upgrade_error::kFullPrlWrite + r;
        }
        // Written back: the copy has done its work.
        std::error_code ec;
        std::filesystem::remove(plan.prlFiles[slot], ec);
        std::erase(keptPrlFiles_, plan.prlFiles[slot]);
    }
    return 1;
}

int CUpgradeDownload::FullWriteEriBack(const UpgradeArgs& args, FullPlan&)
{
    if (!args.eriPath.empty() && dl_.WriteEri(args.eriPath) != 1)
        return upgrade_error::kEriWrite;
    return 1;
}

int CUpgradeDownload::FullRemoveTreeCopy(const UpgradeArgs&, FullPlan&)
{
    const std::string tree = efsDownload_.m_strPcRoot;
    if (!tree.empty() && FolderHoldsEntries(tree)) {
        efsDownload_.DeletePcTree(tree);
        Sleep(kBeforeTreeRemovalMs);
        std::error_code ec;
        std::filesystem::remove(tree, ec);
    }
    keptEfsTree_.clear();
    return 1;
}

int CUpgradeDownload::FullReset(const UpgradeArgs&, FullPlan&)
{
    progress_.OpenProgress();
    Status("Mode Reset");
    if (packets_.ResetPhone() != 1)
        return upgrade_error::kModeReset;
    packets_.WaitModeReset(kAfterResetMs);
    return 1;
}

} // namespace tn6200
