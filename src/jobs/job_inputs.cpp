/*
 * Checks a job's files and folders before the job touches the handset. It returns an outcome
 * holding the job's own error number and a readable reason, or nullopt when the job may run. Each
 * Check function tests its inputs in the order its job meets them, so the first problem found
 * carries the number the job itself would give. The inputs namespace holds the shared file,
 * folder, output-file and script checks. The script check loads the script into a throwaway parser
 * with a virtual clock and a silent operator, so nothing waits or shows and the job's own parser
 * is left as it was.
 */
#include "jobs/job_inputs.h"

#include "download/dl_common.h"
#include "download/image.h"
#include "jobs/eri_jobs.h"
#include "jobs/prl_down.h"
#include "jobs/refurbish.h"
#include "jobs/script_process.h"
#include "jobs/upgrade_download.h"
#include "nv/script_parser.h"
#include "phone/packet_process.h"
#include "platform/folder_lookup.h"
#include "platform/operator.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "platform/writable_folder.h"
#include "ui/common_process.h"

namespace tn6200 {

namespace {

// The pause before the PRL file's second check.
constexpr int kPrlReopenMs = 1000;
// The shortest image name the full jobs accept. "TN62.BIN" has 8 characters and passes, while
// "TN62.B" has 6 and fails.
constexpr std::size_t kMinBinName = 8;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " bytes"; }

// The number is the error the job itself would return. The reason goes into the outcome and, with
// a prefix, into its log, and touchedHandset is set to false.
std::optional<JobOutcome> Refuse(int number, std::string reason)
{
    JobOutcome outcome(number);
    outcome.log.push_back("refused before the handset was touched: " + reason);
    outcome.reason = std::move(reason);
    outcome.touchedHandset = false;
    return outcome;
}

// Caller modes 0 and 1 are what every check below treats as stepped.
bool Stepped(const CallerInfo& caller) { return caller.mode == 0 || caller.mode == 1; }

// The PRL file with one more try after a pause, as the PRL write opens it.
std::string PrlProblem(const InputContext& in, const std::string& path)
{
    // The file must be no larger than kMaxPrlBytes. A missing or unreadable file is checked once
    // more after kPrlReopenMs, and any other problem is returned at once.
    std::string problem =
        inputs::FileProblem("PRL file", path, static_cast<std::uint64_t>(CPacketProcess::kMaxPrlBytes));
    if (problem.empty())
        return {};
    std::uint64_t size = 0;
    // Only the Missing and NoAccess states are looked at here, so the size limit passed in does
    // not affect them.
    const auto state = platform::CheckRegularFile(path, 1, size);
    if (state == platform::RegularFileRead::Missing || state == platform::RegularFileRead::NoAccess) {
        // Without a clock, the second check follows at once.
        if (in.env.clock != nullptr)
            in.env.clock->SleepMs(kPrlReopenMs);
        problem = inputs::FileProblem("PRL file", path, static_cast<std::uint64_t>(CPacketProcess::kMaxPrlBytes));
    }
    return problem;
}

std::string EriProblem(const std::string& path) { return inputs::FileProblem("ERI file", path, kMaxEriBytes); }

// The image's name as each job takes it: "" or the rule it breaks.
std::string ImageNameProblem(ImageJob job, const CallerInfo& caller, const std::string& path)
{
    const std::string name = platform::FileNameOf(path);
    const std::string upper = platform::ToUpper(name);
    const bool prefix = HasModelPrefix(name);
    switch (job) {
    // A stepped upgrade takes any name. The full upgrade needs the model prefix and at least
    // kMinBinName characters.
    case ImageJob::Upgrade:
        if (Stepped(caller))
            return {};
        if (!prefix || name.size() < kMinBinName)
            return "the full upgrade takes an image named TN62xxxx.BIN (its name begins with TN62 and has at "
                   "least 8 characters); " +
                   Quoted(name) + " does not: rename the file, or use caller mode 0 or 1 for the stepped upgrade";
        return {};
    case ImageJob::Bin:
        if (!prefix)
            return "the BIN download takes an image whose name begins with TN62; " + Quoted(name) +
                   " does not: rename the file";
        // For example, "TN62.B" is refused here in mode 2 but accepted in mode 0.
        if ((caller.mode == 2 || caller.mode == 3) && name.size() < kMinBinName)
            return "in caller modes 2 and 3 the BIN download takes an image named TN62xxxx.BIN (at least 8 "
                   "characters); " +
                   Quoted(name) + " is shorter: rename the file";
        return {};
    case ImageJob::Board:
    case ImageJob::Emergency:
        return {};
    }
    return {};
}

// The number each image job gives an image it cannot use: one that does not open ("cannot
// be opened") differs from one that opens and cannot be loaded (empty, or too large).
int ImageNumber(ImageJob job, const CallerInfo& caller, bool opens)
{
    switch (job) {
    case ImageJob::Upgrade:
    case ImageJob::Board:
        // An Upgrade or Board image that opens but cannot be loaded gets the load number plus the
        // open code. One that does not open gets kImageNotOpened.
        return opens ? upgrade_error::kLoadImage + CDLCommon::kErrImageOpen : upgrade_error::kImageNotOpened;
    case ImageJob::Bin:
        // Caller modes other than 0 and 1 look at the file before loading it.
        return opens || Stepped(caller) ? upgrade_error::kBinImage + CDLCommon::kErrImageOpen
                                        : upgrade_error::kBinImage;
    case ImageJob::Emergency:
        // Emergency gives the load-failure number whether or not the file opens.
        return upgrade_error::kBinImage + CDLCommon::kErrImageOpen;
    }
    return 0;
}

// The script jobs' first check, as they make it: a registered host whose script part mask asks
// for a text (the script folder, PRL, ERI or script) that the stepped job was not given, or was
// given as "NULL".
bool HostTextsMissing(const SharedState& shared, const ScriptJob& job)
{
    const auto& host = shared.host;
    // Only an active host with the script option set and a stepped caller is examined. Each bit in
    // the mask is paired with the text it needs.
    if (!host.Active() || !host.scriptOptionFlag || !Stepped(job.caller))
        return false;
    // The literal text "NULL" counts the same as no text.
    const auto missing = [](const std::string& text) { return text.empty() || text == "NULL"; };
    return ((host.scriptPartMask & CScriptProcess::kMaskScriptFolder) != 0 && missing(host.scriptFileText)) ||
           ((host.scriptPartMask & CScriptProcess::kMaskPrl) != 0 && missing(job.prl)) ||
           ((host.scriptPartMask & CScriptProcess::kMaskEri) != 0 && missing(job.eri)) ||
           ((host.scriptPartMask & CScriptProcess::kMaskScript) != 0 && missing(job.script));
}

std::string BrewFolderMissing(const std::string& where)
{
    return "no brew_script folder " + where +
           ": the job writes the Brew content from it; put the carrier package's brew_script folder there";
}

} // namespace

