#pragma once
// The script download job: connect and unlock, optionally check the calibration and erase the
// user's data, write the PRL, ERI and Brew content, run the NV script, keep the lifetime call
// timers, reset. Its script runner and Brew content writer are also steps of the firmware
// upgrade, the board download and the refurbish jobs.
//
// Each idea has its file: script_process.cpp (the script runner and the key files),
// brew_content.cpp (the Brew content writer and its content check), user_data_erase.cpp (the
// erase list), script_jobs.cpp (the full, test and silent jobs), and the call-history read and
// restore in script_call_history.cpp.
#include "ui/error_locations.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "state/shared_state.h"
#include "platform/environment.h"

#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CPacketProcess;
class CDLCommon;
class CNVBackup;
class CScriptParser;
class CEfsBasicFunction;
class CEfsDownload;
class ScriptHandsetActions;

// The inputs of one full or test job, as the exported functions give them.
struct ScriptJob {
    CallerInfo caller;
    std::string code;   // empty: the default code
    std::string script; // the NV script file
    std::string prl;    // empty: no PRL is written
    int prlSlot = 0;    // the PRL slot selector
    std::string eri;    // empty: no ERI is written
};

class CScriptProcess {
public:
    // Results of the script runner and the Brew content writer.
    static constexpr int kOk = 1;
    static constexpr int kKeyFileFailed = 2;
    static constexpr int kScriptNotLoaded = 46;
    static constexpr int kScriptWarnings = 50;
    static constexpr int kScriptLineFailed = 53;
    static constexpr int kBrewFailed = 55;
    // Location codes of the jobs' error numbers.
    static constexpr int kErrConnect = location::kScriptConnect;   // + the DM entry's result
    static constexpr int kErrPort = location::kScriptConnect + 1;      // port not opened, or the 115200 bit/s switch failed
    static constexpr int kErrPrl = location::kScriptPrl;       // + WritePrlList's result
    static constexpr int kErrCalibration = location::kScriptCalibration;
    static constexpr int kErrScript = location::kScript;    // + the script runner's result
    static constexpr int kErrNoBrewFolder = location::kNoBrewFolder;
    static constexpr int kErrBrewContent = location::kNoBrewFolder + 3;
    static constexpr int kErrBrewTree = location::kBrewTree;  // + the tree write's result
    static constexpr int kErrOffline = location::kPrlWriteOffline;   // + GoOffline's result
    static constexpr int kErrSpc = location::kPrlWriteSpc;       // + SendSpc's result (0 unanswered, 21 refused)
    static constexpr int kErrEri = location::kEriWriteFile;
    static constexpr int kErrSilentConnect = location::kRefurbishConnect; // + the DM entry's result
    static constexpr int kErrSilentScript = location::kRefurbishScript;  // + the script runner's result
    // The host's script part mask: which texts must be given.
    static constexpr int kMaskScriptFolder = 0x20;
    static constexpr int kMaskPrl = 0x10;
    static constexpr int kMaskEri = 0x08;
    static constexpr int kMaskScript = 0x02;

    // The key files the script runner writes: resource identifier, type and handset file.
    struct KeyFile {
        int id;
        const char* type;
        const char* handsetPath;
    };
    static constexpr KeyFile kKeyFiles[] = {
        {1186, "MODRC", "brew/16452/lk/lc/devcerttemplate.dat"},
        {1187, "MODRC", "brew/16452/lk/lc/priv.dat"},
    };
    static constexpr const char* kKeyFolders[] = {"brew/16452", "brew/16452/lk", "brew/16452/lk/lc"};
    // The PC folder of a carrier package that holds the Brew tree, and the handset file that
    // tells which Brew content a handset holds.
    static constexpr const char* kBrewScriptFolder = "brew_script";
    static constexpr const char* kBrewVersionFile = "/brew/version.txt";

    CScriptProcess(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                   CPacketProcess& packets, CDLCommon& dl, CNVBackup& nvBackup, CScriptParser& script,
                   CEfsBasicFunction& efs, CEfsDownload& efsDownload, ScriptHandsetActions& scriptActions);
    CScriptProcess(const CScriptProcess&) = delete;
    CScriptProcess& operator=(const CScriptProcess&) = delete;

