// tn6200 doctor: whether this PC is set up to talk to a handset on a port, one line and one fix
// per check, before a job finds out.
#include "cli/commands.h"
#include "cli/outcome.h"
#include "cli/job_output.h"
#include "cli/port_option.h"
#include "platform/setup_check.h"
#include "ui/error_sender.h"
#include "ui/terminal_operator.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

// Adds the doctor subcommand. Its options live in a shared Opts so that the callback, which runs
// after parsing and after this function has returned, still reads the parsed values.
void RegisterDoctor(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        std::string port;
        int com = 0;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "doctor", "Check this PC's set-up for a handset port: your groups, the port's owner and mode, "
                  "ModemManager (running, holding or probing the port), brltty, other programs holding "
                  "the port, the configuration folder and profile, the folder of error login files and "
                  "the error sender; each with a fix. Changes nothing on the PC.\n"
                  "Prints one line per check and 'result: R' (1 when no check failed, else 0).");
    AddPortOption(cmd, o->port, false);
    AddComOption(cmd, o->com);
    cmd->add_flag("--json", o->json, "Print JSON: result and the checks (name, status, text, fix)");
    // The callback keeps ctx by reference, so ctx must outlive the parse and the run; the exit
    // status goes back through ctx.status.
    cmd->callback([o, &ctx] {
        CliEnv env(ctx.global);
        platform::SetupFacts facts;
        facts.port = o->port;
        // Without a port, facts.port stays empty and no device is looked up. A port that does not
        // resolve leaves facts.device unset, and its reason stays in facts.portError for the
        // checks.
        if (!o->port.empty()) {
            int index = 0;
            if (env.ResolvePort(o->port, o->com, index, facts.portError))
                facts.device = env.Ports().DeviceFor(index);
        }
        facts.profile = env.Env().profile->Path();
        // The sender's command is built with an empty login file; its last word, that file's
        // place, is dropped so facts.sender holds the command without it.
        ErrorSenderCommand sender = ErrorSenderFor(env.Env().profile, "");
        if (!sender.argv.empty())
            sender.argv.pop_back(); // the login file's place
        facts.sender = sender.argv;
        facts.senderConfigured = sender.configured;
        // GatherSetupFacts fills in the rest of facts before CheckSetup judges them, so the two
        // calls keep this order.
        platform::GatherSetupFacts(facts);
        const auto checks = platform::CheckSetup(facts);

        // Only a Failed status makes the result 0; any other status leaves it 1.
        bool failed = false;
        for (const auto& c : checks)
            failed = failed || c.status == platform::CheckStatus::Failed;
        const int result = failed ? 0 : 1;
        if (o->json) {
            auto list = nlohmann::json::array();
            for (const auto& c : checks)
                list.push_back({{"name", c.name},
                                {"status", platform::CheckStatusName(c.status)},
                                {"text", c.text},
                                {"fix", c.fix}});
            nlohmann::json j{{"result", result}, {"checks", list}};
            // The reason is added only on failure; a passing run's JSON has just result and
            // checks.
            if (failed)
                j["reason"] = "a check of the set-up failed (each check has its fix)";
            PrintJson(j);
        } else {
            for (const auto& c : checks) {
                // Pads the status name to eight columns so the check names line up; a four-letter
                // name gets four spaces. The fix line's eight-space indent matches that column.
                std::cout << platform::CheckStatusName(c.status)
                          << std::string(8 - std::string(platform::CheckStatusName(c.status)).size(), ' ') << c.name
                          << ": " << TerminalSafe(c.text) << "\n";
                // A fix is printed only for a check that is not Ok and has one.
                if (!c.fix.empty() && c.status != platform::CheckStatus::Ok)
                    std::cout << "        fix: " << TerminalSafe(c.fix) << "\n";
            }
            std::cout << "result: " << result << "\n";
        }
        if (failed) {
            // Counts the failed checks for the summary on stderr: one gives "1 check failed",
            // three give "3 checks failed".
            int n = 0;
            for (const auto& c : checks)
                n += c.status == platform::CheckStatus::Failed ? 1 : 0;
            std::cerr << "tn6200 doctor: " << n << (n == 1 ? " check" : " checks") << " failed; the fixes are listed\n";
        }
        ctx.status = failed ? kExitFailed : kExitOk;
    });
}

} // namespace tn6200::cli