namespace inputs {

std::string FileProblem(const std::string& what, const std::string& path, std::uint64_t maxBytes, bool emptyAllowed)
{
    // An empty path is reported before the file system is asked.
    if (path.empty())
        return "no " + what + " was given";
    std::uint64_t size = 0;
    switch (platform::CheckRegularFile(path, maxBytes, size)) {
    case platform::RegularFileRead::Ok:
        // A zero-length file passes only when emptyAllowed is set.
        if (size == 0 && !emptyAllowed)
            return "the " + what + " " + Quoted(path) + " is empty: give a file that holds the data";
        return {};
    case platform::RegularFileRead::Missing:
        return "the " + what + " " + Quoted(path) + " does not exist: check the path (a relative path is taken " +
               "from the working folder)";
    case platform::RegularFileRead::NotRegular:
        return "the " + what + " " + Quoted(path) +
               " is not a regular file (a folder, FIFO or device): give the path of a file";
    case platform::RegularFileRead::TooLarge:
        return "the " + what + " " + Quoted(path) + " is larger than " + Bytes(maxBytes) +
               ": give the right file";
    case platform::RegularFileRead::NoAccess:
    // A link gets the same message as missing read permission.
    case platform::RegularFileRead::Link:
        return "the " + what + " " + Quoted(path) + " cannot be opened for reading: check its permissions";
    case platform::RegularFileRead::ReadError:
        // A read error falls through to the general "cannot be read" message below.
        break;
    }
    return "the " + what + " " + Quoted(path) + " cannot be read";
}

std::string FolderProblem(const std::string& what, const std::string& folder)
{
    switch (platform::CheckWritableFolder(folder)) {
    case platform::FolderWrite::Writable:
    // A folder that can still be made counts as fine here; OutputFileProblem refuses that case
    // before calling this.
    case platform::FolderWrite::Creatable:
        return {};
    case platform::FolderWrite::NotFolder:
        return "the " + what + " " + Quoted(folder) + " is not a folder (or lies below a file): give a folder";
    case platform::FolderWrite::NoAccess:
        break;
    }
    return "the " + what + " " + Quoted(folder) + " cannot be written: check its permissions, or give another";
}

std::string OutputFileProblem(const std::string& what, const std::string& path)
{
    if (path.empty())
        return "no " + what + " was given";
    std::uint64_t size = 0;
    // The size limit is the largest uint64, so no file counts as too large. Only a folder, FIFO or
    // device is refused at this step.
    if (platform::CheckRegularFile(path, ~std::uint64_t{0}, size) == platform::RegularFileRead::NotRegular)
        return "the " + what + " " + Quoted(path) + " is a folder, FIFO or device: give the path of a file";
    // The file is made beside its final name: its folder must be there (it is not made).
    std::string folder = platform::FolderOf(path);
    // A bare file name lies in the working folder, so "prl.bin" checks ".".
    if (folder.empty())
        folder = ".";
    // Creatable means the folder is not there yet, and an output file's folder must already exist.
    if (platform::CheckWritableFolder(folder) == platform::FolderWrite::Creatable)
        return "the folder " + Quoted(folder) + " of the " + what + " does not exist: make it, or give another path";
    return FolderProblem("folder of the " + what, folder);
}

std::string ScriptProblem(const InputContext& in, const std::string& path, int mode, bool& lineFails)
{
    // lineFails is reset first, so a file-level problem always reports false.
    lineFails = false;
    // A script without a line would run nothing on a handset the job has changed.
    std::string problem = FileProblem("script", path, kMaxScriptFileBytes);
    if (!problem.empty())
        return problem;
    // A parser of its own, on a clock that does not wait and an operator that shows nothing: the
    // job's parser and its lists stay as they are.
    platform::VirtualClock clock;
    platform::SilentOperator op;
    platform::Environment env;
    env.clock = &clock;
    env.op = &op;
    env.modulePath = in.env.modulePath;
    SharedState shared;
    shared.noProgress = true;
    // Only these three flags are carried over from the job's state, and noProgress keeps the
    // throwaway progress silent.
    shared.flagA = in.shared.flagA;
    shared.flagB = in.shared.flagB;
    shared.flagC = in.shared.flagC;
    CCommonProcess progress(env, shared);
    CScriptParser parser(env, shared, progress);
    // The caller mode is set before loading, so the check follows the job's mode.
    parser.SetCallerMode(mode);
    if (parser.LoadScript(path) != 1)
        return "the script " + Quoted(path) + " cannot be read";
    // Only the first failing issue is reported; issues that do not fail are passed over.
    for (const ScriptIssue& issue : parser.Check()) {
        if (!issue.fails)
            continue;
        lineFails = true;
        return "the script " + Quoted(path) + " line " + std::to_string(issue.line) + " would fail: " +
               issue.reason + (issue.text.empty() ? std::string() : " (" + issue.text + ")") +
               "; mend the line and run the job again";
    }
    return {};
}

std::string ImagePathOf(const platform::Environment& env, const std::string& path)
{
    // Empty and absolute paths are returned unchanged; a relative path is joined to the module's
    // folder.
    if (path.empty() || platform::IsAbsolutePath(path))
        return path;
    return platform::JoinPath(platform::FolderOf(env.modulePath), path);
}

} // namespace inputs

