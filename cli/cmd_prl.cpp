// tn6200 prl read|write: the preferred roaming list of a NAM into a file, or a file into the
// handset's NAMs.
#include "cli/job_cli.h"
#include "cli/pc_path.h"

namespace tn6200::cli {

void RegisterPrl(CLI::App& app, CommandContext& ctx)
{
    auto* prl = app.add_subcommand("prl", "Read or write the handset's preferred roaming list (PRL).");
    // Exactly one of `read` or `write` must follow `prl`: a bare `prl`, or both subcommands
    // together, is refused at parse time.
    prl->require_subcommand(1, 1);

    struct ReadOpts {
        JobOptions job;
        int nam = 0;
        std::string out;
    };
    // The options live in a shared_ptr held by the callback, so CLI11 can fill them during parsing
    // and the callback can still read them after RegisterPrl has returned.
    auto r = std::make_shared<ReadOpts>();
    auto* read = prl->add_subcommand(
        "read", "Read the PRL of one NAM into a file, replaced only once the read is whole (the handset is "
                "left offline in DM mode).\n"
                "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(read, r->job);
    // The slot is zero-based: `--nam 0` reads NAM 1. Range(0, 3) refuses 4 and any negative value.
    read->add_option("--nam", r->nam, "NAM slot: 0 is NAM 1 ... 3 is NAM 4")->check(CLI::Range(0, 3));
    read->add_option("--out", r->out, "The PRL file to write")->required()->transform(WorkingFolderPath());
    read->callback([r, &ctx] {
        JobRun run(ctx, r->job, "prl read");
        // When Start fails, the callback ends here: the job is not run and Finish is not called.
        if (!run.Start())
            return;
        // Finish gets the job's outcome and one extra field, "file", that names the output path.
        run.Finish(job::PrlRead(run.Library(), run.Target(), r->out, r->nam), {{"file", r->out}});
    });

    struct WriteOpts {
        JobOptions job;
        int slot = 0;
        std::string file;
    };
    auto w = std::make_shared<WriteOpts>();
    auto* write = prl->add_subcommand(
        "write", "Write a PRL file into the handset, then reset it.\n"
                 "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(write, w->job);
    // Both 2 and -1 mean both NAMs. Any other value is refused before the callback runs.
    write->add_option("--slot", w->slot, "0: NAM 1, 1: NAM 2, 2 or -1: both")->check(CLI::IsMember({0, 1, 2, -1}));
    write->add_option("FILE", w->file, "The PRL file, 1 to 30720 bytes (an empty text writes nothing and only resets)")
        ->required()
        ->transform(WorkingFolderPath());
    write->callback([w, &ctx] {
        // The write ends with JobEnd::Reset, so the handset is reset after the write. The read
        // gives no end argument.
        JobRun run(ctx, w->job, "prl write", JobEnd::Reset);
        if (!run.Start())
            return;
        run.Finish(job::PrlWrite(run.Library(), run.Target(), w->file, w->slot));
    });
}

} // namespace tn6200::cli
