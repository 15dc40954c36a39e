#pragma once
// The firmware upgrade and its two lighter relatives: take what the handset holds into safe
// keeping (its NV items always, in the full upgrade also its file tree and roaming lists), flash
// the new image, bring the handset back and give it everything back.
//
//   upgrade_start.cpp    the job's start, the closing steps and the helpers all variants share
//   upgrade_stepped.cpp  caller modes 0 and 1: NV items only, NOR or NAND by size, step log
//   upgrade_full.cpp     any other caller mode: checks, NV, file tree and PRLs, NOR flash
//   board_download.cpp   a bare board: the stepped upgrade with the test tone and Brew content
//   bin_download.cpp     CBinDownload: NV items around a flash, nothing else
//
// Before any of them erases the flash, the NV items read from the handset are saved in a full
// backup file (named in the job's outcome); a job that cannot save it does not flash.
#include "ui/error_locations.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "state/shared_state.h"
#include "platform/environment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CPacketProcess;
class CDLCommon;
class CNVBackup;
class CEfsBasicFunction;
class CEfsDownload;
class CScriptProcess;

// The location codes of the image jobs' error numbers (a step's own result is added).
namespace upgrade_error {
inline constexpr int kImageNotOpened = 0;
inline constexpr int kLoadImage = location::kLoadImage;
// Stepped upgrade and board download.
inline constexpr int kSteppedConnect = location::kSteppedConnect;
inline constexpr int kSteppedNvRead = location::kSteppedNvRead;
inline constexpr int kSteppedFlashNor = location::kSteppedFlashNor;
inline constexpr int kFlashNand = location::kBinFlash; // also the BIN and board downloads' flash
inline constexpr int kPortReopen = location::kEmergencyPort;
inline constexpr int kSteppedReconnect = location::kSteppedReconnect;
inline constexpr int kVersionTag = 314000;
inline constexpr int kSteppedNvWrite = location::kSteppedNvWrite;
inline constexpr int kServiceUnlock = location::kPrlWriteSpc;
inline constexpr int kSteppedPrlWrite = location::kSteppedPrlWrite;
inline constexpr int kEriWrite = location::kEriWriteFile;
inline constexpr int kBrewContent = location::kBrewTree + 1;
inline constexpr int kSteppedScript = location::kSteppedScript;
// Full upgrade.
inline constexpr int kModelCheck = location::kModelCheck;
inline constexpr int kFullConnect = location::kFullConnect;
inline constexpr int kFullNvRead = location::kFullNvRead;
inline constexpr int kEfsRead = location::kEfsRead;
inline constexpr int kFullFlash = location::kFullFlash;
inline constexpr int kFullReconnect = location::kFullReconnect;
inline constexpr int kPortCheck = location::kScriptConnect; // also the stepped jobs' check after "DXX01"
inline constexpr int kEfsWrite = location::kEfsWrite;
inline constexpr int kFullScript = location::kFullScript;
inline constexpr int kAfterScriptConnect = location::kAfterScriptConnect;
inline constexpr int kFullNvWrite = location::kFullNvWrite;
inline constexpr int kFullPrlWrite = location::kFullPrlWrite;
inline constexpr int kModeReset = location::kModeReset;
// The full upgrade flashes NOR images only: a NAND image is refused before the handset is
// touched.
inline constexpr int kNandImageRefused = location::kNandImageRefused;
// The full upgrade keeps the copies of an earlier run that ended before writing them back: it
// does not start while they wait. A PRL that could not be read stops it before the flash.
inline constexpr int kCopiesWaiting = location::kCopiesWaiting;
inline constexpr int kFullPrlRead = location::kFullPrlRead;
// BIN download.
inline constexpr int kBinImage = location::kBinImage;
inline constexpr int kBinNvRead = location::kBinNvRead;
inline constexpr int kBinFlash = location::kBinFlash;
inline constexpr int kBinReconnect = location::kBinReconnect;
inline constexpr int kBinNvWrite = location::kBinNvWrite;
inline constexpr int kBinModeReset = location::kBinModeReset;
// Board download.
inline constexpr int kToneMissing = location::kScriptKeyWrite;
// Added to a job's NV read location when the NV backup file could not be saved (nothing was
// flashed).
inline constexpr int kBackupFileNotSaved = 60;
} // namespace upgrade_error