std::optional<JobOutcome> CheckImageJobInputs(const InputContext& in, ImageJob job, const CallerInfo& caller,
                                              const ImageInputs& files)
{
    // Every later check in this function uses the resolved path.
    const std::string image = inputs::ImagePathOf(in.env, files.image);
    if (std::string p = inputs::FileProblem("image", image, image::kMaxImageSize); !p.empty()) {
        std::uint64_t size = 0;
        // The file is looked at again only to tell an image that opens (Ok or TooLarge) from one
        // that does not, which picks the error number.
        const auto state = platform::CheckRegularFile(image, image::kMaxImageSize, size);
        return Refuse(ImageNumber(job, caller, state == platform::RegularFileRead::Ok ||
                                                   state == platform::RegularFileRead::TooLarge),
                      p);
    }
    const std::string nameProblem = ImageNameProblem(job, caller, image);
    // A Bin image without the model prefix gets kBinImage. Any other name problem, such as a short
    // full-upgrade name, gets kModelCheck.
    if (!nameProblem.empty())
        return Refuse(job == ImageJob::Bin && !HasModelPrefix(platform::FileNameOf(image)) ? upgrade_error::kBinImage
                                                                                           : upgrade_error::kModelCheck,
                      nameProblem);
    // Bin and Emergency jobs take only the image, so no further checks apply to them.
    if (job == ImageJob::Bin || job == ImageJob::Emergency)
        return std::nullopt;

    const bool stepped = Stepped(caller);
    // Each optional input below is checked only when it was given.
    if (!files.backupFolder.empty())
        if (std::string p = inputs::FolderProblem("backup folder", files.backupFolder); !p.empty())
            return Refuse((stepped || job == ImageJob::Board ? upgrade_error::kSteppedNvRead
                                                             : upgrade_error::kFullNvRead) +
                              upgrade_error::kBackupFileNotSaved,
                          p);
    if (!files.prl.empty())
        if (std::string p = PrlProblem(in, files.prl); !p.empty())
            return Refuse((stepped || job == ImageJob::Board ? upgrade_error::kSteppedPrlWrite
                                                             : upgrade_error::kFullPrlWrite) +
                              CDLCommon::kErrPrlOpen,
                          p);
    if (!files.eri.empty())
        if (std::string p = EriProblem(files.eri); !p.empty())
            return Refuse(upgrade_error::kEriWrite, p);
    // The stepped upgrade, and the board download of a NOR image, write the Brew content after
    // the flash.
    std::uint64_t size = 0;
    // The image passed the checks above, so this call only fills in size for the NAND test.
    platform::CheckRegularFile(image, image::kMaxImageSize, size);
    // A Board image of a NAND size needs no Brew folder, while a Board NOR image or any stepped
    // upgrade needs one.
    const bool brew = job == ImageJob::Board ? !image::IsNandSize(size) : stepped;
    // An empty result from FindBrewBase means no Brew folder was found.
    if (brew && in.scripts.FindBrewBase(files.script).empty())
        return Refuse(upgrade_error::kBrewContent,
                      BrewFolderMissing("beside the library, the script or the host's script folder"));
    if (!files.script.empty()) {
        bool lineFails = false;
        if (std::string p = inputs::ScriptProblem(in, files.script, caller.mode, lineFails); !p.empty())
            return Refuse((stepped || job == ImageJob::Board ? upgrade_error::kSteppedScript
                                                             : upgrade_error::kFullScript) +
                              (lineFails ? CScriptProcess::kScriptLineFailed : CScriptProcess::kScriptNotLoaded),
                          p);
    }
    return std::nullopt;
}

