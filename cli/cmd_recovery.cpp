// tn6200 refurbish and tn6200 emergency: the recovery jobs.
#include "cli/job_cli.h"
#include "cli/pc_path.h"

namespace tn6200::cli {

void RegisterRecovery(CLI::App& app, CommandContext& ctx)
{
    struct RefurbishOpts {
        JobOptions job;
        std::string script;
        bool silent = false;
    };
    // As with the other commands, the options sit in a shared_ptr owned by the callback, so they
    // outlive the registration function.
    auto r = std::make_shared<RefurbishOpts>();
    auto* refurbish = app.add_subcommand(
        "refurbish",
        "Return a used handset to a clean state without changing its firmware: read its factory and RF "
        "calibration items and its keys (security code, A-key and shared secrets of NAM 1 and 2), save them in "
        "a full NV backup file (COM<n>_refurbish_MMDDhhmmss.bak in the state folder, see --backup-folder; "
        "'tn6200 nv restore' takes it), erase the handset's data area (user files, settings), write "
        "them back, then with --script write the 'brew_script' folder beside the script and run the script. "
        "The file stays on the PC whatever happens.\n"
        "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr) and 'backup: FILE'.");
    AddJobOptions(refurbish, r->job);
    // The placeholder-keys option is registered on the same JobOptions that JobRun receives.
    AddPlaceholderKeysOption(refurbish, r->job);
    refurbish->add_option("--script", r->script, "An NV script to run after the write-back")
        ->transform(WorkingFolderPath());
    refurbish->add_flag("--silent", r->silent,
                        "Run the silent variant (no windows; --spc is handed to it, the other variant unlocks "
                        "with the handset's own code or the default)");
    refurbish->callback([r, &ctx] {
        // Refurbish ends with JobEnd::Reset. Emergency below passes no end argument.
        JobRun run(ctx, r->job, "refurbish", JobEnd::Reset);
        if (!run.Start())
            return;
        const JobOutcome outcome = job::Refurbish(run.Library(), run.Target(), r->script, r->silent);
        // "backup" is always present. It is the file the job recorded in the kRefurbishBackup
        // role, as returned by outcome.Made.
        nlohmann::json extra{{"backup", outcome.Made(file_role::kRefurbishBackup)}};
        // A "message" is added only when the job did not end with exported == 1 and the outcome
        // carries a reason.
        if (outcome.exported != 1 && !outcome.reason.empty())
            extra["message"] = outcome.reason;
        // Finish gets the outcome together with the extra fields, so the backup path is reported
        // even when the job failed.
        run.Finish(outcome, extra);
    });

    struct EmergencyOpts {
        JobOptions job;
        std::string image;
    };
    auto e = std::make_shared<EmergencyOpts>();
    auto* emergency = app.add_subcommand(
        "emergency", "Write a firmware image into a handset that no longer starts and waits in its flash-download "
                     "mode (no DM-mode entry: the port is opened at 115200 bit/s). An image of 32 MiB or more is "
                     "written as NAND, a smaller one as NOR.\n"
                     "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(emergency, e->job);
    // The image is a required positional argument, and its path goes through WorkingFolderPath
    // before it is stored.
    emergency->add_option("IMAGE", e->image, "The firmware image")->required()->transform(WorkingFolderPath());
    emergency->callback([e, &ctx] {
        JobRun run(ctx, e->job, "emergency");
        if (!run.Start())
            return;
        // The image path is echoed back as the "image" field.
        run.Finish(job::Emergency(run.Library(), run.Target(), e->image), {{"image", e->image}});
    });
}

} // namespace tn6200::cli
