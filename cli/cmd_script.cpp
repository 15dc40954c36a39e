// tn6200 script check: parse an NV script without a handset and list the lines that would fail.
// tn6200 script run: the carrier's script download on a handset, through the exported functions.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/job_cli.h"
#include "cli/pc_path.h"
#include "jobs/job_inputs.h"
#include "cli/outcome.h"
#include "nv/script_parser.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "ui/common_process.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

namespace {

// Carriage returns and line feeds become spaces, so each issue stays on its one "file:line:" line.
// For example, "bad\r\nvalue" becomes "bad  value".
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// The return value is the exit status: kExitUsage when the file cannot be used, kExitOk when no
// line fails, kExitFailed otherwise. The parser runs on its own environment, with a virtual clock,
// a silent operator and progress turned off, so no handset or real waiting is involved.
int CheckScript(const std::string& file, bool json)
{
    platform::VirtualClock clock;
    platform::SilentOperator op;
    platform::Environment env;
    env.clock = &clock;
    env.op = &op;
    SharedState shared;
    shared.noProgress = true;
    CCommonProcess progress(env, shared);
    CScriptParser parser(env, shared, progress);
    parser.SetCallerMode(2);
    // A FIFO or a device given for the script would hold the read for ever.
    const std::string problem = inputs::FileProblem("script", file, kMaxScriptFileBytes, true);
    // A non-empty problem text stops the check before LoadScript. JSON output gets result 0 with
    // that text, and stderr gets the same text.
    if (!problem.empty()) {
        if (json)
            PrintJson({{"result", 0}, {"reason", problem}});
        std::cerr << "tn6200 script check: " << problem << "\n";
        return kExitUsage;
    }
    // Any LoadScript result other than 1 counts as an unreadable file. It gives the usage status,
    // which is the exit status 2 that the help promises.
    if (parser.LoadScript(file) != 1) {
        if (json)
            PrintJson({{"result", 0}, {"reason", "cannot read " + file}});
        std::cerr << "tn6200 script check: cannot read " << file << "\n";
        return kExitUsage;
    }
    const auto issues = parser.Check();
    // Only issues marked `fails` are counted. The other issues print as notes and do not change
    // the result. With three issues of which one fails, `failing` is 1, the exit status is
    // kExitFailed and the summary says "1 line fails".
    std::size_t failing = 0;
    for (const auto& i : issues)
        failing += i.fails ? 1 : 0;

    if (json) {
        auto list = nlohmann::json::array();
        for (const auto& i : issues)
            list.push_back({{"line", i.line}, {"text", i.text}, {"reason", i.reason}, {"fails", i.fails}});
        // "result" is 1 only when no line fails, and "reason" is then the empty string.
        PrintJson({{"result", failing == 0 ? 1 : 0},
                   {"file", file},
                   {"lines", parser.Lines().size()},
                   {"failing", failing},
                   {"issues", list},
                   {"reason", failing == 0 ? "" : std::to_string(failing) + " lines of the script fail"}});
    } else {
        for (const auto& i : issues) {
            std::cout << file << ":" << i.line << ": " << (i.fails ? "fails: " : "note: ") << OneLine(i.reason) << "\n";
            if (!i.text.empty())
                std::cout << "    " << i.text << "\n";
        }
        // The summary counts every parsed line, not only the lines that have issues.
        std::cout << parser.Lines().size() << " lines, " << failing << (failing == 1 ? " line fails" : " lines fail")
                  << "\n";
    }
    return failing == 0 ? kExitOk : kExitFailed;
}

} // namespace

