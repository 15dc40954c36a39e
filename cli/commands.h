#pragma once
// Every subcommand of the host registers itself on the application here.
#include "cli/cli_env.h"

#include <CLI/CLI.hpp>

namespace tn6200::cli {

struct CommandContext {
    GlobalOptions& global;
    int& status; // the exit status of the command that ran
};

void RegisterSim(CLI::App& app, CommandContext& ctx);
void RegisterRaw(CLI::App& app, CommandContext& ctx);
void RegisterDemo(CLI::App& app, CommandContext& ctx);
void RegisterError(CLI::App& app, CommandContext& ctx);
void RegisterScript(CLI::App& app, CommandContext& ctx);
void RegisterPorts(CLI::App& app, CommandContext& ctx);
void RegisterDm(CLI::App& app, CommandContext& ctx);
void RegisterEfs(CLI::App& app, CommandContext& ctx);
void RegisterPrl(CLI::App& app, CommandContext& ctx);
void RegisterImage(CLI::App& app, CommandContext& ctx);
void RegisterEri(CLI::App& app, CommandContext& ctx);
void RegisterProvision(CLI::App& app, CommandContext& ctx);
void RegisterNv(CLI::App& app, CommandContext& ctx);
void RegisterDataBackup(CLI::App& app, CommandContext& ctx);
void RegisterRecovery(CLI::App& app, CommandContext& ctx);
// Adds export and import to the efs command.
void RegisterEfsCopy(CLI::App* efs, CommandContext& ctx);
void RegisterUpgrade(CLI::App& app, CommandContext& ctx);
void RegisterStation(CLI::App& app, CommandContext& ctx);
void RegisterDoctor(CLI::App& app, CommandContext& ctx);
void RegisterUdevRule(CLI::App& app, CommandContext& ctx);
void RegisterDocs(CLI::App& app, CommandContext& ctx);
void RegisterHistory(CLI::App& app, CommandContext& ctx);
// Adds "On the handset: ..." to the help of every command (after all are registered).
void AddHandsetEffects(CLI::App& app);

} // namespace tn6200::cli
