#pragma once
// The manual page and the bash completion, written from the program's own command table: every
// command and option the program has appears in them, and nothing it does not have.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tn6200::cli {

// The visible subcommands of app (a hidden one has no group), in the order they were added.
std::vector<const CLI::App*> VisibleSubcommands(const CLI::App& app);
// The visible options of app, the help flag included.
std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app);
// Whether an option is given a value (a flag is not).
inline bool TakesValue(const CLI::Option& opt) { return opt.get_items_expected_max() > 0; }
// "{a,b,c}" at the end of an option's type name: the values it takes, else empty.
std::vector<std::string> OptionChoices(const CLI::Option& opt);

// tn6200(1) in roff: name, synopsis, description, global options, then every command with its
// description, arguments and options, then the environment and files.
std::string ManPage(const CLI::App& app, const std::string& version);
// A bash completion script for commands, options, option values and the port map's COMn names
// (asked of "tn6200 completion ports" at completion time).
std::string BashCompletion(const CLI::App& app);

} // namespace tn6200::cli
