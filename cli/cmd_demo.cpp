// tn6200 demo: a virtual handset on a pseudo-terminal, and the library talking to it.
#include "cli/commands.h"
#include "cli/hex.h"
#include "sim/pty_server.h"
#include "tn6200/dadared.h"

#include <cstring>
#include <iostream>

namespace tn6200::cli {

void RegisterDemo(CLI::App& app, CommandContext& ctx)
{
    auto* cmd = app.add_subcommand(
        "demo", "Start a virtual handset on a pseudo-terminal and talk to it through the library.");
    cmd->callback([&ctx] {
        sim::HandsetConfig cfg;
        sim::VirtualHandset handset(cfg);
        sim::PtyServer server(handset);
        std::string error;
        if (!server.Open(error)) {
            std::cerr << "tn6200 demo: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        server.Start();
        std::cout << "Virtual TN6200 handset on " << server.DevicePath() << " (DM mode, 38400 bit/s)\n";

        CliEnv env(ctx.global);
        int index = 0;
        env.ResolvePort(server.DevicePath(), 0, index, error);
        DADAred link(&env.Env());
        if (!link.CommOpen(static_cast<COMM_PORT>(index), 38400)) {
            std::cerr << "tn6200 demo: cannot open " << env.PortLabel(index) << ": " << link.OpenError() << "\n";
            ctx.status = kExitFailed;
            return;
        }
        auto req = std::make_unique<diag_req_type>();
        auto rsp = std::make_unique<diag_rsp_type>();
        bool ok = true;

        req->bytes[0] = 0x00;
        int r = link.GetPacket(req.get(), rsp.get(), 1, 1000, DADAred::kModeDiag);
        std::cout << "Version query (0x00): result " << r;
        if (r == 1 && link.LastResponseLength() >= 47) {
            std::cout << ", software directory \"" << std::string(reinterpret_cast<char*>(rsp->bytes + 39), 8)
                      << "\", built " << std::string(reinterpret_cast<char*>(rsp->bytes + 1), 11);
        } else {
            ok = false;
        }
        std::cout << "\n";

        req->bytes[0] = 0x01;
        r = link.GetPacket(req.get(), rsp.get(), 1, 1000, DADAred::kModeDiag);
        std::cout << "Serial number query (0x01): result " << r;
        if (r == 1 && link.LastResponseLength() >= 5) {
            std::uint32_t esn = 0;
            std::memcpy(&esn, rsp->bytes + 1, 4);
            char text[16];
            std::snprintf(text, sizeof text, "%08X", esn);
            std::cout << ", ESN " << text;
        } else {
            ok = false;
        }
        std::cout << "\n";
        std::cout << "Last frames received:\n";
        for (const auto& line : link.m_PacketQue)
            std::cout << "  " << line << "\n";
        link.CommClose();
        server.Stop();
        std::cout << (ok ? "Demo finished: the library and the virtual handset agree.\n" : "Demo failed.\n");
        ctx.status = ok ? kExitOk : kExitFailed;
    });
}

} // namespace tn6200::cli
