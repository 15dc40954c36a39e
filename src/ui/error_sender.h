#pragma once
// The host's error sender: a program that takes the error login file of a failed job and
// passes it on. Configured in the profile as a command line ([Error Sender] Command=...), run
// without a shell with the login file's path as its last argument.
#include "platform/profile.h"

#include <string>
#include <vector>

namespace tn6200 {

inline constexpr char kErrorSenderSection[] = "Error Sender";
inline constexpr char kErrorSenderKey[] = "Command";
// The program looked for in the configuration folder when no command is configured.
inline constexpr char kDefaultErrorSender[] = "ErrorSend";

struct ErrorSenderCommand {
    std::vector<std::string> argv; // empty: there is no sender to start
    bool configured = false;       // taken from the profile (not the default program)
};

// The configured command's words followed by the login file; without a configured command the
// default program in the configuration folder when it is there, else nothing.
ErrorSenderCommand ErrorSenderFor(const platform::ProfileStore* profile, const std::string& loginFile);

} // namespace tn6200
