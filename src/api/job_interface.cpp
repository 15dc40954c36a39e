// The C++ job interface: each job under its family's rule (as the exported function with the
// port index and caller words runs it), its options handed to the flow by name.
#include "api/job_interface.h"

#include "api/context.h"
#include "jobs/job_inputs.h"

namespace tn6200 {

CallerInfo CallerOf(const JobTarget& target)
{
    return IndexCaller(target.mode, target.port, target.word1, target.word2, target.word3);
}

JobTarget TargetOf(const CallerInfo& caller, std::string code)
{
    JobTarget t;
    t.mode = caller.mode;
    t.port = static_cast<short>(caller.portIndex);
    t.code = std::move(code);
    t.word1 = static_cast<short>(caller.word1);
    t.word2 = static_cast<short>(caller.word2);
    t.word3 = static_cast<short>(caller.word3);
    return t;
}

namespace {

// BoardDownloadUSB_Interface leaves the no-window flag as the host set it.
constexpr WrapperRule kBoardUsbRule{WrapperRule::NoWindows::Keep, true, true, false};
// The script family: the no-window flag cleared; in host mode the result cell, without closing
// the window after a failure; otherwise the error window names the script.
constexpr WrapperRule kScriptRule{WrapperRule::NoWindows::Clear, true, false, false};
// The test family's USB function: as the upgrade family, the no-window flag left as it is.
constexpr WrapperRule kTestUsbRule{WrapperRule::NoWindows::Keep, true, true, false};
// The data backup functions: silent, any non-zero flow result is success.
constexpr WrapperRule kDataBackupRule{WrapperRule::NoWindows::Set, false, false, true};

UpgradeArgs ImageArgs(const JobTarget& target, const ImageJobOptions& o)
{
    UpgradeArgs a;
    a.caller = CallerOf(target);
    a.code = target.code;
    a.imagePath = o.image;
    a.scriptPath = o.script;
    a.prlPath = o.prl;
    a.prlSlot = o.prlSlot;
    a.backupFolder = o.backupFolder;
    a.flag = o.flag;
    a.eriPath = o.eri;
    return a;
}

ScriptJob ScriptArgs(const JobTarget& target, const ScriptJobOptions& o)
{
    ScriptJob job;
    job.caller = CallerOf(target);
    job.code = target.code;
    job.script = o.script;
    job.prl = o.prl;
    job.prlSlot = o.prlSlot;
    job.eri = o.eri;
    return job;
}

InputContext Inputs(Context& c) { return InputContext{c.env, c.shared, c.scriptProcess}; }

// A job refused before it began names its port in the error window and the error login file as
// the job itself would have.
std::optional<JobOutcome> OnPort(Context& c, const CallerInfo& caller, std::optional<JobOutcome> refused)
{
    if (refused)
        c.link.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                             caller.word3);
    return refused;
}

ImageInputs ImageFiles(const ImageJobOptions& o)
{
    ImageInputs files;
    files.image = o.image;
    files.script = o.script;
    files.prl = o.prl;
    files.eri = o.eri;
    files.backupFolder = o.backupFolder;
    return files;
}

} // namespace

