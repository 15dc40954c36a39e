#include "download/script_process.h"

namespace tn6200 {

CScriptProcess::CScriptProcess(platform::Environment& env, SharedState& shared, CCommonProcess& progress,
                               CDiagLink& link, CPacketProcess& packets, CDLCommon& dl, CNVBackup& nvBackup,
                               CScriptParser& script, CEfsBasicFunction& efs, CEfsDownload& efsDownload)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl),
      nvBackup_(nvBackup), script_(script), efs_(efs), efsDownload_(efsDownload)
{
}

// Not built yet: every operation fails, so no job counts on work that was not done.
int CScriptProcess::ScriptDownProcess(const std::string&) { return 46; }
int CScriptProcess::WriteBrewContent(const std::string&, int) { return 55; }
int CScriptProcess::ReadCallHistory() { return 0; }
int CScriptProcess::RestoreCallHistory() { return 0; }

} // namespace tn6200