std::optional<JobOutcome> CheckSilentScriptInputs(const InputContext& in, const CallerInfo& caller,
                                                  const std::string& script)
{
    bool lineFails = false;
    if (std::string p = inputs::ScriptProblem(in, script, caller.mode, lineFails); !p.empty())
        return Refuse(CScriptProcess::kErrSilentScript +
                          (lineFails ? CScriptProcess::kScriptLineFailed : CScriptProcess::kScriptNotLoaded),
                      p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckScriptJobInputs(const InputContext& in, const ScriptJob& job)
{
    // The job's own first check answers a host that left out a text its mask asks for.
    if (HostTextsMissing(in.shared, job))
        return std::nullopt;
    const CallerInfo& caller = job.caller;
    const std::string& script = job.script;
    // In the order the job meets them: the script file, the PRL, the ERI, the Brew folder, then
    // the script's lines.
    if (std::string p = inputs::FileProblem("script", script, kMaxScriptFileBytes); !p.empty())
        return Refuse(CScriptProcess::kErrScript + CScriptProcess::kScriptNotLoaded, p);
    if (!job.prl.empty())
        if (std::string p = PrlProblem(in, job.prl); !p.empty())
            return Refuse(CScriptProcess::kErrPrl + CDLCommon::kErrPrlOpen, p);
    if (!job.eri.empty())
        if (std::string p = EriProblem(job.eri); !p.empty())
            return Refuse(CScriptProcess::kErrEri, p);
    // Stepped callers look for the Brew folder through FindBrewBase. Other callers need a
    // brew_script subfolder beside the script, matched without regard to case.
    if (Stepped(caller)) {
        if (in.scripts.FindBrewBase(script).empty())
            return Refuse(CScriptProcess::kErrBrewContent,
                          BrewFolderMissing("beside the library, the script or the host's script folder"));
    } else {
        std::string folder = platform::FolderOf(script);
        if (folder.empty())
            folder = ".";
        if (platform::FindSubfolderNoCase(folder, CScriptProcess::kBrewScriptFolder).empty())
            return Refuse(CScriptProcess::kErrNoBrewFolder, BrewFolderMissing("beside the script " + Quoted(script)));
    }
    bool lineFails = false;
    // The script is read a second time here, now for its lines.
    if (std::string p = inputs::ScriptProblem(in, script, caller.mode, lineFails); !p.empty())
        return Refuse(CScriptProcess::kErrScript +
                          (lineFails ? CScriptProcess::kScriptLineFailed : CScriptProcess::kScriptNotLoaded),
                      p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckRefurbishInputs(const InputContext& in, const CallerInfo& caller,
                                               const std::string& script)
{
    // A refurbish job without a script is accepted with no checks.
    if (script.empty())
        return std::nullopt;
    bool lineFails = false;
    if (std::string p = inputs::ScriptProblem(in, script, caller.mode, lineFails); !p.empty())
        return Refuse(CRefurbish::kErrScript +
                          (lineFails ? CScriptProcess::kScriptLineFailed : CScriptProcess::kScriptNotLoaded),
                      p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckPrlWriteInputs(const InputContext& in, const std::string& path)
{
    // An empty path writes nothing and only resets the handset.
    if (path.empty())
        return std::nullopt;
    if (std::string p = PrlProblem(in, path); !p.empty())
        return Refuse(CPRLDown::kErrWriteList + CDLCommon::kErrPrlOpen, p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckPrlReadInputs(const std::string& path)
{
    // The PRL read writes this file, so the path is checked as an output.
    if (std::string p = inputs::OutputFileProblem("PRL file", path); !p.empty())
        return Refuse(CPRLDown::kErrReadFile + CDLCommon::kErrPrlCreate, p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckEriWriteInputs(const std::string& path)
{
    // The ERI write refuses with the write step's own number, with no result added.
    if (std::string p = EriProblem(path); !p.empty())
        return Refuse(EriDownload::kErrWrite, p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckEriReadInputs(const std::string& path)
{
    if (std::string p = inputs::OutputFileProblem("ERI file", path); !p.empty())
        return Refuse(EriDownload::kErrRead, p);
    return std::nullopt;
}

std::optional<JobOutcome> CheckCopyFolderInputs(const std::string& folder, bool written, int errorNumber)
{
    // A folder that will only be read from is not checked.
    if (!written)
        return std::nullopt;
    if (std::string p = inputs::FolderProblem("folder", folder); !p.empty())
        return Refuse(errorNumber, p);
    return std::nullopt;
}

} // namespace tn6200
