#pragma once
// The script download job: connect and unlock, optionally check the calibration and erase the
// user's data, write the PRL, ERI and Brew content, run the NV script, keep the lifetime call
// timers, reset. Its script runner and Brew content writer are also steps of the firmware
// upgrade, the board download and the refurbish jobs.
#include "state/shared_state.h"
#include "platform/environment.h"

#include <string>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CPacketProcess;
class CDLCommon;
class CNVBackup;
class CScriptParser;
class CEfsBasicFunction;
class CEfsDownload;

class CScriptProcess {
public:
    CScriptProcess(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                   CPacketProcess& packets, CDLCommon& dl, CNVBackup& nvBackup, CScriptParser& script,
                   CEfsBasicFunction& efs, CEfsDownload& efsDownload);
    CScriptProcess(const CScriptProcess&) = delete;
    CScriptProcess& operator=(const CScriptProcess&) = delete;

    // Loads and runs one NV script with the Brew key files: 1; 50 when every line ran but the
    // script-error flag is set; 46 when the script cannot be loaded; 53 when a line failed; 2 when
    // a Brew key file could not be written.
    int ScriptDownProcess(const std::string& scriptPath);
    // Brings the handset's Brew content up to date from the script's "brew_script" folder: 1 or 55.
    int WriteBrewContent(const std::string& scriptPath, int portIndex);
    // The handset's call-history block read and written back: 1, or 0 without a valid answer.
    int ReadCallHistory();
    int RestoreCallHistory();

private:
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
};

} // namespace tn6200
