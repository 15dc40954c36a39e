#include "ui/error_sender.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <cstdio>
#include <unistd.h>

namespace tn6200 {

std::string ErrorLoginFilePath(const std::string& modulePath, int portIndex)
{
    char name[48];
    std::snprintf(name, sizeof name, "%cerror_login_COM%d.txt", platform::kPathSep, portIndex + 1);
    return platform::FolderOf(modulePath) + name;
}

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