    // Loads and runs one NV script with the Brew key files: 1; 50 when every line ran but the
    // script-error flag is set; 46 when the script cannot be loaded; 53 when a line failed; 2 when
    // a Brew key file could not be written.
    int ScriptDownProcess(const std::string& scriptPath);
    // Whether the key files the script runner writes have a real file each or placeholders were
    // asked for; when not, the log says which profile keys to set. Checked before a job that
    // writes them touches the handset.
    bool KeyFilesReady();
    // Brings the handset's Brew content up to date from the script's "brew_script" folder: 1 or 55.
    int WriteBrewContent(const std::string& scriptPath, int portIndex);
    // The handset's call-history block read and written back: 1, or 0 without a valid answer.
    // The restore writes nothing (0) when no block was read from this handset.
    int ReadCallHistory();
    int RestoreCallHistory();

    // ---- the jobs ----
    // Each job's outcome holds its log: what it did and why it stopped, one line each ("DXX18
    // script", "script line 7 failed: ..."; the host's step log holds only codes).
    // The full job (the script family): 1, an error number, or 0 when a text the host's script
    // part mask requires is missing.
    JobOutcome ScriptDownload(const ScriptJob& job);
    // The test job: 1 or an error number.
    JobOutcome TestScriptDownload(const ScriptJob& job);
    // The silent job: connect and run the script. 1, 501000 + r or 506000 + r.
    JobOutcome SilentScriptDownload(const CallerInfo& caller, std::string_view code, const std::string& scriptPath);

    // ---- pieces of the jobs, for the flows and the tests ----
    // The log of the job or piece that ran last (a job's outcome carries its own).
    const std::vector<std::string>& Log() const { return jobLog_; }
    // The folder holding "brew_script" (any letter case), tried in order: the library's folder,
    // the script's folder, the host's script folder text. "" when none has one.
    std::string FindBrewBase(const std::string& scriptPath) const;
    // The content check: 1 when the handset's "/brew/version.txt" equals the PC's version text
    // of the folder byte for byte and the handset meets the levels the text asks for; else 0.
    int BrewContentCurrent(const std::string& pcBrewFolder);
    // The user-data erase of caller modes 0 and 1, in its fixed order.
    void EraseUserData();

    // The script of the job that ran last (the error window names it).
    std::string m_strScriptPath;

private:
    JobOutcome OutcomeOf(int result) const;
    int RunSilent(const CallerInfo& caller, std::string_view code, const std::string& scriptPath);
    int FullPass(const ScriptJob& job, bool& again);
    int TestPass(const ScriptJob& job, bool& again);
    // After the script: the call timers back, the reset, and the script's warnings (a failure for
    // a host, the error window otherwise); kOk or the job's error number.
    int EndScriptPass(bool warnings);
    // The checks before a job, then its passes (one per handset the operator goes on to), then "END".
    int RunPasses(const ScriptJob& job, int (CScriptProcess::*pass)(const ScriptJob&, bool&));
    bool HostTextsMissing(const ScriptJob& job) const;
    void Begin(const ScriptJob& job);
    int ConnectOtherModes(int portIndex);
    int BrewStep(const ScriptJob& job);
    int RunScriptStep(const std::string& scriptPath, bool& warnings);
    void KeepCallTimers();
    bool NextHandset();
    int Fail(int errorNumber);
    void Note(std::string line);
    void Message(const char* text);
    void Sleep(int ms);
    void Status(const std::string& text);
    bool Stepped() const;

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CDLCommon& dl_;
    CNVBackup& nvBackup_;
    CScriptParser& script_;
    CEfsBasicFunction& efs_;
    CEfsDownload& efsDownload_;
    ScriptHandsetActions& scriptActions_;
    bool callHistoryRead_ = false;
    // What the job that runs did and why it stopped, one line each.
    std::vector<std::string> jobLog_;
};

} // namespace tn6200