// What a host hands the upgrade and the board download.
struct UpgradeArgs {
    CallerInfo caller;
    std::string code;
    std::string imagePath;
    std::string scriptPath;
    std::string prlPath;
    int prlSlot = 0;
    std::string backupFolder;
    char flag = 0;
    std::string eriPath;
};

class CUpgradeDownload {
public:
    static constexpr const char* kModelKind = "Tri Mode";
    static constexpr const char* kModelName = "TN6200";
    static constexpr const char* kBinVersion = "TN62,TN6200";
    static constexpr const char* kShortModel = "TN62";
    // The board download's test tone: resource "MP3" 1202 as this handset file.
    static constexpr int kToneResource = 1202;
    static constexpr const char* kToneType = "MP3";
    static constexpr const char* kTonePath = "/1kHz_0dB_LR_128k.mp3";

    CUpgradeDownload(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                     CPacketProcess& packets, CDLCommon& dl, CNVBackup& nvBackup, CEfsBasicFunction& efs,
                     CEfsDownload& efsDownload, CScriptProcess& scriptProcess);
    CUpgradeDownload(const CUpgradeDownload&) = delete;
    CUpgradeDownload& operator=(const CUpgradeDownload&) = delete;

    // Result 1; 0 when the image file cannot be opened; else an error number (upgrade_error).
    // The outcome names the NV backup file written before the flash, and the copies the job
    // kept on the PC because it ended before writing them back (the PRL files of the full
    // upgrade, its file tree).
    JobOutcome Upgrade(const UpgradeArgs& args);
    JobOutcome BoardDownload(const UpgradeArgs& args);

    std::string m_strModelKind = kModelKind;
    std::string m_strModelName = kModelName;
    std::string m_strBinVersion = kBinVersion;

