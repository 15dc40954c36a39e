// tn6200 sim: the virtual handset on a pseudo-terminal, until SIGINT or SIGTERM.
#include "cli/commands.h"
#include "platform/environment.h"
#include "sim/pty_server.h"

#include <atomic>
#include <csignal>
#include <iostream>

namespace tn6200::cli {

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }
} // namespace

void RegisterSim(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        std::string link;
        std::string mode = "dm";
        std::uint32_t dmBaud = 38400;
        bool strictBaud = false;
        std::string versionDir;
        std::uint32_t esn = 0;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "sim", "Run a virtual TN6200 handset on a pseudo-terminal.\n"
               "Prints the device path to open (first line of output), then serves until "
               "interrupted (SIGINT or SIGTERM).");
    cmd->add_option("--link", o->link, "Also make the device reachable as this path (a symbolic link)");
    cmd->add_option("--mode", o->mode, "Mode at start: modem (answers AT commands) or dm (diagnostic frames)")
        ->check(CLI::IsMember({"modem", "dm"}));
    cmd->add_option("--dm-baud", o->dmBaud, "The handset's DM speed")->check(CLI::IsMember({38400, 115200}));
    cmd->add_flag("--strict-baud", o->strictBaud, "Leave frames sent at another speed than the DM speed unanswered");
    cmd->add_option("--version-dir", o->versionDir, "Software directory name reported by the version query (8 characters)");
    cmd->add_option("--esn", o->esn, "Electronic serial number (e.g. 0x9F3A2C41)");
    cmd->callback([o, &ctx] {
        sim::HandsetConfig cfg;
        cfg.startMode = o->mode == "modem" ? sim::Mode::Modem : sim::Mode::Dm;
        cfg.dmBaud = o->dmBaud;
        cfg.strictBaud = o->strictBaud;
        if (!o->versionDir.empty())
            cfg.versionDir = o->versionDir;
        if (o->esn != 0)
            cfg.esn = o->esn;
        sim::VirtualHandset handset(cfg);
        const double scale = ctx.global.timeScale > 0 ? ctx.global.timeScale : platform::TimeScaleFromEnv();
        sim::PtyServer server(handset, scale);
        std::string error;
        if (!server.Open(error) || (!o->link.empty() && !server.Link(o->link, error))) {
            std::cerr << "tn6200 sim: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        std::cout << server.DevicePath() << std::endl;
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        server.Serve(g_stop);
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
