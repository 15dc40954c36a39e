// tn6200 dm: bring the handset into DM mode, offline, and read its software version.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/outcome.h"
#include "cli/port_option.h"

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

// Registers "dm". The callback resolves the port, builds a fresh library Context on that
// environment and tries the fast DM entry once, then reports through stderr and stdout or JSON.
void RegisterDm(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        std::string port;
        int com = 0;
        bool json = false;
    };
    // Shared so that the callback, which runs after parsing, still owns the fields CLI11 fills.
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "dm", "Bring the handset into DM mode (AT commands when it is in modem mode, probes at 115200 "
              "and 38400 bit/s), take it offline and read its software version.\n"
              "Prints 'result: R' (1 in DM mode, 2 not) and 'version: <8 characters>'.");
    AddPortOption(cmd, o->port);
    AddComOption(cmd, o->com);
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        // A CliEnv of its own, built from the global options as they stand when the command runs.
        CliEnv env(ctx.global);
        int index = 0;
        std::string error;
        // A port that cannot be resolved ends the command through FinishCommand with result 0 and
        // the resolver's reason.
        if (!env.ResolvePort(o->port, o->com, index, error)) {
            ctx.status = FinishCommand("dm", {0, error, ""}, o->json);
            return;
        }
        auto lib = std::make_unique<Context>(env.Env());
        lib->link.SetCallerInfo(2, index, 0, 0, 0);
        lib->progress.OpenProgress();
        const int result = lib->link.EnterDmModeFast(index);
        // The version is taken only on success; otherwise it is printed empty.
        const std::string version = result == 1 ? lib->shared.softwareVersion : std::string();
        const std::string openError = lib->link.m_Comm.OpenError();
        const std::string cause = lib->link.LineCause();
        lib->progress.CloseProgress();

        // An open error takes precedence over the line cause, both in the message and in the fix
        // suggested.
        if (result != 1) {
            if (!openError.empty())
                std::cerr << "tn6200 dm: cannot open " << env.PortLabel(index) << ": " << openError << "\n";
            else
                std::cerr << "tn6200 dm: the handset on " << env.PortLabel(index) << " did not enter DM mode"
                          << (cause.empty() ? "" : ": " + cause) << "\n";
            PrintFixForCause("dm", openError.empty() ? cause : openError);
        }
        if (o->json)
            PrintJson({{"result", result},
                       {"version", version},
                       {"reason", result == 1            ? ""
                                  : openError.empty() ? "the handset did not enter DM mode"
                                                      : "cannot open the port: " + openError},
                       {"cause", cause}});
        else
            std::cout << "result: " << result << "\nversion: " << version << "\n";
        // Only result 1 exits with status 0; any other result, such as 2 for not in DM mode, is a
        // failure.
        ctx.status = result == 1 ? kExitOk : kExitFailed;
    });
}

} // namespace tn6200::cli
