/*
 * Carries a service job from the command line to the library and back. AddJobOptions fills a
 * JobOptions; JobRun::Start resolves the port, registers the library in host mode, installs the
 * interrupt handlers and records the start; the command runs its job on Library() with Target();
 * then Finish, given the job's outcome, or Fail, given a message, prints the result, records the
 * end and sets the exit status. When Start returns false it has already set the status through
 * FinishCommand.
 */
#include "cli/job_cli.h"

#include "api/context.h"
#include "api/host_registration.h"
#include "cli/job_output.h"
#include "cli/job_records.h"
#include "cli/outcome.h"
#include "cli/output_paths.h"
#include "cli/port_option.h"
#include "transport/error_login.h"
#include "ui/terminal_operator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tn6200::cli {

CliEnv& RunEnvironment(const GlobalOptions& global)
{
    // Built from the options of the first call only; later calls return that same environment
    // whatever options they pass.
    static CliEnv* env = new CliEnv(global);
    return *env;
}

void AddJobOptions(CLI::App* cmd, JobOptions& o, bool portRequired)
{
    AddPortOption(cmd, o.port, portRequired);
    AddComOption(cmd, o.com);
    cmd->add_option("--spc", o.spc, "Service programming code (default 482913 when the handset does not give its own)");
    cmd->add_option("--mode", o.mode, "Caller mode handed to the job (0 and 1: stepped jobs, long restart wait; "
                                      "2 and 3: no step log)")
        ->check(CLI::Range(-32768, 32767));
    cmd->add_flag("--json", o.json, "Print JSON: result, location and contents texts, step log");
}

void AddPlaceholderKeysOption(CLI::App* cmd, JobOptions& o)
{
    cmd->add_flag("--placeholder-keys", o.placeholderKeys,
                  "Write the library's built-in placeholder key files (brew/16452/lk/lc/devcerttemplate.dat and "
                  "priv.dat) when the profile names no real ones under [Resources] (keys 1186 and 1187); without "
                  "it such a job stops before the handset is touched. For virtual and test handsets: the "
                  "placeholders replace the handset's own keys");
}

JobRun::JobRun(CommandContext& ctx, const JobOptions& opts, std::string command, JobEnd end)
    : ctx_(ctx), opts_(opts), command_(std::move(command)), end_(end)
{
}

bool JobRun::Start()
{
    CliEnv& env = RunEnvironment(ctx_.global);
    UseLibraryEnvironment(env.Env());
    std::string error;
    // A port that does not resolve ends here, before the library is registered or the handlers
    // installed.
    if (!env.ResolvePort(opts_.port, opts_.com, index_, error)) {
        ctx_.status = FinishCommand(command_, {0, error, ""}, opts_.json);
        return false;
    }
    // Host mode: the jobs report to a host (no success windows; the step log is kept). The
    // result cell, version and step buffers are the library's own: the outcome carries them.
    HostRegistration host;
    host.hostMode = 1;
    host.scriptFileText = hostWords.scriptFileText;
    host.optionWord = hostWords.optionWord;
    host.scriptValue = hostWords.scriptValue;
    host.scriptPartMask = hostWords.scriptPartMask;
    RegisterHost(Library(), std::move(host));
    Library().shared.placeholderKeys = opts_.placeholderKeys;
    // Ctrl-C is taken over only from here, once the port is known.
    interrupts_.emplace();
    RecordJobStart(command_, env.PortLabel(index_));
    return true;
}

Context& JobRun::Library() { return LibraryContext(); }

JobTarget JobRun::Target() const
{
    JobTarget t;
    t.mode = static_cast<short>(opts_.mode);
    t.port = static_cast<short>(index_);
    t.code = opts_.spc;
    return t;
}

