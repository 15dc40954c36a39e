// tn6200 ports: the serial ports the system knows, as the library's port discovery lists them.
#include "cli/commands.h"
#include "transport/port_discovery.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

void RegisterPorts(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        bool probe = false;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "ports", "List the serial ports: device path, port name (COMn from the port map under [Ports]), "
                 "friendly name, USB flag and description.");
    cmd->add_flag("--probe", o->probe, "Open each port once and leave out those that cannot be opened");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        CliEnv env(ctx.global);
        CSerialPortArray ports;
        try {
            EnumSerialPorts(ports, o->probe ? 1 : 0, env.Env());
        } catch (const SerialPortError& e) {
            std::cerr << "tn6200 ports: " << e.what() << "\n";
            ctx.status = kExitFailed;
            return;
        }
        if (o->json) {
            auto list = nlohmann::json::array();
            for (const auto& p : ports)
                list.push_back({{"dev_path", p.strDevPath},
                                {"port_name", p.strPortName},
                                {"friendly_name", p.strFriendlyName},
                                {"usb", p.bUsbDevice != 0},
                                {"description", p.strPortDesc}});
            std::cout << list.dump() << "\n";
        } else if (ports.empty()) {
            std::cout << "no serial ports found\n";
        } else {
            for (const auto& p : ports)
                std::cout << p.strDevPath << "\n"
                          << "  port name:     " << p.strPortName << "\n"
                          << "  friendly name: " << p.strFriendlyName << "\n"
                          << "  usb:           " << (p.bUsbDevice ? "yes" : "no") << "\n"
                          << "  description:   " << p.strPortDesc << "\n";
        }
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
