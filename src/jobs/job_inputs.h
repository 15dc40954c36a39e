#pragma once
// The PC inputs of a job, looked at before the first byte goes to the handset: a job that found a
// PC-side problem only after it had taken the handset offline, unlocked or erased it would leave
// the handset worse than it found it. Each check answers with nothing (go on) or the outcome the
// job ends with: the error number the job's own step would have given, and in `reason` what is
// wrong with the file and what to do about it. Files are opened without blocking before they
// are looked at, so a FIFO or a device given for a file is refused, never waited on.
//
// The bounds: an image up to 4 GiB - 1 (the download protocol's 32-bit sizes), a script up to
// 64 MiB (the parser's own bound), a PRL of 1 to 30720 bytes (what the numbered blocks carry),
// an ERI of 1 to 65536 bytes (roaming indicator files are a few KiB; the handset keeps it as one
// file in its file system).
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "platform/environment.h"
#include "state/shared_state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tn6200 {

class CScriptProcess;
struct ScriptJob;

inline constexpr std::uint64_t kMaxEriBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxScriptFileBytes = 64u << 20;

// The image jobs and how each takes its image's name.
enum class ImageJob {
    Upgrade,   // the full variant (caller modes other than 0 and 1) checks the name
    Board,     // any name
    Bin,       // the name begins with TN62; in caller modes 2 and 3 it is TN62xxxx.BIN
    Emergency, // any name
};

// What an image job was given besides its image.
struct ImageInputs {
    std::string image;
    std::string script;
    std::string prl;
    std::string eri;
    std::string backupFolder;
};

// What a job needs to look at its inputs: the library's environment (its clock for the PRL
// file's retry, its module folder for relative image paths), the settings a script is checked
// under, and the Brew content finder of the script jobs.
struct InputContext {
    platform::Environment& env;
    const SharedState& shared;
    const CScriptProcess& scripts;
};

namespace inputs {

// A PC file a job reads: "" when it is a regular file of 1 (or 0 when emptyAllowed) to maxBytes
// bytes that opens for reading, else what is wrong in words that say what to do. `what` names
// the file ("image", "PRL file").
std::string FileProblem(const std::string& what, const std::string& path, std::uint64_t maxBytes,
                        bool emptyAllowed = false);
// A folder a job writes into (made when it is not there): "" or what is wrong.
std::string FolderProblem(const std::string& what, const std::string& folder);
// A file a job writes: "" when it is not a folder or special file and its folder is there and
// writable, else what is wrong.
std::string OutputFileProblem(const std::string& what, const std::string& path);
// A script file read and checked line by line as the job would run it (caller mode `mode`):
// "" or the file's problem, or the first line that would fail with its number and reason;
// `lineFails` tells the two apart.
std::string ScriptProblem(const InputContext& in, const std::string& path, int mode, bool& lineFails);
// The image path as the image jobs open it: a relative path names a file in the library's folder.
std::string ImagePathOf(const platform::Environment& env, const std::string& path);

} // namespace inputs

// Each job's check; nothing when it may go on.
std::optional<JobOutcome> CheckImageJobInputs(const InputContext& in, ImageJob job, const CallerInfo& caller,
                                              const ImageInputs& files);
// The full and test jobs of the script family; the silent job takes its script alone.
std::optional<JobOutcome> CheckScriptJobInputs(const InputContext& in, const ScriptJob& job);
std::optional<JobOutcome> CheckSilentScriptInputs(const InputContext& in, const CallerInfo& caller,
                                                  const std::string& script);
std::optional<JobOutcome> CheckRefurbishInputs(const InputContext& in, const CallerInfo& caller,
                                               const std::string& script);
std::optional<JobOutcome> CheckPrlWriteInputs(const InputContext& in, const std::string& path);
std::optional<JobOutcome> CheckPrlReadInputs(const std::string& path);
std::optional<JobOutcome> CheckEriWriteInputs(const std::string& path);
std::optional<JobOutcome> CheckEriReadInputs(const std::string& path);
// The EFS copy jobs and the data backup: the folder a read writes into.
std::optional<JobOutcome> CheckCopyFolderInputs(const std::string& folder, bool written, int errorNumber);

} // namespace tn6200