void JobRun::Finish(const JobOutcome& outcome, const nlohmann::json& given)
{
    // Paths named by the handset's ESN get it now that the job has read it.
    nlohmann::json extra = given;
    std::vector<std::string> renameProblems;
    // A rename that fails is printed but does not change the job's result or exit status.
    SettleEsnPaths(extra, outcome.esn, renameProblems);
    for (const auto& p : renameProblems)
        std::cerr << "tn6200 " << command_ << ": " << TerminalSafe(p) << "\n";
    Context& lib = Library();
    // The work after a lost line or a stopped exchange was not confirmed by the handset.
    const int result = outcome.ConfirmedResult();
    const std::string& reason = outcome.reason;
    // A job that reached success counts as not interrupted even after Ctrl-C, and its handset is
    // not put back.
    const bool interrupted = result != 1 && InterruptScope::Requested();
    // The put-back runs before anything is printed, so the JSON can carry its words.
    const std::string handset = interrupted ? PutHandsetBack(lib, index_, end_) : std::string();
    RecordJobEnd(outcome, result);

    nlohmann::json steps = nlohmann::json::array();
    for (const auto& s : outcome.steps)
        steps.push_back({{"name", s.name}, {"time", s.time}});
    // A failed job leaves its error login file (the report and the last frames received), the
    // file a user sends when asking for help.
    ErrorLoginWrite login;
    if (result != 1)
        login = WriteErrorLoginFile(lib.env, lib.link.m_Comm.m_PacketQue, outcome.report, index_);
    if (opts_.json) {
        // The cause: what happened to the line, else the job's own words (a refused PC file).
        const std::string& cause = outcome.lineCause.empty() && result != 1 ? reason : outcome.lineCause;
        nlohmann::json j{{"result", result}, {"location", outcome.location}, {"contents", outcome.contents},
                         {"cause", cause},   {"steps", steps}};
        if (result != 1 && !reason.empty())
            j["reason"] = reason;
        // Result 1 is success and 0 a plain failure; any other value is the job's error number,
        // e.g. 7 gives "error": 7.
        if (result != 0 && result != 1)
            j["error"] = result; // the job's error number; its texts join it
        if (outcome.esn != 0) {
            char esn[9];
            // Eight lower-case digits: ESN 0x1A2B3C gives "001a2b3c"; an ESN of 0 leaves the key
            // out.
            std::snprintf(esn, sizeof esn, "%08x", static_cast<unsigned>(outcome.esn));
            j["esn"] = esn;
        }
        // The NV backups a job saved before it flashed or erased, each with the handset it holds.
        nlohmann::json backups = nlohmann::json::array();
        for (const auto& f : outcome.made)
            if (f.role == file_role::kNvBackup || f.role == file_role::kRefurbishBackup) {
                char esn[9];
                std::snprintf(esn, sizeof esn, "%08x", static_cast<unsigned>(outcome.esn));
                backups.push_back({{"role", f.role}, {"path", f.path}, {"esn", outcome.esn != 0 ? esn : ""}});
            }
        if (!backups.empty())
            j["backups"] = backups;
        if (result != 1)
            j["login_file"] = login.written ? nlohmann::json(login.path) : nlohmann::json();
        // Extra keys are set after the job's own, so one of the same name, "result" say, replaces
        // it; "interrupted" and "handset" are set after them.
        for (const auto& [k, v] : extra.items())
            j[k] = v;
        if (interrupted) {
            j["interrupted"] = true;
            j["handset"] = handset;
        }
        PrintJson(j);
    } else {
        PrintResultLine(result);
        // A list gives one line per element.
        for (const auto& [k, v] : extra.items())
            for (const auto& e : v.is_array() ? v : nlohmann::json::array({v}))
                std::cout << k << ": " << TerminalSafe(e.is_string() ? e.get<std::string>() : e.dump()) << "\n";
        for (const auto& s : outcome.steps)
            std::cout << "step: " << TerminalSafe(s.name) << " " << TerminalSafe(s.time) << "\n";
    }
    if (result != 1) {
        // A plain failure with a reason gets one short line; any other failure gets the numbered
        // error description, then the reason as cause.
        if (result == 0 && !reason.empty()) {
            std::cerr << "tn6200 " << command_ << ": " << TerminalSafe(reason)
                      << (outcome.lineCause.empty() ? "" : " - " + TerminalSafe(outcome.lineCause)) << "\n";
        } else {
            ErrorDescription d;
            d.number = result;
            d.location = outcome.location;
            d.contents = outcome.contents;
            PrintJobFailure(std::cerr, command_, d);
            if (!reason.empty())
                std::cerr << "tn6200 " << command_ << ": cause: " << TerminalSafe(reason) << "\n";
        }
        PrintFixForCause(command_, outcome.lineCause);
        if (login.written)
            std::cerr << "tn6200 " << command_ << ": error login file: " << TerminalSafe(login.path) << "\n";
        else
            std::cerr << "tn6200 " << command_ << ": no error login file: " << TerminalSafe(login.error) << "\n";
    }
    if (interrupted)
        std::cerr << "tn6200 " << command_ << ": interrupted: " << handset << "\n";
    // Interrupted wins over the result; otherwise 1 gives kExitOk and anything else kExitFailed.
    ctx_.status = interrupted ? kExitInterrupted : (result == 1 ? kExitOk : kExitFailed);
}

void JobRun::Fail(const std::string& what)
{
    Context& lib = Library();
    ctx_.status = FinishCommand(command_, {0, what, lib.link.LineCause()}, opts_.json);
    // The end is recorded as result 0 with the message as reason, as for a failed outcome.
    JobOutcome failed(0);
    failed.reason = what;
    failed.lineCause = lib.link.LineCause();
    RecordJobEnd(failed, 0);
    // Unlike Finish, the failure is printed before the handset is put back, and only an interrupt
    // changes the status from kExitFailed.
    if (InterruptScope::Requested()) {
        std::cerr << "tn6200 " << command_ << ": interrupted: " << PutHandsetBack(lib, index_, end_) << "\n";
        ctx_.status = kExitInterrupted;
        return;
    }
    ctx_.status = kExitFailed;
}

} // namespace tn6200::cli
