#pragma once
// A command line that cannot run as given: "tn6200 <command>: <what>" on stderr with the
// nearest command or option ("did you mean ..."), or under --json the same as one JSON object
// on stdout; exit status 2 either way.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tn6200::cli {

struct UsageError {
    std::string command; // "nv read", or "" for the program itself
    std::string what;    // "unknown option --prot"
    std::string hint;    // "did you mean --port?" (may be empty)
};

// What went wrong with the words given, found from the commands and options the application
// knows (an unknown command word or option first, else the parser's own message).
UsageError FindUsageError(const CLI::App& app, const std::vector<std::string>& words, const std::string& parserMessage);
// The nearest of the names (within two edits, a swap of neighbours counting one, or the start
// of one), or "" when none is near.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);
// Prints the usage error (JSON when the words hold --json) and returns the exit status 2.
int ReportUsageError(const UsageError& error, bool json);

} // namespace tn6200::cli
