#pragma once
// The port option every command that talks to a handset takes, in one form: --port/-p PORT
// (COMn from the port map, or a device path), with $TN6200_PORT as its default, and --com N for
// the COM number a device path stands for.
#include <CLI/CLI.hpp>

#include <string>

namespace tn6200::cli {

inline constexpr char kPortEnv[] = "TN6200_PORT";

// Adds --port/-p to cmd; required (unless TN6200_PORT is set) when told so.
CLI::Option* AddPortOption(CLI::App* cmd, std::string& port, bool required = true);
// Adds --com N (1..256).
CLI::Option* AddComOption(CLI::App* cmd, int& com);

} // namespace tn6200::cli
