// tn6200 upgrade | bin-download | board-download: a firmware image into the handset through the
// library's image jobs, as a registered host. Besides the result and the step log they
// say where the NV items read before the flash were saved, and which copies a failed job left
// on the PC.
#include "cli/job_cli.h"

#include <iostream>

namespace tn6200::cli {

namespace {

// What the job left on the PC and the version tag it read, for the output.
void FinishImageJob(JobRun& run, const JobOutcome& outcome)
{
    const std::string nvBackup = outcome.Made(file_role::kNvBackup);
    nlohmann::json extra = nlohmann::json::object();
    extra["nv_backup"] = nvBackup.empty() ? nlohmann::json() : nlohmann::json(nvBackup);
    const auto keptPrl = outcome.AllKept(file_role::kKeptPrl);
    if (!keptPrl.empty())
        extra["kept_prl"] = keptPrl;
    const std::string keptTree = outcome.Kept(file_role::kKeptEfsTree);
    if (!keptTree.empty())
        extra["kept_efs_tree"] = keptTree;
    if (outcome.exported == 1 && !outcome.version.empty())
        extra["version"] = outcome.version;
    run.Finish(outcome, extra);
}

struct ImageOpts {
    JobOptions job;
    std::string image;
    std::string script;
    std::string prl;
    int slot = 0;
    std::string eri;
    std::string backupFolder;
    ImageJobOptions Job() const
    {
        ImageJobOptions o;
        o.image = image;
        o.script = script;
        o.prl = prl;
        o.prlSlot = slot;
        o.backupFolder = backupFolder;
        o.eri = eri;
        return o;
    }
};

void AddImageOptions(CLI::App* cmd, ImageOpts& o, bool withFiles)
{
    AddJobOptions(cmd, o.job);
    cmd->add_option("IMAGE", o.image, "The firmware image (its file name begins with TN62)")->required();
    if (!withFiles)
        return;
    cmd->add_option("--script", o.script, "An NV script to run after the NV items are back");
    AddPlaceholderKeysOption(cmd, o.job);
    cmd->add_option("--prl", o.prl, "A PRL file to write in place of the handset's own");
    cmd->add_option("--slot", o.slot, "The PRL's NAM: 0 NAM 1, 1 NAM 2, 2 or -1 both")->check(CLI::IsMember({0, 1, 2, -1}));
    cmd->add_option("--eri", o.eri, "An ERI file to write as /eri/eri.bin");
    cmd->add_option("--backup-folder", o.backupFolder,
                    "Where the NV backup file (and in the full upgrade the file tree and PRLs) are kept while "
                    "the handset is flashed (default: the library's folder)");
}

} // namespace

void RegisterUpgrade(CLI::App& app, CommandContext& ctx)
{
    auto u = std::make_shared<ImageOpts>();
    auto* up = app.add_subcommand(
        "upgrade", "Flash a firmware image and give the handset back its NV items, files and PRLs.\n"
                   "--mode 0 or 1: the stepped upgrade (NV items only, NOR or NAND image, step log); other modes: "
                   "the full upgrade (NOR images). The NV items are saved in a backup file before the flash.\n"
                   "Prints 'result: R' and 'nv_backup: FILE' (with --json: the step log, nv_backup, kept_prl, "
                   "kept_efs_tree).");
    AddImageOptions(up, *u, true);
    up->callback([u, &ctx] {
        JobRun run(ctx, u->job, "upgrade", JobEnd::Reset);
        if (!run.Start())
            return;
        FinishImageJob(run, job::Upgrade(run.Library(), run.Target(), u->Job()));
    });

    auto b = std::make_shared<ImageOpts>();
    auto* bin = app.add_subcommand(
        "bin-download", "Flash a firmware image (NOR or NAND) with the NV items read, saved to a backup file and "
                        "written back; then reset.\nPrints 'result: R' and 'nv_backup: FILE'.");
    AddImageOptions(bin, *b, false);
    bin->callback([b, &ctx] {
        JobRun run(ctx, b->job, "bin-download", JobEnd::Reset);
        if (!run.Start())
            return;
        ImageJobOptions image;
        image.image = b->image;
        FinishImageJob(run, job::BinDownload(run.Library(), run.Target(), image));
    });

    auto d = std::make_shared<ImageOpts>();
    auto* board = app.add_subcommand(
        "board-download", "Prepare a bare board: flash the image with the NV items kept (saved to a backup file), "
                          "then the PRL, and for NOR images the ERI, the test tone and the Brew content; then the "
                          "script. No reset at the end.\nPrints 'result: R' and 'nv_backup: FILE'.");
    AddImageOptions(board, *d, true);
    board->callback([d, &ctx] {
        JobRun run(ctx, d->job, "board-download");
        if (!run.Start())
            return;
        FinishImageJob(run, job::BoardDownload(run.Library(), run.Target(), d->Job()));
    });
}

} // namespace tn6200::cli
