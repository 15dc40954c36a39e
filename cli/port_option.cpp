/*
 * Adds the two port options to a CLI11 subcommand and returns them, so the caller can add more
 * rules.
 */
#include "cli/port_option.h"

namespace tn6200::cli {

CLI::Option* AddPortOption(CLI::App* cmd, std::string& port, bool required)
{
    auto* opt = cmd->add_option("-p,--port", port,
                                "The handset's port: COMn (mapped under [Ports] in the profile) or a device "
                                "path such as /dev/ttyUSB0, or auto for the only port that looks like a handset's; "
                                "default $TN6200_PORT")
                    ->envname(kPortEnv)
                    ->type_name("PORT");
    // Because of envname, a set TN6200_PORT meets the requirement; it is enforced only when the
    // variable is unset.
    if (required)
        opt->required();
    return opt;
}

CLI::Option* AddComOption(CLI::App* cmd, int& com)
{
    return cmd->add_option("--com", com, "COM number a device path stands for (default 1)")
        ->check(CLI::Range(1, 256))
        ->type_name("N");
}

} // namespace tn6200::cli
