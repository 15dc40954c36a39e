#include "ui/error_sender.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <unistd.h>

namespace tn6200 {

ErrorSenderCommand ErrorSenderFor(const platform::ProfileStore* profile, const std::string& loginFile)
{
    ErrorSenderCommand cmd;
    if (profile != nullptr) {
        if (auto line = profile->GetString(kErrorSenderSection, kErrorSenderKey)) {
            cmd.argv = platform::SplitCommandLine(*line);
            cmd.configured = !cmd.argv.empty();
        }
    }
    if (!cmd.configured) {
        const std::string program = platform::JoinPath(platform::ConfigHome(), kDefaultErrorSender);
        if (::access(program.c_str(), X_OK) == 0)
            cmd.argv = {program};
    }
    if (!cmd.argv.empty())
        cmd.argv.push_back(loginFile);
    return cmd;
}

} // namespace tn6200
