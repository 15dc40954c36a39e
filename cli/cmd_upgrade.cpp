// tn6200 upgrade | bin-download | board-download: a firmware image into the handset through the
// library's image jobs, as a registered host. Besides the result and the step log they
// say where the NV items read before the flash were saved, and which copies a failed job left
// on the PC.
#include "cli/job_cli.h"
#include "cli/pc_path.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tn6200::cli {

namespace {

// Registers upgrade, bin-download and board-download, which share one option set and one flow:
// confirm any data-losing flash (AgreedToLose), start a JobRun, run the library's image job, and
// report through FinishImageJob. WhatItKeeps works out from the command and mode what the handset
// gets back and what it loses, and feeds both the prompt and the keeps/drops output. For a failed
// job, RestoreCommands turns the files the outcome kept on the PC into tn6200 command lines that
// put them back, with each argument shell-quoted by Quoted.
std::string Quoted(const std::string& text)
{
    if (!text.empty() && text.find_first_of(" \t'\"\\$`*?[]{}()<>|&;!#~") == std::string::npos)
        return text;
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The commands that put back what a failed job kept on the PC: the NV items, the file tree
// (restore takes the folder that holds Efs_COM<n>, with that n) and each PRL by its slot.
std::vector<std::string> RestoreCommands(const JobRun& run, const JobOutcome& outcome)
{
    std::vector<std::string> commands;
    // Quoted leaves a word bare only when it is non-empty and free of shell-special characters.
    // Otherwise it wraps the word in single quotes and writes each inner quote as '\''. For
    // example, a b becomes 'a b' and an empty word becomes ''.
    const std::string port = "--port " + Quoted(run.PortText());
    const std::string nvBackup = outcome.Made(file_role::kNvBackup);
    if (!nvBackup.empty())
        commands.push_back("tn6200 nv restore " + port + " " + Quoted(nvBackup));
    const std::string tree = outcome.Kept(file_role::kKeptEfsTree);
    if (!tree.empty()) {
        const std::filesystem::path p(tree);
        const std::string name = p.filename().string();
        std::string com;
        // The part after "Efs_COM" (7 characters) becomes --com. For example, a kept tree named
        // Efs_COM4 gives --com 4, with its parent folder as --folder. A folder named any other way
        // gets no --com.
        if (name.rfind("Efs_COM", 0) == 0 && name.size() > 7)
            com = " --com " + name.substr(7);
        commands.push_back("tn6200 efs restore " + port + com + " --folder " + Quoted(p.parent_path().string()));
    }
    for (const auto& prl : outcome.AllKept(file_role::kKeptPrl)) {
        const std::string name = std::filesystem::path(prl).filename().string();
        // A PRL whose file name contains prl1 goes back to slot 1, and every other PRL goes to
        // slot 0.
        const std::string slot = name.find("prl1") != std::string::npos ? "1" : "0";
        commands.push_back("tn6200 prl write " + port + " " + Quoted(prl) + " --slot " + slot);
    }
    return commands;
}

// What an image job gives the handset back of its own data, and what the flash takes for good.
struct Keeps {
    std::vector<std::string> keeps;
    std::vector<std::string> drops;
};

Keeps WhatItKeeps(const std::string& command, int mode)
{
    // bin-download and board-download are stepped in every mode, and upgrade only in modes 0 and
    // 1. The full upgrade, in any other mode, drops nothing.
    const bool stepped = command != "upgrade" || mode == 0 || mode == 1;
    if (!stepped)
        return {{"every NV item read (factory and RF calibration, settings, NAM items with the service code and "
                 "the A-keys, data-service profiles; also in the backup file)",
                 "the user's files (the file tree)", "the PRLs of NAM 1 and 2 (unless --prl gives one)"},
                {}};
    Keeps k;
    // The A-keys are listed as kept only for bin-download.
    k.keeps.push_back(command == "bin-download"
                          ? "the factory and RF calibration items, the data-service shared secrets and the A-keys "
                            "(also in the backup file)"
                          : "the factory and RF calibration items and the data-service shared secrets (also in the "
                            "backup file)");
    // bin-download takes no --prl, --eri or --script (AddImageOptions without files), so that line
    // is left out for it.
    if (command != "bin-download")
        k.keeps.push_back("what you give with --prl, --eri and --script");
    k.drops = {"the user's files", "the PRLs", "the settings and NAM items (phone number, ringers, messages "
                                               "settings and the like)",
               "the service code (the handset gets the factory code)"};
    return k;
}

// Joins the items as English prose, e.g. {a, b, c} gives "a, b and c". One item stands alone, and
// no items give "".
std::string Listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// A job that drops the handset's data goes on only with --yes, or when the user at the terminal
// says so; false (the exit status set, the handset untouched) otherwise.
bool AgreedToLose(CommandContext& ctx, const std::string& command, int mode, bool yes)
{
    const Keeps k = WhatItKeeps(command, mode);
    // A job that drops nothing, or a run with --yes, goes on without asking.
    if (k.drops.empty() || yes)
        return true;
    const std::string what = "tn6200 " + command + ": the flash takes " + Listed(k.drops) +
                             " from the handset for good (the backup file keeps only " + k.keeps.front() + ")";
    // Without a terminal on stdin there is no one to ask, so the job is refused with a usage
    // status.
    if (::isatty(0) != 1) {
        std::cerr << what << "; give --yes to go on\n";
        ctx.status = kExitUsage;
        return false;
    }
    std::cerr << what << ". Go on? [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only y, Y or yes agrees. Any other answer, including end of input, refuses.
    if (answer == "y" || answer == "Y" || answer == "yes")
        return true;
    std::cerr << "tn6200 " << command << ": nothing was done\n";
    ctx.status = kExitUsage;
    return false;
}

// What the job left on the PC and the version tag it read, for the output.
void FinishImageJob(JobRun& run, const JobOutcome& outcome, const std::string& command, int mode)
{
    const std::string nvBackup = outcome.Made(file_role::kNvBackup);
    nlohmann::json extra = nlohmann::json::object();
    // nv_backup is always present in the output, as null when no backup file was made.
    extra["nv_backup"] = nvBackup.empty() ? nlohmann::json() : nlohmann::json(nvBackup);
    const auto keptPrl = outcome.AllKept(file_role::kKeptPrl);
    if (!keptPrl.empty())
        extra["kept_prl"] = keptPrl;
    const std::string keptTree = outcome.Kept(file_role::kKeptEfsTree);
    if (!keptTree.empty())
        extra["kept_efs_tree"] = keptTree;
    // The version tag is reported only when exported is 1.
    if (outcome.exported == 1 && !outcome.version.empty())
        extra["version"] = outcome.version;
    // A failed job: the commands that put back what it kept, should the handset have lost it.
    if (outcome.ConfirmedResult() != 1) {
        const auto commands = RestoreCommands(run, outcome);
        if (!commands.empty())
            extra["restore"] = commands;
    }
    const Keeps k = WhatItKeeps(command, mode);
    extra["keeps"] = k.keeps;
    extra["drops"] = k.drops;
    // The reason is reported only when exported is not 1.
    if (outcome.exported != 1 && !outcome.reason.empty())
        extra["message"] = outcome.reason;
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
    // Copies only the file options. The JobOptions part goes to JobRun separately.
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
    // IMAGE is required by all three commands. Without files (bin-download), it is the only option
    // added beyond the job options.
    cmd->add_option("IMAGE", o.image, "The firmware image (its file name begins with TN62)")
        ->required()
        ->transform(WorkingFolderPath());
    if (!withFiles)
        return;
    cmd->add_option("--script", o.script, "An NV script to run after the NV items are back")
        ->transform(WorkingFolderPath());
    AddPlaceholderKeysOption(cmd, o.job);
    cmd->add_option("--prl", o.prl, "A PRL file to write in place of the handset's own")
        ->transform(WorkingFolderPath());
    cmd->add_option("--slot", o.slot, "The PRL's NAM: 0 NAM 1, 1 NAM 2, 2 or -1 both")->check(CLI::IsMember({0, 1, 2, -1}));
    cmd->add_option("--eri", o.eri, "An ERI file to write as /eri/eri.bin")->transform(WorkingFolderPath());
    // --backup-folder is the program's own option (where every file it writes unasked goes).
}

} // namespace

void RegisterUpgrade(CLI::App& app, CommandContext& ctx)
{
    auto u = std::make_shared<ImageOpts>();
    auto* up = app.add_subcommand(
        "upgrade", "Flash a firmware image and give the handset back what the mode keeps.\n"
                   "Any mode but 0 and 1 (default 2): the full upgrade (NOR images): every NV item, the file tree "
                   "and the PRLs of NAM 1 and 2 (unless --prl gives one) are copied to the PC and written back.\n"
                   "--mode 0 or 1: the stepped upgrade (NOR or NAND image, step log): only the factory and RF "
                   "calibration items and the data-service shared secrets come back; the user's files, the PRLs, "
                   "the settings and NAM items and the service code are lost (it asks first, or give --yes).\n"
                   "The NV items read are saved in a backup file before the flash.\n"
                   "Prints 'result: R', 'nv_backup: FILE' and what the job keeps and drops (with --json: the step "
                   "log, nv_backup, kept_prl, kept_efs_tree, keeps, drops).");
    AddImageOptions(up, *u, true);
    up->callback([u, &ctx] {
        if (!AgreedToLose(ctx, "upgrade", u->job.mode, ctx.global.yes))
            return;
        JobRun run(ctx, u->job, "upgrade", JobEnd::Reset);
        if (!run.Start())
            return;
        // upgrade ends with JobEnd::Reset, as bin-download does. board-download uses JobRun's
        // default end, which matches its help text saying there is no reset.
        FinishImageJob(run, job::Upgrade(run.Library(), run.Target(), u->Job()), "upgrade", u->job.mode);
    });

    auto b = std::make_shared<ImageOpts>();
    auto* bin = app.add_subcommand(
        "bin-download", "Flash a firmware image (NOR or NAND) with the factory and RF calibration items, the "
                        "data-service shared secrets and the A-keys read, saved to a backup file and written back; "
                        "then reset. The user's files, the PRLs, the settings and NAM items and the service code are "
                        "lost (it asks first, or give --yes).\n"
                        "Prints 'result: R', 'nv_backup: FILE' and what the job keeps and drops.");
    AddImageOptions(bin, *b, false);
    bin->callback([b, &ctx] {
        if (!AgreedToLose(ctx, "bin-download", b->job.mode, ctx.global.yes))
            return;
        JobRun run(ctx, b->job, "bin-download", JobEnd::Reset);
        if (!run.Start())
            return;
        // bin-download hands the library only the image path. Its other ImageOpts fields have no
        // options registered.
        ImageJobOptions image;
        image.image = b->image;
        FinishImageJob(run, job::BinDownload(run.Library(), run.Target(), image), "bin-download", b->job.mode);
    });

    auto d = std::make_shared<ImageOpts>();
    auto* board = app.add_subcommand(
        "board-download", "Prepare a bare board: flash the image with the factory and RF calibration items and the "
                          "data-service shared secrets kept (saved to a backup file), then the PRL, and for NOR "
                          "images the ERI, the test tone and the Brew content; then the script. No reset at the end. "
                          "Anything else the board held (files, PRLs, settings, the service code) is lost (it asks "
                          "first, or give --yes).\n"
                          "Prints 'result: R', 'nv_backup: FILE' and what the job keeps and drops.");
    AddImageOptions(board, *d, true);
    board->callback([d, &ctx] {
        if (!AgreedToLose(ctx, "board-download", d->job.mode, ctx.global.yes))
            return;
        JobRun run(ctx, d->job, "board-download");
        if (!run.Start())
            return;
        FinishImageJob(run, job::BoardDownload(run.Library(), run.Target(), d->Job()), "board-download", d->job.mode);
    });
}

} // namespace tn6200::cli
