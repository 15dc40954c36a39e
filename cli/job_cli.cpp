#include "cli/job_cli.h"

#include "api/context.h"
#include "cli/job_output.h"
#include "tn6200/tn6200.h"
#include "transport/error_login.h"
#include "ui/terminal_operator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tn6200::cli {

CliEnv& RunEnvironment(const GlobalOptions& global)
{
    static CliEnv* env = new CliEnv(global);
    return *env;
}

void AddJobOptions(CLI::App* cmd, JobOptions& o, bool portRequired)
{
    auto* port = cmd->add_option("--port", o.port, "COMn or a device path");
    if (portRequired)
        port->required();
    cmd->add_option("--com", o.com, "COM number to use for a device path (default 1)")->check(CLI::Range(1, 256));
    cmd->add_option("--spc", o.spc, "Service programming code (default 482913 when the handset does not give its own)");
    cmd->add_option("--mode", o.mode, "Caller mode handed to the job (0 and 1: stepped jobs, long restart wait; "
                                      "2 and 3: no step log)")
        ->check(CLI::Range(-32768, 32767));
    cmd->add_flag("--json", o.json, "Print JSON: result, location and contents texts, step log");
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
    if (!env.ResolvePort(opts_.port, opts_.com, index_, error)) {
        std::cerr << "tn6200 " << command_ << ": " << error << "\n";
        ctx_.status = kExitFailed;
        return false;
    }
    fnPassPara_Interface(1, &cell_, version_, 0, 0, &stepCount_, stepNames_, stepTimes_, "", "", "",
                         hostWords.scriptFileText.c_str(), "", hostWords.optionWord, hostWords.scriptValue,
                         hostWords.scriptPartMask);
    interrupts_.emplace();
    return true;
}

void JobRun::Finish(int returned, const nlohmann::json& extra)
{
    Context& lib = LibraryContext();
    // The silent functions leave the result cell alone: their flow's number is the library's.
    int result = returned == 1 ? 1 : (cell_ != 0 && cell_ != 1 ? cell_ : lib.lastJobResult);
    if (returned != 1 && result == 1)
        result = 0;
    // The work after a lost line or a stopped exchange was not confirmed by the handset.
    if (result == 1 && lib.link.LineFailed())
        result = 0;
    const auto d = result == 1 ? ErrorDescription{} : DescribeError(result, lib);
    const bool interrupted = result != 1 && InterruptScope::Requested();
    const std::string handset = interrupted ? PutHandsetBack(lib, index_, end_) : std::string();

    nlohmann::json steps = nlohmann::json::array();
    const int n = std::min(stepCount_, 10);
    for (int i = 0; i < n; ++i)
        steps.push_back({{"name", std::string(stepNames_ + i * 100, strnlen(stepNames_ + i * 100, 100))},
                         {"time", std::string(stepTimes_ + i * 100, strnlen(stepTimes_ + i * 100, 100))}});
    // A failed job leaves its error login file (the report and the last frames received), the
    // file a user sends when asking for help.
    ErrorLoginWrite login;
    if (result != 1)
        login = WriteErrorLoginFile(lib.env, lib.link.m_Comm.m_PacketQue, d.report, index_);
    if (opts_.json) {
        nlohmann::json j{{"result", result}, {"location", d.location}, {"contents", d.contents},
                         {"cause", d.cause},   {"steps", steps}};
        if (result == 0 && !failureReason_.empty())
            j["reason"] = failureReason_;
        if (lib.shared.handsetEsn != 0) {
            char esn[9];
            std::snprintf(esn, sizeof esn, "%08x", static_cast<unsigned>(lib.shared.handsetEsn));
            j["esn"] = esn;
        }
        if (result != 1)
            j["loginFile"] = login.written ? nlohmann::json(login.path) : nlohmann::json();
        for (const auto& [k, v] : extra.items())
            j[k] = v;
        if (interrupted) {
            j["interrupted"] = true;
            j["handset"] = handset;
        }
        std::cout << DumpJson(j) << "\n";
    } else {
        std::cout << "result: " << result << "\n";
        // A list gives one line per element.
        for (const auto& [k, v] : extra.items())
            for (const auto& e : v.is_array() ? v : nlohmann::json::array({v}))
                std::cout << k << ": " << TerminalSafe(e.is_string() ? e.get<std::string>() : e.dump()) << "\n";
        for (const auto& s : steps)
            std::cout << "step: " << TerminalSafe(s["name"].get<std::string>()) << " "
                      << TerminalSafe(s["time"].get<std::string>()) << "\n";
    }
    if (result != 1) {
        if (result == 0 && !failureReason_.empty())
            std::cerr << "tn6200 " << command_ << ": " << TerminalSafe(failureReason_)
                      << (d.cause.empty() ? "" : " - " + TerminalSafe(d.cause)) << "\n";
        else
            PrintJobFailure(std::cerr, command_, d);
        if (login.written)
            std::cerr << "tn6200 " << command_ << ": error login file: " << TerminalSafe(login.path) << "\n";
        else
            std::cerr << "tn6200 " << command_ << ": no error login file: " << TerminalSafe(login.error) << "\n";
    }
    if (interrupted)
        std::cerr << "tn6200 " << command_ << ": interrupted: " << handset << "\n";
    ctx_.status = interrupted ? kExitInterrupted : (result == 1 ? kExitOk : kExitFailed);
}

void JobRun::Fail(const std::string& what)
{
    Context& lib = LibraryContext();
    const std::string cause = lib.link.LineCause();
    std::cerr << "tn6200 " << command_ << ": " << what << (cause.empty() ? "" : ": " + cause) << "\n";
    if (InterruptScope::Requested()) {
        std::cerr << "tn6200 " << command_ << ": interrupted: " << PutHandsetBack(lib, index_, end_) << "\n";
        ctx_.status = kExitInterrupted;
        return;
    }
    ctx_.status = kExitFailed;
}

} // namespace tn6200::cli
