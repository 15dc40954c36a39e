#pragma once
// The jobs for a C++ host (the command line, tests): each runs one job on a library instance
// under the same rule as the exported function with the port index and caller words, and hands
// back its JobOutcome. The options are named; what a C host passes as positional words (the
// caller words 0, 0, -1, unused texts) is filled in here.
#include "api/job_wrappers.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tn6200 {

class Context;

// The handset a job works on, and how the job was called.
struct JobTarget {
    short mode = 2;      // the caller mode (0 and 1: stepped jobs)
    short port = 0;      // the port index (COM1 is 0)
    std::string code;    // the service programming code; "" for the handset's own or the default
    short word1 = 0;     // the caller words a USB host passes
    short word2 = 0;
    short word3 = -1;
};

// The image jobs: the firmware upgrade, the board download and the BIN download (which takes the
// image alone).
struct ImageJobOptions {
    std::string image;
    std::string script;       // an NV script to run after the NV items are back
    std::string prl;          // a PRL file written in place of the handset's own
    int prlSlot = 0;
    std::string backupFolder; // where the NV backup file and copies are kept ("" the library's folder)
    std::string eri;
    char flag = 0;
};

enum class ScriptJobKind { Full, Test, Silent };
struct ScriptJobOptions {
    ScriptJobKind kind = ScriptJobKind::Full;
    std::string script;
    std::string prl;
    int prlSlot = 0;
    std::string eri;
};

enum class CopyDirection { FromHandset, ToHandset };
struct EfsCopyOptions {
    CopyDirection direction = CopyDirection::FromHandset;
    std::string folder;
    // The categories to copy in place of asking the operator (indexes of CEfsDownload::Categories()).
    std::optional<std::vector<std::size_t>> categories;
};

namespace job {

JobOutcome Upgrade(Context& ctx, const JobTarget& target, const ImageJobOptions& options);
JobOutcome BoardDownload(Context& ctx, const JobTarget& target, const ImageJobOptions& options);
JobOutcome BinDownload(Context& ctx, const JobTarget& target, const ImageJobOptions& options);
JobOutcome Emergency(Context& ctx, const JobTarget& target, const std::string& image, char flag = 0);

JobOutcome Script(Context& ctx, const JobTarget& target, const ScriptJobOptions& options);
// silent: the silent family (no windows; the target's code is used), else the code is the
// handset's own or the default.
JobOutcome Refurbish(Context& ctx, const JobTarget& target, const std::string& script, bool silent);

JobOutcome PrlRead(Context& ctx, const JobTarget& target, const std::string& pcFile, int nam);
JobOutcome PrlWrite(Context& ctx, const JobTarget& target, const std::string& pcFile, int slot);
JobOutcome EriRead(Context& ctx, const JobTarget& target, const std::string& pcFile);
JobOutcome EriWrite(Context& ctx, const JobTarget& target, const std::string& pcFile);

// The prepared folder DIR/Efs_COM<n> into the handset (the silent family).
JobOutcome Provision(Context& ctx, const JobTarget& target, const std::string& folder);
JobOutcome EfsCopy(Context& ctx, const JobTarget& target, const EfsCopyOptions& options);
JobOutcome DataBackupRead(Context& ctx, const JobTarget& target, const std::string& folder);
JobOutcome DataBackupWrite(Context& ctx, const JobTarget& target, const std::string& folder);

// The same jobs under the rule of another family of exported functions (the functions that take
// a port mask, the silent family): for the exported functions themselves.
JobOutcome BoardDownload(Context& ctx, const WrapperRule& rule, const JobTarget& target,
                         const ImageJobOptions& options);
JobOutcome TestScript(Context& ctx, const WrapperRule& rule, const JobTarget& target, const ScriptJobOptions& options);
JobOutcome NvEdit(Context& ctx, const JobTarget& target);
JobOutcome BackupFileWrite(Context& ctx, const JobTarget& target);

} // namespace job

// The caller of a job as the flows take it.
CallerInfo CallerOf(const JobTarget& target);
// A target from a caller and a code.
JobTarget TargetOf(const CallerInfo& caller, std::string code);

} // namespace tn6200
