/*
 * Wires one library instance together. The constructor builds the job objects in the order Context
 * declares them, each receiving references only to members declared before it. It then connects,
 * through setters and callbacks, the objects that need one declared later. Reordering Context's
 * members would hand some constructor a reference to an object not yet built. LibraryContext
 * builds the process's instance once, on first use.
 */
#include "api/context.h"

#include "api/system_operator.h"
#include "download/host_settings.h"
#include "nv/secret_items.h"
#include "tn6200/dadared.h"

namespace tn6200 {

Context::Context(platform::Environment& e)
    : env(e), progress(e, shared), script(e, shared, progress), link(e, shared, progress),
      packets(link, progress), efs(link, progress), efsDownload(efs, link, packets, progress),
      dl(e, shared, progress, link, packets), prl(e, shared, progress, link, packets, dl, script),
      eri(e, shared, progress, link, packets, dl), nvBackup(e, shared, progress, link, packets), scriptActions(link, packets, nvBackup),
      scriptProcess(e, shared, progress, link, packets, dl, nvBackup, script, efs, efsDownload, scriptActions),
      refurbish(e, shared, progress, link, dl, nvBackup, script, efsDownload, scriptProcess),
      emergency(e, shared, progress, link, dl, script),
      efsCopy(e, shared, progress, link, packets, dl, efsDownload), dataBackup(e, progress, link, nvBackup),
      nvEdit(e, shared, progress, link, packets, nvBackup),
      upgrade(e, shared, progress, link, packets, dl, nvBackup, efs, efsDownload, scriptProcess),
      bin(shared, progress, link, packets, dl, nvBackup, upgrade)
{
    // Host settings are applied to the shared state before any callback is connected.
    ApplyHostSettings(LoadHostSettings(HostSettingsPath()), shared);
    // What the user may send to others (the error login file) never shows a secret item's value.
    if (!env.secretNvItem)
        env.secretNvItem = IsSecretItem;
    // packets is built after link, so link cannot receive it in its constructor.
    link.SetCommands(&packets);
    dl.SetFileSystem(&efs);
    // Lambdas capture this. Context cannot be copied or assigned, so the captured pointer stays
    // valid for the object's life.
    progress.SetPortCloser([this] { link.ClosePort(); });
    progress.SetCallerSource([this] { return static_cast<int>(link.m_nCallerMode); },
                             [this] { return link.m_nComIndex; });
    // The error login file carries the frames the link's transport received last.
    progress.hooks.writeLoginFile = [this](const std::string& text, int port) {
        std::string path;
        // The path is returned only when MakeErrorLoginFile reports 1; any other result yields an
        // empty string.
        return link.m_Comm.MakeErrorLoginFile(text, port, &path) == 1 ? path : std::string();
    };
    progress.hooks.lastFailingFile = [this] { return efsDownload.m_strLastFailFile; };
    progress.hooks.lineCause = [this] { return link.LineCause(); };
    progress.hooks.imagePath = [this] { return dl.m_strImagePath; };
    progress.hooks.prlPath = [this] { return prl.m_strPrlPath; };
    progress.hooks.scriptPath = [this] { return scriptProcess.m_strScriptPath; };
    // An error window while the flash is being rewritten saves the NV values read before it.
    progress.hooks.saveNvBackup = [this] { nvBackup.SaveFullBackup(); };
    script.SetActions(&scriptActions);
    scriptActions.SetFiles({
        [this](const std::string& folder) { return efs.EfsGetFileList(folder, '|'); },
        [this](const std::string& pc, const std::string& handset) { return efs.EfsWriteFile(pc, handset); },
        [this](const std::string& handset) { return efs.EfsUnlink(handset); },
    });
    // The editor's call-history counters come from the script download's call-history read.
    nvEdit.SetCallHistoryReader([this]() -> std::optional<CallHistoryBlock> {
        // Any result of the read other than 1 means no counters.
        if (scriptProcess.ReadCallHistory() != 1)
            return std::nullopt;
        return scriptActions.CallHistory();
    });
    nvEdit.SetDialogRunner([this](CNVedit& editor) { return nvedit::RunEditorPage(editor, env, nvEditPage); });
    dataBackup.SetEfsTree([this](const std::string& folder) { return efsDownload.ReadEfsTree(folder); },
                        [this](const std::string& folder) { return efsDownload.WriteEfsTree(folder); });
}

namespace {
platform::Environment* g_libraryEnv = nullptr;
bool g_libraryBuilt = false;
} // namespace

Context& LibraryContext()
{
    // The static local is built once, on the first call. g_libraryBuilt is set before the Context
    // is constructed, so UseLibraryEnvironment refuses from then on.
    static Context ctx(*[] {
        g_libraryBuilt = true;
        if (g_libraryEnv != nullptr)
            return g_libraryEnv;
        // A host's library: the system's own windows where it has them.
        platform::Environment& env = platform::DefaultEnvironment();
        // The default environment is changed in place: its operator is wrapped in SystemOperator.
        env.op = SystemOperator(env.op);
        return &env;
    }());
    return ctx;
}

bool UseLibraryEnvironment(platform::Environment& env)
{
    // An environment given after the instance exists would never be used, so it is refused.
    if (g_libraryBuilt)
        return false;
    g_libraryEnv = &env;
    return true;
}

} // namespace tn6200