    // Shared with CBinDownload.
    // Forgets the files of an earlier job; a job's outcome with result r and the files of this one.
    void ForgetKeptFiles();
    JobOutcome OutcomeOf(int result) const;
    int DmConnect();
    int PortCheck();
    // The NV backup file before a flash, in folder (empty: the library's folder): 1 or 0.
    int SaveNvBackupFile(const std::string& folder);
    // Up to tries rounds of OpenPort, waitMs apart: 1 when the port opened.
    int ReopenPort(int tries, int waitMs, bool waitFirst);
    // Host mode: the handset's version tag into the host's buffer; 1 or 0 without an answer.
    int HandVersionToHost();
    void Sleep(int ms);
    void Status(const std::string& text);
    bool ShowSuccess(const char* text);

private:
    int RunUpgrade(const UpgradeArgs& args);
    int RunBoardDownload(const UpgradeArgs& args);
    int Start(const UpgradeArgs& args);
    int Stepped(const UpgradeArgs& args);
    int Full(const UpgradeArgs& args);
    // The full upgrade's steps, in their order (upgrade_full.cpp): each 1 or the job's error
    // number.
    struct FullPlan;
    int FullCheckImageName(const UpgradeArgs& args, FullPlan& plan);
    int FullRefuseOverWaitingCopies(const UpgradeArgs& args, FullPlan& plan);
    int FullConnect(const UpgradeArgs& args, FullPlan& plan);
    int FullSaveNvItems(const UpgradeArgs& args, FullPlan& plan);
    int FullChooseDataArea(const UpgradeArgs& args, FullPlan& plan);
    int FullCopyTree(const UpgradeArgs& args, FullPlan& plan);
    int FullCopyPrls(const UpgradeArgs& args, FullPlan& plan);
    int FullFlash(const UpgradeArgs& args, FullPlan& plan);
    int FullReconnect(const UpgradeArgs& args, FullPlan& plan);
    int FullWriteTreeBack(const UpgradeArgs& args, FullPlan& plan);
    int FullRunScript(const UpgradeArgs& args, FullPlan& plan);
    int FullWriteNvBack(const UpgradeArgs& args, FullPlan& plan);
    int FullWritePrlsBack(const UpgradeArgs& args, FullPlan& plan);
    int FullWriteEriBack(const UpgradeArgs& args, FullPlan& plan);
    int FullRemoveTreeCopy(const UpgradeArgs& args, FullPlan& plan);
    int FullReset(const UpgradeArgs& args, FullPlan& plan);
    int BoardPass(const UpgradeArgs& args);
    // The "DXX01" connect of the stepped jobs, or the port opening for ports 40 and above.
    int SteppedConnect();
    // DM entry, then every NV item read and saved on the PC: the stepped flows' start, before
    // anything is flashed.
    int SteppedReadToPc(const UpgradeArgs& args);
    // Stepped steps 6 to 8: the port after the restart, the reboot request, the reconnect.
    int SteppedReconnect();
    // After the flash of the stepped jobs: the handset back in DM mode, its version tag
    // to the host, "DXX06" and its NV items written back; 1 or the job's error number.
    int ReconnectAndWriteBackNv();
    // After the NV write-back of the stepped jobs: the host's PRL, then (where the handset's
    // file system takes them) its ERI file, the test tone and the Brew content, then its script
    // (restore_tail.cpp). 1 or the job's error number.
    struct HostFileSteps {
        bool fileSystemContent = true; // the ERI file and the Brew content
        bool testTone = false;         // the board download's tone, with the content
    };
    int RestoreHostFiles(const UpgradeArgs& args, const HostFileSteps& steps);
    // Closing steps 1 and 2; true when the job is to run again for the next handset.
    bool Close(const UpgradeArgs& args);
    void Debug(const std::string& line);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CDLCommon& dl_;
    CNVBackup& nvBackup_;
    CEfsBasicFunction& efs_;
    // What the job keeps on the PC: the NV backup file written before the flash, the PRL files
    // of the full upgrade not yet written back, and the copy of the file tree until it is
    // written back; and the version tag handed to the host.
    std::string nvBackupFile_;
    std::vector<std::string> keptPrlFiles_;
    std::string keptEfsTree_;
    std::string versionTag_;
    // Why the job failed where its number does not say it all (the copies it would not replace).
    std::string reason_;
    CEfsDownload& efsDownload_;
    CScriptProcess& scriptProcess_;
};

// The BIN download: NV items read, saved and written back around a flash (NOR or NAND by size).
class CBinDownload {
public:
    CBinDownload(SharedState& shared, CCommonProcess& progress, CDiagLink& link, CPacketProcess& packets,
                 CDLCommon& dl, CNVBackup& nvBackup, CUpgradeDownload& upgrade);
    CBinDownload(const CBinDownload&) = delete;
    CBinDownload& operator=(const CBinDownload&) = delete;

    // Result 1, or an error number (upgrade_error); the outcome names the NV backup file.
    JobOutcome BinDownload(const CallerInfo& caller, const std::string& code, const std::string& imagePath,
                           char flag);
    void SetBinImage(const std::string& imagePath, int flag);
    // Caller modes 2 and 3: 121000 when the handset's model or the image's name is not this
    // model's; else (and in every other mode) 0.
    int CheckImageForMode(int callerMode, const std::string& imagePath);

private:
    int Run(const CallerInfo& caller, const std::string& code, const std::string& imagePath, char flag);
    int Pass(const CallerInfo& caller, const std::string& imagePath);

    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CDLCommon& dl_;
    CNVBackup& nvBackup_;
    CUpgradeDownload& upgrade_;
};

// The first four characters of an image's file name are this model's short name (case
// ignored).
bool HasModelPrefix(const std::string& fileName);

} // namespace tn6200