namespace job {

JobOutcome Upgrade(Context& ctx, const JobTarget& target, const ImageJobOptions& options)
{
    const UpgradeArgs args = ImageArgs(target, options);
    return RunJob(ctx, kUpgradeRule, [&](Context& c) {
        if (auto refused = OnPort(c, args.caller,
                                  CheckImageJobInputs(Inputs(c), ImageJob::Upgrade, args.caller, ImageFiles(options))))
            return *refused;
        return c.upgrade.Upgrade(args);
    });
}

JobOutcome BoardDownload(Context& ctx, const WrapperRule& rule, const JobTarget& target,
                         const ImageJobOptions& options)
{
    const UpgradeArgs args = ImageArgs(target, options);
    return RunJob(ctx, rule, [&](Context& c) {
        if (auto refused = OnPort(c, args.caller,
                                  CheckImageJobInputs(Inputs(c), ImageJob::Board, args.caller, ImageFiles(options))))
            return *refused;
        return c.upgrade.BoardDownload(args);
    });
}

JobOutcome BoardDownload(Context& ctx, const JobTarget& target, const ImageJobOptions& options)
{
    return BoardDownload(ctx, kBoardUsbRule, target, options);
}

JobOutcome BinDownload(Context& ctx, const JobTarget& target, const ImageJobOptions& options)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kUpgradeRule, [&](Context& c) {
        if (auto refused = OnPort(c, caller,
                                  CheckImageJobInputs(Inputs(c), ImageJob::Bin, caller, ImageFiles(options))))
            return *refused;
        return c.bin.BinDownload(caller, target.code, options.image, options.flag);
    });
}

JobOutcome Emergency(Context& ctx, const JobTarget& target, const std::string& image, char flag)
{
    const CallerInfo caller = CallerOf(target);
    // A failed emergency download is reported as one: its number reaches the host's result cell
    // or the error window.
    return RunJob(ctx, kPlainResultRule, [&](Context& c) {
        ImageInputs files;
        files.image = image;
        if (auto refused = OnPort(c, caller, CheckImageJobInputs(Inputs(c), ImageJob::Emergency, caller, files)))
            return *refused;
        return c.emergency.Emergency(caller, image, flag);
    });
}

JobOutcome TestScript(Context& ctx, const WrapperRule& rule, const JobTarget& target, const ScriptJobOptions& options)
{
    const ScriptJob job = ScriptArgs(target, options);
    return RunJob(ctx, rule, [&](Context& c) {
        if (auto refused = OnPort(c, job.caller, CheckScriptJobInputs(Inputs(c), job)))
            return *refused;
        return c.scriptProcess.TestScriptDownload(job);
    });
}

JobOutcome Script(Context& ctx, const JobTarget& target, const ScriptJobOptions& options)
{
    switch (options.kind) {
    case ScriptJobKind::Test:
        return TestScript(ctx, kTestUsbRule, target, options);
    case ScriptJobKind::Silent: {
        const CallerInfo caller = CallerOf(target);
        return RunJob(ctx, kSilentRule, [&](Context& c) {
            if (auto refused = OnPort(c, caller, CheckSilentScriptInputs(Inputs(c), caller, options.script)))
                return *refused;
            return c.scriptProcess.SilentScriptDownload(caller, target.code, options.script);
        });
    }
    case ScriptJobKind::Full:
        break;
    }
    const ScriptJob job = ScriptArgs(target, options);
    return RunJob(ctx, kScriptRule, [&](Context& c) {
        if (auto refused = OnPort(c, job.caller, CheckScriptJobInputs(Inputs(c), job)))
            return *refused;
        return c.scriptProcess.ScriptDownload(job);
    });
}

JobOutcome Refurbish(Context& ctx, const JobTarget& target, const std::string& script, bool silent)
{
    const CallerInfo caller = CallerOf(target);
    // The windowed variant is not given the code: the handset's own code or the default unlocks it.
    const std::string code = silent ? target.code : std::string();
    return RunJob(ctx, silent ? kSilentRule : kPrlWriteRule,
                  [&](Context& c) {
                      if (auto refused = OnPort(c, caller, CheckRefurbishInputs(Inputs(c), caller, script)))
                          return *refused;
                      return c.refurbish.Refurbish(caller, code, script);
                  });
}

JobOutcome PrlRead(Context& ctx, const JobTarget& target, const std::string& pcFile, int nam)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kPlainResultRule, [&](Context& c) {
        if (auto refused = OnPort(c, caller, CheckPrlReadInputs(pcFile)))
            return *refused;
        return c.prl.PrlRead(caller, target.code, pcFile, nam);
    });
}

