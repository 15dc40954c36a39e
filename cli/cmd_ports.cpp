// tn6200 ports: the serial ports the system knows, as the library's port discovery lists them.
#include "cli/commands.h"
#include "cli/outcome.h"
#include "platform/port_details.h"
#include "transport/port_discovery.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

// Adds "ports": it lists the ports EnumSerialPorts finds, with the details DetailsOf adds for
// each, as JSON or as text.
void RegisterPorts(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        bool probe = false;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "ports", "List the serial ports: device path, port name (COMn from the port map under [Ports]), "
                 "friendly name, USB flag and description, and for a USB port its vendor:product, serial "
                 "number, driver and /dev/serial/by-id name, and whether it looks like a handset's port.");
    cmd->add_flag("--probe", o->probe, "Open each port once and leave out those that cannot be opened");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        // env supplies the environment, built from the global options, that port discovery reads.
        CliEnv env(ctx.global);
        CSerialPortArray ports;
        try {
            // With --probe, each port is opened once and those that cannot be opened are left out.
            // A SerialPortError from discovery ends the command with kExitFailed and its text on
            // stderr.
            EnumSerialPorts(ports, o->probe ? 1 : 0, env.Env());
        } catch (const SerialPortError& e) {
            std::cerr << "tn6200 ports: " << e.what() << "\n";
            ctx.status = kExitFailed;
            return;
        }
        if (o->json) {
            auto list = nlohmann::json::array();
            for (const auto& p : ports) {
                // The USB flag is passed as a bool (nonzero is true), and DetailsOf's results fill
                // the USB-only fields.
                const platform::PortDetails d = platform::DetailsOf(p.strDevPath, p.strFriendlyName, p.bUsbDevice != 0);
                list.push_back({{"dev_path", p.strDevPath},
                                {"port_name", p.strPortName},
                                {"friendly_name", p.strFriendlyName},
                                {"usb", p.bUsbDevice != 0},
                                {"description", p.strPortDesc},
                                {"usb_id", d.vendorProduct},
                                {"serial", d.serial},
                                {"driver", d.driver},
                                {"by_id", d.byIdLink},
                                {"looks_like_handset", d.looksLikeHandset}});
            }
            PrintJson({{"result", 1}, {"ports", list}});
        } else if (ports.empty()) {
            std::cout << "no serial ports found\n";
        } else {
            for (const auto& p : ports) {
                const platform::PortDetails d = platform::DetailsOf(p.strDevPath, p.strFriendlyName, p.bUsbDevice != 0);
                std::cout << p.strDevPath << (d.looksLikeHandset ? "   (looks like a handset)" : "") << "\n"
                          << "  port name:     " << p.strPortName << "\n"
                          << "  friendly name: " << p.strFriendlyName << "\n"
                          << "  usb:           " << (p.bUsbDevice ? "yes" : "no") << "\n"
                          << "  description:   " << p.strPortDesc << "\n";
                // The four USB detail lines are printed only when their values are not empty, so a
                // non-USB port normally shows just the five basic lines.
                if (!d.vendorProduct.empty())
                    std::cout << "  usb id:        " << d.vendorProduct << "\n";
                if (!d.serial.empty())
                    std::cout << "  serial:        " << d.serial << "\n";
                if (!d.driver.empty())
                    std::cout << "  driver:        " << d.driver << "\n";
                if (!d.byIdLink.empty())
                    std::cout << "  by id:         " << d.byIdLink << "\n";
            }
        }
        // Any listing that completes, empty or not, exits with kExitOk.
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
