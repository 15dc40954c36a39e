#pragma once
// One instance of the library: the platform services it runs on and every process-wide object
// of the jobs. The loaded library builds one on the default services; tests build their own
// on a virtual clock, in-memory ports and a recording operator.
#include "download/dl_common.h"
#include "editor/nv_edit_web.h"
#include "editor/nv_editor.h"
#include "efs/efs_basic.h"
#include "efs/efs_download.h"
#include "jobs/data_backup.h"
#include "jobs/efs_copy_jobs.h"
#include "jobs/emergency.h"
#include "jobs/eri_jobs.h"
#include "jobs/job_outcome.h"
#include "jobs/prl_down.h"
#include "jobs/refurbish.h"
#include "jobs/script_process.h"
#include "jobs/upgrade_download.h"
#include "nv/nv_backup.h"
#include "nv/script_handset.h"
#include "nv/script_parser.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/environment.h"
#include "state/shared_state.h"
#include "ui/common_process.h"

namespace tn6200 {

class Context {
public:
    explicit Context(platform::Environment& env);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    platform::Environment& env;
    SharedState shared;
    CCommonProcess progress;
    CScriptParser script;
    CDiagLink link;
    CPacketProcess packets;
    CEfsBasicFunction efs;
    CEfsDownload efsDownload;
    CDLCommon dl;
    CPRLDown prl;
    EriDownload eri;
    CNVBackup nvBackup;
    ScriptHandsetActions scriptActions;
    CScriptProcess scriptProcess;
    CRefurbish refurbish;
    CEmergency emergency;
    EfsCopyJobs efsCopy;
    DataBackupJobs dataBackup;
    CNVedit nvEdit;
    // Where and how the NV editor's page is served (the command line sets them).
    nvedit::PageOptions nvEditPage;
    CUpgradeDownload upgrade;
    CBinDownload bin;
    // The outcome of the last job an exported function ran (the silent family keeps its number
    // from the host's result cell).
    JobOutcome lastOutcome;
};

// The loaded library's own instance, on the process's default services (or on those given to
// UseLibraryEnvironment before it was first used).
Context& LibraryContext();

// Gives the library's own instance the environment of a host that links the library into its
// program (the command line: its port map, clock and operator). Only before the instance is
// first used, and the environment must outlive it; false when the instance exists already.
// Not exported: a host loading libTN6200.so runs on the default services.
bool UseLibraryEnvironment(platform::Environment& env);

} // namespace tn6200
