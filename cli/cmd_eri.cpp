// tn6200 eri read|write and tn6200 provision: the roaming indicator file and prepared file-system
// folders.
#include "cli/job_cli.h"
#include "cli/pc_path.h"

namespace tn6200::cli {

// Adds "eri" with its read and write subcommands. Each subcommand keeps its parsed options in a
// struct held by a shared_ptr that its callback captures by value, so the values CLI11 writes
// during parsing are still there when the callback runs after RegisterEri has returned.
void RegisterEri(CLI::App& app, CommandContext& ctx)
{
    auto* eri = app.add_subcommand("eri", "Read or write the handset's roaming indicator file (/eri/eri.bin).");
    // Exactly one of read or write must follow, so a bare "eri" or both together is a usage error.
    eri->require_subcommand(1, 1);

    struct ReadOpts {
        JobOptions job;
        std::string out;
    };
    auto r = std::make_shared<ReadOpts>();
    auto* read = eri->add_subcommand(
        "read", "Read the handset's ERI into a file (the handset is left offline in DM mode).\n"
                "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(read, r->job);
    // The value stored in r->out is the path after WorkingFolderPath() has transformed it, and
    // that same string goes to EriRead and into the "file" field.
    read->add_option("--out", r->out, "The file to write")->required()->transform(WorkingFolderPath());
    // ctx is captured by reference, so the CommandContext given to RegisterEri must outlive
    // parsing and the callback run.
    read->callback([r, &ctx] {
        JobRun run(ctx, r->job, "eri read");
        // When Start fails, the job is not run and Finish is not called.
        if (!run.Start())
            return;
        run.Finish(job::EriRead(run.Library(), run.Target(), r->out), {{"file", r->out}});
    });

    struct WriteOpts {
        JobOptions job;
        std::string file;
    };
    auto w = std::make_shared<WriteOpts>();
    auto* write = eri->add_subcommand(
        "write", "Write a file as the handset's ERI, then reset the handset.\n"
                 "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(write, w->job);
    write->add_option("FILE", w->file, "The ERI file, 1 to 65536 bytes")->required()->transform(WorkingFolderPath());
    write->callback([w, &ctx] {
        // Unlike read, which leaves the handset offline in DM mode, write passes JobEnd::Reset so
        // the job ends by resetting the handset.
        JobRun run(ctx, w->job, "eri write", JobEnd::Reset);
        if (!run.Start())
            return;
        // No extra fields are added; the outcome alone is reported.
        run.Finish(job::EriWrite(run.Library(), run.Target(), w->file));
    });
}

// Adds "provision". It runs a single job that writes DIR into the handset and ends with
// JobEnd::Reset, as write does.
void RegisterProvision(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        JobOptions job;
        std::string folder;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "provision", "Write a prepared folder into the handset's file system, reset the handset and connect "
                     "again (no windows). The files are taken from DIR/Efs_COM<n>, n the port's COM number "
                     "(COM1 for a device path unless --com says otherwise), one PC folder per handset folder. "
                     "A file the handset does not take, or a link or special file in the folder, fails the job "
                     "with 114028 (the rest is still written) and is listed under 'skipped'.\n"
                     "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(cmd, o->job);
    // The folder goes through WorkingFolderPath() before Provision sees it.
    cmd->add_option("--folder", o->folder, "The prepared folder DIR")->required()->transform(WorkingFolderPath());
    cmd->callback([o, &ctx] {
        JobRun run(ctx, o->job, "provision", JobEnd::Reset);
        if (!run.Start())
            return;
        const JobOutcome outcome = job::Provision(run.Library(), run.Target(), o->folder);
        // The files of the folder the handset did not take (or that were refused), when any.
        nlohmann::json extra = nlohmann::json::object();
        // "skipped" is added only when the job did not export 1 and some files were left out. A
        // run with result 114028 and two refused files gives {"skipped": [those two]}. A
        // successful run has no "skipped" key at all.
        if (outcome.exported != 1 && !outcome.skipped.empty())
            extra["skipped"] = outcome.skipped;
        // Finish always gets an object, so extra is empty rather than null when nothing was
        // skipped.
        run.Finish(outcome, extra);
    });
}

} // namespace tn6200::cli
