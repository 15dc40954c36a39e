#pragma once
// Starting another program: no shell, no waiting. Used for the host's helper programs (the
// error sender), whose own success is not the library's business.
#include <string>
#include <string_view>
#include <vector>

namespace tn6200::platform {

// Words of a command line: blanks and tabs separate words, double quotes group blanks into a
// word (the quotes themselves are dropped). Nothing else is interpreted: no variables, no
// globbing, no escapes.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts argv[0] (looked up on PATH when it holds no '/') with the arguments, stdin and stdout
// on /dev/null, stderr inherited, and returns without waiting. false with the reason when the
// program could not be started. Children that have ended are reaped at the next call.
bool StartProcess(const std::vector<std::string>& argv, std::string& error);

// The program file a path names, ready to start: the path itself when it may be run (on
// Windows also the path with ".exe"); "" when there is none.
std::string ProgramFile(const std::string& path);

// Shows an address in the user's browser (xdg-open in a desktop session; on Windows the
// address's own program), without waiting. false with the reason when none could be started.
bool OpenInBrowser(const std::string& url, std::string& error);

} // namespace tn6200::platform
