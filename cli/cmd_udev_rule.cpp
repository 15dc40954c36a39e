// tn6200 udev-rule: a udev rule for the handset on a port (its USB vendor, product and serial
// number from the device tree) that keeps ModemManager off it and gives it to the dialout group.
#include "cli/commands.h"
#include "cli/port_option.h"
#include "platform/file_replace.h"
#include "platform/udev_rule.h"

#include <iostream>

namespace tn6200::cli {

// Resolves --port or --com to a port index, reads the USB identity of that port's device, and
// turns both into a udev rule. The rule is printed to stdout, or written to the --out file when
// one is given. The rule's name is COM followed by the index plus one, and it records the command
// that made it with the port as given. Any failure prints the error and leaves kExitFailed.
void RegisterUdevRule(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        std::string port;
        int com = 0;
        std::string out;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "udev-rule", "Print a udev rule for the handset on PORT, matched by its USB vendor, product and serial "
                     "number: ModemManager leaves the port alone (ID_MM_DEVICE_IGNORE), the dialout group may "
                     "open it, and /dev/tn6200-COMn names it whatever ttyUSB number it gets. Install it as the "
                     "rule's comment says.");
    AddPortOption(cmd, o->port);
    AddComOption(cmd, o->com);
    cmd->add_option("--out", o->out, "Write the rule into FILE instead (e.g. under /etc/udev/rules.d)");
    cmd->callback([o, &ctx] {
        // A local environment is built for this one command.
        CliEnv env(ctx.global);
        int index = 0;
        std::string error;
        if (!env.ResolvePort(o->port, o->com, index, error)) {
            std::cerr << "tn6200 udev-rule: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        const std::string device = env.Ports().DeviceFor(index);
        const auto dev = platform::UsbDeviceOf(device, error);
        if (!dev) {
            std::cerr << "tn6200 udev-rule: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        // index is 0-based, so index 0 gives COM1.
        const std::string name = "COM" + std::to_string(index + 1);
        const std::string text = platform::UdevRuleText(*dev, device, name, "tn6200 udev-rule --port " + o->port);
        if (o->out.empty()) {
            std::cout << text;
        } else if (!platform::ReplaceFileContent(
                       o->out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &error,
                       platform::ReplaceOptions{0644, true})) {
            std::cerr << "tn6200 udev-rule: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
