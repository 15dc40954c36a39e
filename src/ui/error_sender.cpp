/*
 * Builds the error sender's argument list: the profile's command split into words, else the
 * default program in the configuration folder, with the login file appended last.
 */
#include "ui/error_sender.h"

#include "platform/paths.h"
#include "platform/process.h"

namespace tn6200 {

ErrorSenderCommand ErrorSenderFor(const platform::ProfileStore* profile, const std::string& loginFile)
{
    ErrorSenderCommand cmd;
    if (profile != nullptr) {
        if (auto line = profile->GetString(kErrorSenderSection, kErrorSenderKey)) {
            cmd.argv = platform::SplitCommandLine(*line);
            // A configured line that splits into no words counts as unconfigured, so the default
            // program is tried next.
            cmd.configured = !cmd.argv.empty();
        }
    }
    if (!cmd.configured) {
        const std::string program = platform::JoinPath(platform::ConfigHome(), kDefaultErrorSender);
        if (std::string runnable = platform::ProgramFile(program); !runnable.empty())
            cmd.argv = {std::move(runnable)};
    }
    if (!cmd.argv.empty())
        cmd.argv.push_back(loginFile);
    return cmd;
}

} // namespace tn6200
