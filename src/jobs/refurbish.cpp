#include "jobs/refurbish.h"
#include "jobs/reconnect_deadline.h"

#include "download/dl_common.h"
#include "download/resource_table.h"
#include "jobs/script_process.h"
#include "efs/efs_download.h"
#include "nv/backup_file.h"
#include "nv/nv_backup.h"
#include "nv/script_parser.h"
#include "phone/diag_link.h"
#include "platform/debug_sink.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "ui/common_process.h"
#include "ui/progress_window.h"
#include "ui/success_dialog.h"

#include <algorithm>
#include <cstdio>

namespace tn6200 {

namespace {
constexpr const char* kResultText = "Refurbish OK";
constexpr const char* kBrewFolder = "brew_script";
// The reason a read gives for an item the handset does not hold.
constexpr std::uint8_t kNvReadCode = 0x26;
constexpr std::uint16_t kNotActive = 5;
} // namespace

const std::array<CRefurbish::Key, CRefurbish::kKeyCount>& CRefurbish::Keys()
{
    static const std::array<Key, kKeyCount> kKeys = {{
        {85, -1, "NV_SEC_CODE_I"},
        {25, 0, "NV_A_KEY_I"},
        {27, 0, "NV_SSD_A_I"},
        {29, 0, "NV_SSD_B_I"},
        {25, 1, "NV_A_KEY_I"},
        {27, 1, "NV_SSD_A_I"},
        {29, 1, "NV_SSD_B_I"},
    }};
    return kKeys;
}

CRefurbish::CRefurbish(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                       CDLCommon& dl, CNVBackup& nvBackup, CScriptParser& script, CEfsDownload& efsDownload,
                       CScriptProcess& scriptProcess)
    : env_(env), shared_(shared), progress_(progress), link_(link), dl_(dl), nv_(nvBackup), script_(script),
      efsDownload_(efsDownload), scriptProcess_(scriptProcess)
{
}

void CRefurbish::Sleep(int ms) { env_.clock->SleepMs(ms); }

void CRefurbish::Debug(const std::string& line)
{
    if (env_.debug != nullptr)
        env_.debug->Output("Refurbish: " + line);
}

JobOutcome CRefurbish::Refurbish(const CallerInfo& caller, std::string_view code, const std::string& scriptPath)
{
    JobOutcome outcome(Run(caller, code, scriptPath));
    outcome.AddMade(file_role::kRefurbishBackup, backupPath_);
    if (!message_.empty())
        outcome.log.push_back(message_);
    if (outcome.result != 1)
        outcome.reason = message_;
    return outcome;
}

int CRefurbish::Run(const CallerInfo& caller, std::string_view code, const std::string& scriptPath)
{
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
    script_.SetCallerMode(caller.mode);
    dl_.m_nCallerMode = caller.mode;
    link_.SetSpc(code);
    // The script step writes the key files: without them the job stops before the handset is
    // touched.
    if (!scriptPath.empty() && !scriptProcess_.KeyFilesReady()) {
        message_ = MissingKeyFiles(env_.profile, shared_.placeholderKeys);
        return location::kRefurbishConnect + location::kDetailNoKeyFiles;
    }
    for (;;) {
        const int r = Pass(scriptPath);
        if (r != 1)
            return r;
        if (shared_.noProgress) {
            link_.ClosePort();
            return 1;
        }
        progress_.CloseProgress();
        if (shared_.host.Active())
            return 1;
        CSuccessDialog success(progress_, kResultText);
        success.DoModal();
        if (!success.m_bContinue)
            return 1;
    }
}

int CRefurbish::Pass(const std::string& scriptPath)
{
    keyStatus_.fill(0);
    backupPath_.clear();
    message_.clear();
    // The messages of this handset only.
    shared_.scriptErrors.clear();
    shared_.scriptErrorFlag = false;

    int r = SaveWhatTheEraseWipes();
    if (r != 1)
        return r;
    bool maybeErased = false;
    r = EraseAndComeBack(maybeErased);
    if (r != 1)
        return r;
    r = WriteBack(maybeErased);
    if (r != 1)
        return r;
    return RunScript(scriptPath);
}

int CRefurbish::SaveWhatTheEraseWipes()
{
    progress_.OpenProgress();
    progress_.SetRange(100);
    int r = link_.EnterDmMode(link_.m_nComIndex);
    if (r != 1)
        return kErrDmEntry + r;
    if (!shared_.noProgress)
        Sleep(kAfterDmEntryMs);

    r = nv_.ReadAll(false);
    if (r != 1)
        return kErrRead + r;
    Sleep(kAfterReadMs);
    r = SaveKeys();
    if (r != 1)
        return kErrRead + r;
    // What the erase wipes on the handset is kept on the PC first: a pass that fails after the
    // erase leaves the operator the file to restore it from.
    r = SaveBackupFile();
    if (r != 1)
        return kErrRead + r;
    return 1;
}

int CRefurbish::EraseAndComeBack(bool& maybeErased)
{
    progress_.SetRange(100);
    int r = dl_.EraseAndReset();
    const bool unconfirmed = r == CDLCommon::kEraseNotConfirmed;
    if (r != 1 && !unconfirmed) {
        // Download mode not reached, or the erase refused: the handset holds all it held. A reset
        // that failed after the erase leaves an erased handset.
        message_ = r == CDLCommon::kErrReset ? ErasedMessage("may have been erased")
                                              : "the handset was not erased; it holds everything it held";
        return kErrErase + r;
    }
    dl_.RecordStep("DXX02");
    r = Reconnect();
    if (r != 1) {
        message_ = ErasedMessage(unconfirmed ? "may have been erased" : "was erased");
        return r;
    }
    // The erase's answer was lost: what the handset takes as its code tells whether it erased.
    if (unconfirmed) {
        const Erased erased = FindWhetherErased();
        if (erased == Erased::No) {
            message_ = "the handset did not erase its data area (the erase's answer was lost and it still takes "
                       "its own code); it holds everything it held";
            return kErrErase + CDLCommon::kErrErase;
        }
        maybeErased = erased == Erased::Unknown;
    }
    return 1;
}

int CRefurbish::WriteBack(bool maybeErased)
{
    Sleep(kBeforeWriteBackMs);
    int r = nv_.WriteAll(false);
    if (r == 1)
        r = RestoreKeys();
    if (r != 1) {
        message_ = ErasedMessage(maybeErased ? "may have been erased" : "was erased") +
                   (message_.rfind("a key", 0) == 0 ? " (" + message_ + ")" : "");
        return kErrWriteBack + r;
    }
    if (maybeErased) {
        // Written back either way; but a handset that kept its data is not clean.
        message_ = "the erase's answer was lost and the handset does not tell whether it erased its data area; "
                   "its factory items and keys were written back (" + backupPath_ + "): refurbish it again";
        return kErrErase + CDLCommon::kEraseNotConfirmed;
    }
    return 1;
}

int CRefurbish::RunScript(const std::string& scriptPath)
{
    progress_.SetRange(100);
    if (!scriptPath.empty()) {
        if (!shared_.noProgress) {
            const int r = efsDownload_.WriteEfsTree(platform::JoinPath(platform::FolderOf(scriptPath), kBrewFolder));
            if (r != 1)
                return kErrScript + r;
        }
        const int r = scriptProcess_.ScriptDownProcess(scriptPath);
        if (r != 1)
            return kErrScript + r;
        Sleep(kAfterScriptMs);
    }
    return 1;
}

std::string CRefurbish::ErasedMessage(const std::string& erased) const
{
    return "the handset " + erased + "; its factory items and keys are kept in " + backupPath_ +
           ": put them back with 'tn6200 nv restore --port COM" + std::to_string(link_.m_nComIndex + 1) + " " +
           backupPath_ + "'";
}

CRefurbish::Erased CRefurbish::FindWhetherErased()
{
    // The code that unlocked the handset before the erase; an erased handset holds the factory
    // code instead.
    const std::string before = link_.Spc();
    CDiagLink::CodeTaken taken = CDiagLink::CodeTaken::None;
    if (before == CDiagLink::kFactorySpc || link_.SendSpcForWriteBack(&taken) != 1) {
        Debug("whether the data area was erased cannot be told");
        return Erased::Unknown;
    }
    return taken == CDiagLink::CodeTaken::Factory ? Erased::Yes : Erased::No;
}

int CRefurbish::SaveKeys()
{
    const auto& keys = Keys();
    bool lost = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyStatus_[i] = static_cast<std::uint8_t>(nv_.NvRead(keys[i].item, keys[i].nam, keys[i].name));
        if (keyStatus_[i] == 1)
            continue;
        // A key the handset does not hold has nothing to lose. Any other key that cannot be
        // read would be gone after the erase: the pass stops before it.
        if (nv_.m_strReason == NvFailureReason(kNvReadCode, kNotActive))
            continue;
        lost = true;
        const std::string nam = keys[i].nam < 0 ? std::string() : " (NAM " + std::to_string(keys[i].nam) + ")";
        shared_.scriptErrors.push_back(std::string(keys[i].name) + nam + " : " + nv_.m_strReason);
        shared_.scriptErrorFlag = true;
    }
    return lost ? kWithMessages : 1;
}