void RegisterScript(CLI::App& app, CommandContext& ctx)
{
    auto* script = app.add_subcommand("script", "NV scripts.");
    // Exactly one of `check` or `run` must follow `script`.
    script->require_subcommand(1, 1);

    struct Opts {
        std::string file;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* check = script->add_subcommand(
        "check", "Parse an NV script without a handset and list, by line number, every line that would fail "
                 "and why (unknown item, wrong value count, item without value layout, wrong command arity, "
                 "missing EFS source file).\nExit status 0 when no line fails, 1 when one does, 2 when the "
                 "file cannot be read.");
    // Unlike the other paths in this file, FILE is used as given, with no WorkingFolderPath
    // transform.
    check->add_option("FILE", o->file, "The script file")->required();
    check->add_flag("--json", o->json, "Print JSON");
    check->callback([o, &ctx] { ctx.status = CheckScript(o->file, o->json); });

    struct RunOpts {
        JobOptions job;
        std::string file;
        std::string prl;
        int slot = 0;
        std::string eri;
        bool test = false;
        bool silent = false;
        bool calibration = false;
    };
    auto r = std::make_shared<RunOpts>();
    auto* run = script->add_subcommand(
        "run",
        "Prepare a handset for a carrier with the carrier's package: DM mode and the service code; with --mode 0 or "
        "1 the user's data is ERASED (messages, calendar, alarms, downloaded pictures, sounds, music and their "
        "catalogues, and the phone book; with settings flag A set the phone book stays and the call history is "
        "cleared but for the lifetime call timers); then the PRL and ERI when given, "
        "the Brew content from the 'brew_script' folder beside SCRIPT (written only when the handset's "
        "/brew/version.txt differs or the handset is below its levels; the handset's Brew folder is replaced), the "
        "Brew key files, the NV script, and a reset.\n"
        "--test: the shortened job (no calibration check, no erase). --silent: only DM mode, the key files and "
        "the script (no Brew content, no reset).\n"
        "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr) and a log line for "
        "each step and for why it stopped ('log' in --json).");
    AddJobOptions(run, r->job);
    AddPlaceholderKeysOption(run, r->job);
    run->add_option("SCRIPT", r->file, "The NV script of the carrier package")
        ->required()
        ->transform(WorkingFolderPath());
    // The pointer to --prl is kept so that --slot can require it below.
    auto* prl = run->add_option("--prl", r->prl, "A PRL file to write")->transform(WorkingFolderPath());
    run->add_option("--slot", r->slot, "PRL slot: 0 NAM 1, 1 NAM 2, 2 or -1 both")
        ->check(CLI::IsMember({0, 1, 2, -1}))
        ->needs(prl);
    run->add_option("--eri", r->eri, "An ERI file to write as /eri/eri.bin")->transform(WorkingFolderPath());
    auto* test = run->add_flag("--test", r->test, "Run the test job");
    // --silent and --test cannot be combined, and --calibration-check below cannot be combined
    // with --silent.
    auto* silent = run->add_flag("--silent", r->silent, "Run the silent job")->excludes(test);
    run->add_flag("--calibration-check", r->calibration,
                  "Check that the handset holds RF calibration data first (asks whether to go on when it does not; "
                  "--mode 0 and 1 stop)")
        ->excludes(silent);
    run->callback([r, &ctx] {
        // Only the silent job uses JobEnd::Leave. The test and full jobs end with a reset.
        JobRun scriptRun(ctx, r->job, "script run", r->silent ? JobEnd::Leave : JobEnd::Reset);
        // The host word is set before Start: 1 with --calibration-check, otherwise 0.
        scriptRun.hostWords.scriptValue = r->calibration ? 1 : 0;
        if (!scriptRun.Start())
            return;
        ScriptJobOptions options;
        // Silent is checked first, then test, otherwise the job is full. The excludes rules make
        // silent and test impossible together.
        options.kind = r->silent ? ScriptJobKind::Silent : (r->test ? ScriptJobKind::Test : ScriptJobKind::Full);
        options.script = r->file;
        // In a silent job the PRL, slot and ERI stay at their defaults even when given, so the
        // silent job never receives them.
        if (!r->silent) {
            options.prl = r->prl;
            options.prlSlot = r->slot;
            options.eri = r->eri;
        }
        const JobOutcome outcome = job::Script(scriptRun.Library(), scriptRun.Target(), options);
        // The job's step log is passed on as the "log" field next to the script path.
        scriptRun.Finish(outcome, {{"script", r->file}, {"log", outcome.log}});
    });
}

} // namespace tn6200::cli