JobOutcome PrlWrite(Context& ctx, const JobTarget& target, const std::string& pcFile, int slot)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kPrlWriteRule, [&](Context& c) {
        if (auto refused = OnPort(c, caller, CheckPrlWriteInputs(Inputs(c), pcFile)))
            return *refused;
        return c.prl.PrlWrite(caller, target.code, pcFile, slot);
    });
}

JobOutcome EriRead(Context& ctx, const JobTarget& target, const std::string& pcFile)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kPlainResultRule, [&](Context& c) {
        if (auto refused = OnPort(c, caller, CheckEriReadInputs(pcFile)))
            return *refused;
        return c.eri.EriRead(caller, target.code, pcFile);
    });
}

JobOutcome EriWrite(Context& ctx, const JobTarget& target, const std::string& pcFile)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kPlainResultRule, [&](Context& c) {
        if (auto refused = OnPort(c, caller, CheckEriWriteInputs(pcFile)))
            return *refused;
        return c.eri.EriWrite(caller, target.code, pcFile);
    });
}

JobOutcome Provision(Context& ctx, const JobTarget& target, const std::string& folder)
{
    const CallerInfo caller = CallerOf(target);
    // Only the flow's 1 is success: its error numbers are never 0.
    return RunJob(ctx, kSilentRule, [&](Context& c) {
        JobOutcome outcome(c.efsDownload.WriteProvisionFolder(static_cast<std::uint16_t>(caller.mode),
                                                              caller.portIndex, caller.word1, caller.word2,
                                                              caller.word3, target.code, folder));
        for (const auto& f : c.efsDownload.m_SkippedFiles)
            outcome.skipped.push_back(f.path + " (" + CEfsDownload::SkipReason(f.result) + ")");
        return outcome;
    });
}

JobOutcome EfsCopy(Context& ctx, const JobTarget& target, const EfsCopyOptions& options)
{
    // The port index stands for the second caller word as well.
    JobTarget t = target;
    t.word2 = t.port;
    const CallerInfo caller = CallerOf(t);
    const bool read = options.direction == CopyDirection::FromHandset;
    if (options.categories)
        ctx.efsCopy.SetCategoryChoice(*options.categories);
    return RunJob(ctx, kPlainResultRule, [&](Context& c) {
        return read ? c.efsCopy.EfsRead(caller, options.folder) : c.efsCopy.EfsWrite(caller, options.folder);
    });
}

JobOutcome DataBackupRead(Context& ctx, const JobTarget& target, const std::string& folder)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kDataBackupRule, [&](Context& c) { return c.dataBackup.Read(caller, target.code, folder); });
}

JobOutcome DataBackupWrite(Context& ctx, const JobTarget& target, const std::string& folder)
{
    const CallerInfo caller = CallerOf(target);
    return RunJob(ctx, kDataBackupRule, [&](Context& c) { return c.dataBackup.Write(caller, target.code, folder); });
}

JobOutcome NvEdit(Context& ctx, const JobTarget& target)
{
    const CallerInfo caller = CallerOf(target);
    // The result is the editor's own (1 after Exit), so that an editor that could not read the
    // handset or was left otherwise never counts as a success.
    return RunJob(ctx, kPlainResultRule, [&](Context& c) { return c.nvEdit.Edit(caller, target.code); });
}

JobOutcome BackupFileWrite(Context& ctx, const JobTarget& target)
{
    const CallerInfo caller = CallerOf(target);
    JobOutcome outcome = RunJob(ctx, kPlainResultRule, [&](Context& c) {
        return c.nvBackup.RestoreBackupFileJob(caller.mode, target.code, caller.portIndex, caller.word1, caller.word2,
                                               caller.word3);
    });
    // A file of another handset: what was kept of the handset's own identity.
    for (auto& note : ctx.nvBackup.IdentityNotes())
        outcome.log.push_back(std::move(note));
    return outcome;
}

} // namespace job

} // namespace tn6200
