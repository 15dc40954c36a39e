#pragma once
// PC paths typed on the command line. The library takes a relative image path from its own
// folder (a host's rule); the command line means the working folder, as every program does, so
// it hands the library whole paths.
#include <CLI/CLI.hpp>

#include <string>

namespace tn6200::cli {

// The path from the working folder when it is relative; "" stays "".
std::string FromWorkingFolder(const std::string& path);

// The same as a transform for a path option.
CLI::Validator WorkingFolderPath();

} // namespace tn6200::cli
