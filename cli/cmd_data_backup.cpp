// tn6200 data-backup read|write: the handset's NV items and file system into a PC folder, and
// back, through the library's data backup jobs. The NV items a read takes stay in
// the library's memory; the command keeps them in the folder as a full NV backup file, so that a
// later run (another process) can write them back.
#include "api/context.h"
#include "cli/job_cli.h"
#include "cli/other_handset.h"
#include "cli/outcome.h"
#include "platform/paths.h"

#include <filesystem>
#include <iostream>

namespace tn6200::cli {

namespace {

constexpr const char* kNvFile = "nv_backup.bak";

// A job that went through, failed by a step of the command's own after it.
void FailAfterJob(JobRun& run, JobOutcome& outcome, std::string reason)
{
    outcome.result = 0;
    outcome.exported = 0;
    outcome.reason = std::move(reason);
    const ErrorTexts texts = DescribeErrorNumber(run.Library(), 0);
    outcome.location = texts.location;
    outcome.contents = texts.contents;
    outcome.message = texts.message;
    outcome.report = texts.report;
}

// The data backup functions only open the port: bring the handset into DM mode first, as the
// other job commands do.
bool EnterDm(JobRun& run)
{
    Context& lib = run.Library();
    lib.link.SetCallerInfo(static_cast<std::uint16_t>(run.Target().mode), run.PortIndex(), 0, 0, 0xFFFF);
    lib.progress.OpenProgress();
    const int dm = lib.link.EnterDmMode(run.PortIndex());
    lib.progress.CloseProgress();
    if (dm != 1)
        run.Fail("the handset on COM" + std::to_string(run.PortIndex() + 1) + " did not enter DM mode");
    return dm == 1;
}

void DataRead(CommandContext& ctx, const JobOptions& o, const std::string& folderArg)
{
    JobRun run(ctx, o, "data-backup read");
    if (!run.Start())
        return;
    const std::string& folder = folderArg;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!EnterDm(run))
        return;
    JobOutcome outcome = job::DataBackupRead(run.Library(), run.Target(), folder);
    // The NV items the read took stay in the library's memory: keep them in the folder.
    CNVBackup& nv = run.Library().nvBackup;
    const std::string nvFile = platform::JoinPath(folder, kNvFile);
    int saved = 0;
    if (outcome.exported == 1) {
        nv.SetFileChoice(nvFile);
        saved = nv.SaveFullBackup();
        if (!saved)
            FailAfterJob(run, outcome, "cannot write " + nvFile);
    }
    nlohmann::json extra{{"nv", saved ? nvFile : ""},
                         {"items", nv.Record().SlotCount()},
                         {"efs", platform::JoinPath(folder, "Efs_COM" + std::to_string(run.PortIndex() + 1))}};
    if (outcome.exported != 1)
        extra["message"] = outcome.reason;
    run.Finish(outcome, extra);
}

void DataWrite(CommandContext& ctx, const JobOptions& o, const std::string& folderArg, bool otherHandset)
{
    JobRun run(ctx, o, "data-backup write");
    if (!run.Start())
        return;
    const std::string& folder = folderArg;
    CNVBackup& nv = run.Library().nvBackup;
    const std::string nvFile = platform::JoinPath(folder, kNvFile);
    const BackupFileCheck check = nv.LoadBackupFile(nvFile);
    if (check != BackupFileCheck::Ok) {
        ctx.status = FinishCommand("data-backup write",
                                   {0, nvFile + ": " + CNVBackup::RefusalMessage(check) +
                                           " (make the folder with 'tn6200 data-backup read')", ""},
                                   o.json);
        return;
    }
    if (!EnterDm(run))
        return;
    nv.m_bRefuseOtherHandset = !otherHandset;
    JobOutcome outcome = job::DataBackupWrite(run.Library(), run.Target(), folder);
    nv.m_bRefuseOtherHandset = false;
    nlohmann::json extra = nlohmann::json::object();
    AddIdentityFields(nv, outcome, extra);
    if (outcome.exported != 1)
        extra["message"] = outcome.reason;
    run.Finish(outcome, extra);
}

} // namespace

void RegisterDataBackup(CLI::App& app, CommandContext& ctx)
{
    auto* cmd = app.add_subcommand("data-backup", "The handset's NV items and file system, into a PC folder and back.");
    cmd->require_subcommand(1, 1);
    struct Opts {
        JobOptions job;
        std::string folder;
        bool otherHandset = false;
    };
    auto r = std::make_shared<Opts>();
    auto* read = cmd->add_subcommand(
        "read", "Read every NV item of the backup lists (kept in FOLDER/nv_backup.bak) and the whole file "
                "system (into FOLDER/Efs_COMn).\nPrints 'result: R' (1 on success, else 0 with the step's message; an "
                "earlier copy in FOLDER stays as it was).");
    AddJobOptions(read, r->job);
    read->add_option("--folder", r->folder, "The PC folder")->required();
    read->callback([r, &ctx] { DataRead(ctx, r->job, r->folder); });

    auto w = std::make_shared<Opts>();
    auto* write = cmd->add_subcommand(
        "write", "Write the NV items of FOLDER/nv_backup.bak and the file system of FOLDER/Efs_COMn back into "
                 "the handset.\nPrints 'result: R' (1 on success, else 0 with the step's message).");
    AddJobOptions(write, w->job);
    write->add_option("--folder", w->folder, "The PC folder a read made")->required();
    AddOtherHandsetOption(write, w->otherHandset);
    write->callback([w, &ctx] { DataWrite(ctx, w->job, w->folder, w->otherHandset); });
}

} // namespace tn6200::cli