int CRefurbish::SaveBackupFile()
{
    // The factory items as the read left their statuses, and the keys that were read; every
    // other item of the file is marked as not read, so a restore of it writes nothing else.
    NvListStatus status{};
    status.a = nv_.Status().a;
    const auto& keys = Keys();
    const auto listB = NvListEntries(NvList::B);
    const auto listC = NvListEntries(NvList::C);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keyStatus_[i] != 1)
            continue;
        if (keys[i].nam < 0) {
            for (std::size_t j = 0; j < listB.size(); ++j)
                if (listB[j].item == keys[i].item)
                    status.b[j] = 1;
        } else {
            for (std::size_t j = 0; j < listC.size(); ++j)
                if (listC[j].item == keys[i].item)
                    status.c[j][static_cast<std::size_t>(keys[i].nam)] = 1;
        }
    }
    const auto bytes = BuildBackupFile(nv_.Record(), status, BackupFileKind::Full);

    const std::tm t = env_.clock->LocalTime();
    char name[80];
    std::snprintf(name, sizeof name, "COM%d_refurbish_%02d%02d%02d%02d%02d.bak", link_.m_nComIndex + 1,
                  (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    // Beside the library, or in the configuration folder where that cannot be written.
    std::string error;
    for (const std::string& folder : {platform::FolderOf(env_.modulePath), platform::ConfigHome()}) {
        if (folder.empty())
            continue;
        platform::MakeDirectories(folder);
        const std::string path = platform::JoinPath(folder, name);
        if (platform::ReplaceFileContent(path, bytes, &error)) {
            backupPath_ = path;
            message_ = "factory items and keys saved in " + path;
            Debug(message_);
            progress_.SetText(kFieldDetail, path);
            return 1;
        }
    }
    message_ = "the factory items and keys could not be saved (" + error + "): the handset was not erased";
    shared_.scriptErrors.push_back(std::string("Backup file ") + name + " : " + error);
    shared_.scriptErrorFlag = true;
    return kWithMessages;
}

int CRefurbish::RestoreKeys()
{
    const auto& keys = Keys();
    bool failed = false;
    // The service code last: a handset that locks itself again when it is written would
    // refuse the keys after it.
    auto restore = [&](bool code) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keyStatus_[i] != 1 || (keys[i].item == CNVBackup::kServiceCodeItem) != code)
                continue;
            // The write names a key it could not write in the script error list.
            if (nv_.NvWrite(keys[i].item, keys[i].nam, keys[i].name) != 1)
                failed = true;
        }
    };
    restore(false);
    restore(true);
    if (failed)
        message_ = "a key was not written back";
    return failed ? kWithMessages : 1;
}

int CRefurbish::Reconnect()
{
    int r = 0;
    const ReconnectDeadline deadline(env_);
    for (int i = 0; i < kReconnectTries && !deadline.Passed(); ++i) {
        Sleep(kReconnectWaitMs);
        r = link_.EnterDmMode(link_.m_nComIndex);
        if (r == 1)
            break;
    }
    if (r != 1)
        return kErrReconnect + r;
    if (dl_.IsPhoneDiagPort(link_.m_nComIndex) != 1 && link_.SwitchDmBaud115200() != 1)
        return kErrFastBaud;
    return 1;
}

} // namespace tn6200
