#pragma once
// The program's own help: its commands in groups, the service jobs first, then the handset
// tools, then set-up and developer commands, each with the first line of its description
// ('tn6200 <command> --help' gives the rest).
#include <CLI/CLI.hpp>

#include <string>

namespace tn6200::cli {

// The group a top-level command is listed under ("Other commands" for one the table misses).
std::string HelpGroupOf(const std::string& command);

class GroupedHelp : public CLI::Formatter {
public:
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
};

} // namespace tn6200::cli
