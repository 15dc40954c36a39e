// tn6200: the host command line of the TN6200 service library.
#include "build_version.h"
#include "cli/commands.h"
#include "cli/job_records.h"
#include "cli/help_groups.h"
#include "cli/output_paths.h"
#include "cli/pc_path.h"
#include "cli/usage_errors.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace tn6200::cli;
    CLI::App app{"tn6200 - service tool for the TN6200 CDMA handset.\n"
                 "Talks to a handset (or the virtual handset of 'tn6200 sim') over its serial "
                 "diagnostic port.\nPORT is COMn (mapped to a device under [Ports] in "
                 "$TN6200_HOME/tn6200.ini) or a device path such as /dev/ttyUSB0.",
                 "tn6200"};
    // --version prints the library's version, not a separate program version.
    app.set_version_flag("--version", std::string("tn6200 ") + TN6200_LIBRARY_VERSION);
    // Exactly one command must be named. fallthrough lets a command hand options it does not know
    // to the top level, so global options may also follow the command name.
    app.require_subcommand(1, 1);
    app.fallthrough();

    GlobalOptions global;
    app.add_option("--time-scale", global.timeScale,
                   "Multiply every wait and time-out by this factor (also TN6200_TIME_SCALE); "
                   "time-outs never fall below 200 ms")
        ->check(CLI::PositiveNumber);
    app.add_option("--operator", global.operatorMode,
                   "Who shows progress and answers questions: terminal (live progress on stderr, "
                   "plain lines when stderr is not a terminal), silent (nothing shown, questions "
                   "take the answer that changes nothing on the handset), records (one tab-separated "
                   "line on stderr per change of progress and per message, for a program that watches "
                   "the run; nothing is asked), or auto (default)")
        ->check(CLI::IsMember({"auto", "terminal", "silent", "records"}));
    app.add_flag("-q,--quiet", global.quiet, "Print only the outcome: no progress, no messages");
    app.add_flag("-v,--verbose", global.verbose, "Add the debug channel (the exchanges with the handset) on stderr");
    app.add_flag("--yes", global.yes,
                 "Answer the jobs' questions with the choice that lets the job go on (without it, and with nobody "
                 "at a terminal to ask, a question takes the answer that changes nothing; the outcome lists each "
                 "answer taken)");
    app.add_option("--backup-folder", global.backupFolder,
                   "Where the files written without being asked for go: the error login file of a failed job "
                   "and the automatic backups (default $TN6200_HOME/state when TN6200_HOME is set, else "
                   "$XDG_STATE_HOME/tn6200, i.e. ~/.local/state/tn6200)")
        ->type_name("DIR")
        ->transform(WorkingFolderPath());

    // Both the record options and the raw words are taken before parsing, so a record keeps the
    // words as typed, before WithPendingEsn rewrites them.
    AddRecordOptions(app);
    NoteCommandLine(argc, argv);

    // The commands get status by reference through ctx, and main returns whatever it holds once
    // parsing is over.
    int status = kExitOk;
    CommandContext ctx{global, status};
    RegisterSim(app, ctx);
    RegisterRaw(app, ctx);
    RegisterDemo(app, ctx);
    RegisterError(app, ctx);
    RegisterScript(app, ctx);
    RegisterPorts(app, ctx);
    RegisterDm(app, ctx);
    RegisterEfs(app, ctx);
    RegisterPrl(app, ctx);
    RegisterImage(app, ctx);
    RegisterEri(app, ctx);
    RegisterProvision(app, ctx);
    RegisterNv(app, ctx);
    RegisterDataBackup(app, ctx);
    RegisterRecovery(app, ctx);
    RegisterUpgrade(app, ctx);
    RegisterStation(app, ctx);
    RegisterDoctor(app, ctx);
    RegisterUdevRule(app, ctx);
    RegisterDocs(app, ctx);
    RegisterHistory(app, ctx);
    AddHandsetEffects(app);
    app.formatter(std::make_shared<GroupedHelp>());

    // {esn} in a path stands for the handset's ESN, known once the job has read it.
    const std::vector<std::string> words = WithPendingEsn(std::vector<std::string>(argv + 1, argv + argc));
    // This overload of parse consumes from the back of the vector, so the words go in reversed;
    // {"nv","--port","COM3"} is passed as {"COM3","--port","nv"}.
    std::vector<std::string> parsed(words.rbegin(), words.rend()); // the parser takes the words last first
    try {
        app.parse(parsed);
    } catch (const CLI::Success& e) {
        // CLI::Success is what --help and --version throw; app.exit prints their text and returns
        // its exit code.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The parse failed, so --json may never have been set; the raw words are scanned so a
        // usage error still comes out as JSON when --json appears anywhere.
        bool json = false;
        for (const auto& w : words)
            json = json || w == "--json";
        return ReportUsageError(FindUsageError(app, words, e.what()), json);
    }
    return status;
}
