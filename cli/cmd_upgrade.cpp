// tn6200 upgrade | bin-download | board-download: a firmware image into the handset through the
// library's exported image jobs, as a registered host. Besides the result and the step log they
// say where the NV items read before the flash were saved, and which copies a failed job left
// on the PC.
#include "api/context.h"
#include "cli/job_cli.h"
#include "tn6200/tn6200.h"

#include <iostream>

namespace tn6200::cli {

namespace {

// What the job left on the PC, for the output.
nlohmann::json KeptOnPc()
{
    const auto& up = LibraryContext().upgrade;
    nlohmann::json j = nlohmann::json::object();
    j["nv_backup"] = up.m_strNvBackupFile.empty() ? nlohmann::json() : nlohmann::json(up.m_strNvBackupFile);
    if (!up.m_KeptPrlFiles.empty())
        j["kept_prl"] = up.m_KeptPrlFiles;
    if (!up.m_strKeptEfsTree.empty())
        j["kept_efs_tree"] = up.m_strKeptEfsTree;
    return j;
}

void FinishImageJob(JobRun& run, int ret, const char* version)
{
    nlohmann::json extra = KeptOnPc();
    if (ret == 1 && version[0] != '\0')
        extra["version"] = std::string(version);
    run.Finish(ret, extra);
}

struct ImageOpts {
    JobOptions job;
    std::string image;
    std::string script;
    std::string prl;
    int slot = 0;
    std::string eri;
    std::string backupFolder;
};

void AddImageOptions(CLI::App* cmd, ImageOpts& o, bool withFiles)
{
    AddJobOptions(cmd, o.job);
    cmd->add_option("IMAGE", o.image, "The firmware image (its file name begins with TN62)")->required();
    if (!withFiles)
        return;
    cmd->add_option("--script", o.script, "An NV script to run after the NV items are back");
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
        const auto& o = *u;
        const int ret = UpgradeUSB_Interface(run.Mode(), 0, run.Spc(), o.image.c_str(), o.script.c_str(),
                                             o.prl.c_str(), o.slot, o.backupFolder.c_str(), 0,
                                             static_cast<short>(run.PortIndex()), o.eri.c_str(), 0, 0, -1);
        FinishImageJob(run, ret, LibraryContext().shared.host.versionText);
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
        const int ret = BINDownloadUSB_Interface(run.Mode(), "", run.Spc(), b->image.c_str(), 0,
                                                 static_cast<short>(run.PortIndex()), 0, 0, -1);
        FinishImageJob(run, ret, LibraryContext().shared.host.versionText);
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
        const auto& o = *d;
        const int ret = BoardDownloadUSB_Interface(run.Mode(), 0, run.Spc(), o.image.c_str(), o.script.c_str(),
                                                   o.prl.c_str(), o.slot, o.backupFolder.c_str(), 0,
                                                   static_cast<short>(run.PortIndex()), o.eri.c_str(), 0, 0, -1);
        FinishImageJob(run, ret, LibraryContext().shared.host.versionText);
    });
}

} // namespace tn6200::cli
