// tn6200 refurbish and tn6200 emergency: the recovery jobs, through the library's exported
// functions.
#include "api/context.h"
#include "cli/job_cli.h"
#include "tn6200/tn6200.h"

namespace tn6200::cli {

void RegisterRecovery(CLI::App& app, CommandContext& ctx)
{
    struct RefurbishOpts {
        JobOptions job;
        std::string script;
        bool silent = false;
    };
    auto r = std::make_shared<RefurbishOpts>();
    auto* refurbish = app.add_subcommand(
        "refurbish",
        "Return a used handset to a clean state without changing its firmware: read its factory and RF "
        "calibration items and its keys (security code, A-key and shared secrets of NAM 1 and 2), save them in "
        "a full NV backup file (COM<n>_refurbish_MMDDhhmmss.bak beside the library, or in the configuration "
        "folder; 'tn6200 nv restore' takes it), erase the handset's data area (user files, settings), write "
        "them back, then with --script write the 'brew_script' folder beside the script and run the script. "
        "The file stays on the PC whatever happens.\n"
        "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr) and 'backup: FILE'.");
    AddJobOptions(refurbish, r->job);
    refurbish->add_option("--script", r->script, "An NV script to run after the write-back");
    refurbish->add_flag("--silent", r->silent,
                        "Run the silent variant (no windows; --spc is handed to it, the other variant unlocks "
                        "with the handset's own code or the default)");
    refurbish->callback([r, &ctx] {
        JobRun run(ctx, r->job, "refurbish", JobEnd::Reset);
        if (!run.Start())
            return;
        const short port = static_cast<short>(run.PortIndex());
        const int ret = r->silent
                            ? RefurbishUSB_UPST_Interface(run.Mode(), run.Spc(), r->script.c_str(), port, 0, 0, -1)
                            : RefurbishUSB_Interface(run.Mode(), "", r->script.c_str(), port, 0, 0, -1);
        const CRefurbish& job = LibraryContext().refurbish;
        nlohmann::json extra{{"backup", job.m_strBackupPath}};
        if (ret != 1 && !job.m_strMessage.empty())
            extra["message"] = job.m_strMessage;
        if (ret != 1)
            run.SetFailureReason(job.m_strMessage);
        run.Finish(ret, extra);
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
    emergency->add_option("IMAGE", e->image, "The firmware image")->required();
    emergency->callback([e, &ctx] {
        JobRun run(ctx, e->job, "emergency");
        if (!run.Start())
            return;
        const int ret = EmergencyUSB_Interface(run.Mode(), 0, "", e->image.c_str(), 0,
                                               static_cast<short>(run.PortIndex()), 0, 0, -1);
        run.Finish(ret, {{"image", e->image}});
    });
}

} // namespace tn6200::cli
