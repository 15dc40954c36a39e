/*
 * The script runner and the small helpers the script jobs share. ScriptDownProcess clears the
 * shared script-error flag, makes the key folders, writes the key files, then loads and runs the
 * script through the parser; the first stage that fails sets the result code. Note adds each line
 * to the job log, and to the debug output when there is one, and OutcomeOf later copies that log
 * into the job's outcome.
 */
#include "jobs/script_process.h"

#include "download/dl_common.h"
#include "download/resource_table.h"
#include "efs/efs_basic.h"
#include "nv/script_handset.h"
#include "nv/script_parser.h"
#include "ui/common_process.h"

namespace tn6200 {

CScriptProcess::CScriptProcess(platform::Environment& env, SharedState& shared, CCommonProcess& progress,
                               CDiagLink& link, CPacketProcess& packets, CDLCommon& dl, CNVBackup& nvBackup,
                               CScriptParser& script, CEfsBasicFunction& efs, CEfsDownload& efsDownload,
                               ScriptHandsetActions& scriptActions)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl),
      nvBackup_(nvBackup), script_(script), efs_(efs), efsDownload_(efsDownload), scriptActions_(scriptActions)
{
}

int CScriptProcess::ScriptDownProcess(const std::string& scriptPath)
{
    // Cleared first, so a result of 50 comes only from warnings raised while this script's lines
    // run.
    shared_.scriptErrorFlag = false;
    for (const char* folder : kKeyFolders)
        efs_.EfsMkdir(folder, CEfsBasicFunction::kNewFolderMode); // an existing folder is fine
    for (const KeyFile& key : kKeyFiles) {
        // PutResourceFile reports success as 0, not 1; the first key file that fails stops the run
        // before the script is loaded.
        if (dl_.PutResourceFile(key.id, key.type, key.handsetPath) != 0) {
            Note("key file " + std::string(key.handsetPath) + " not written: " + dl_.m_strResourceError);
            return kKeyFileFailed;
        }
    }
    if (script_.LoadScript(scriptPath) != 1) {
        Note("script " + scriptPath + " cannot be read");
        return kScriptNotLoaded;
    }
    if (script_.RunScript() != 1) {
        Note("script line " + std::to_string(script_.FailedLineNumber()) + " failed: " + script_.FailedLineReason());
        return kScriptLineFailed;
    }
    if (shared_.scriptErrorFlag) {
        Note("script ran with warnings");
        return kScriptWarnings;
    }
    return kOk;
}

bool CScriptProcess::KeyFilesReady()
{
    // An empty text means every key file is ready; otherwise the text, naming the profile keys to
    // set, becomes the log line.
    const std::string missing = MissingKeyFiles(env_.profile, shared_.placeholderKeys);
    if (missing.empty())
        return true;
    Note(missing);
    return false;
}

// The handset actions answer with a bool, which is turned into the 1/0 results of the other steps.
int CScriptProcess::ReadCallHistory() { return scriptActions_.ReadCallHistory() ? 1 : 0; }

int CScriptProcess::RestoreCallHistory() { return scriptActions_.RestoreCallHistory() ? 1 : 0; }

void CScriptProcess::Note(std::string line)
{
    if (env_.debug != nullptr)
        env_.debug->Output("script download: " + line);
    jobLog_.push_back(std::move(line));
}

void CScriptProcess::Message(const char* text)
{
    if (!shared_.noProgress && env_.op != nullptr)
        env_.op->MessageBox(text, "TN6200", platform::kMbOk);
}

void CScriptProcess::Sleep(int ms) { env_.clock->SleepMs(ms); }

void CScriptProcess::Status(const std::string& text) { progress_.SetText(kFieldStatus, text); }

} // namespace tn6200
