// tn6200 sim: the virtual handset on a pseudo-terminal, until SIGINT or SIGTERM.
#include "cli/commands.h"
#include "platform/environment.h"
#include "sim/pty_server.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tn6200::cli {

namespace {
// The flag is set by the signal handler and polled by the serving loops. It is atomic because it
// is written from a signal handler.
std::atomic<bool> g_stop{false};
// The handler only raises the flag. All shutdown work happens in the loop that reads it.
void OnSignal(int) { g_stop = true; }

// "SELECTOR=VALUE", each a number in C notation (decimal, 0x hexadecimal).
bool ParseMakerValue(const std::string& s, std::uint16_t& selector, std::uint32_t& value)
{
    // The string is split at the first '=', so "20=1=2" leaves "1=2" as the value, and strtoull
    // then refuses that value. Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. For
    // example, "20=0x10" gives selector 20 and value 16.
    const auto eq = s.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string a = s.substr(0, eq);
    const std::string b = s.substr(eq + 1);
    char* end = nullptr;
    const unsigned long sel = std::strtoul(a.c_str(), &end, 0);
    // The empty check is needed because strtoul on "" leaves `end` at the terminator, so an empty
    // side would otherwise pass. A negative text such as "-1" converts to the largest unsigned
    // value and fails the range check.
    if (a.empty() || *end != '\0' || sel > 0xFFFF)
        return false;
    // strtoull is wide enough to detect values above 32 bits. Those values, and negative texts,
    // exceed 0xFFFFFFFF and are refused.
    const unsigned long long val = std::strtoull(b.c_str(), &end, 0);
    if (b.empty() || *end != '\0' || val > 0xFFFFFFFFull)
        return false;
    selector = static_cast<std::uint16_t>(sel);
    value = static_cast<std::uint32_t>(val);
    return true;
}
// One line of the request log.
std::string RequestLine(sim::Mode mode, const std::uint8_t* p, std::size_t n)
{
    // In modem mode the request is shown as text, with every byte outside printable ASCII replaced
    // by '.'. For example, "AT\r" logs as "at AT.".
    if (mode == sim::Mode::Modem) {
        std::string line = "at ";
        for (std::size_t i = 0; i < n; ++i)
            line.push_back(p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '.');
        return line;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = mode == sim::Mode::Download ? "download" : "dm";
    // At most 32 bytes are shown, each as two uppercase hex digits, high nibble first. A 40-byte
    // request logs 32 pairs followed by " ...".
    constexpr std::size_t kShown = 32;
    for (std::size_t i = 0; i < n && i < kShown; ++i) {
        line.push_back(' ');
        line.push_back(kHex[p[i] >> 4]);
        line.push_back(kHex[p[i] & 0xF]);
    }
    if (n > kShown)
        line += " ...";
    return line;
}

// The MEID of the first handset of a bench (A0 0000 1234 5600, a made-up range).
constexpr std::uint64_t kBenchMeid = 0xA0000012345600ULL;

// Several handsets served from one process, each on its own pseudo-terminal with its own
// state, until SIGINT or SIGTERM.
template <typename Opts>
int ServeBench(const sim::HandsetConfig& base, const Opts& o, double scale)
{
    // The handsets are held by unique_ptr, so each handset keeps one address while the vector
    // grows. The server is built from *handsets.back() at that address.
    std::vector<std::unique_ptr<sim::VirtualHandset>> handsets;
    std::vector<std::unique_ptr<sim::PtyServer>> servers;
    if (!o.state.empty()) {
        std::error_code ec;
        // Using the error_code overload means a failure to create the state folder does not stop
        // the bench.
        std::filesystem::create_directories(o.state, ec);
    }
    for (int i = 0; i < o.count; ++i) {
        sim::HandsetConfig cfg = base;
        // Each handset of the bench its own identity: the ESN and MEID counted on from the first's.
        cfg.esn = base.esn + static_cast<std::uint32_t>(i);
        // The MEID falls back to kBenchMeid when the base has none. Handset 2 of a bench whose
        // base MEID is 0 gets 0xA0000012345602, and its ESN is the base ESN plus 2, computed in
        // 32-bit arithmetic.
        cfg.meid = (base.meid != 0 ? base.meid : kBenchMeid) + static_cast<std::uint64_t>(i);
        if (!o.state.empty())
            cfg.efs.stateDir = o.state + "/" + std::to_string(i);
        handsets.push_back(std::make_unique<sim::VirtualHandset>(cfg));
        servers.push_back(std::make_unique<sim::PtyServer>(*handsets.back(), scale));
        auto& server = *servers.back();
        std::string error;
        // A link is made only when --link-prefix is given. The first handset whose device or link
        // fails ends the whole bench with kExitFailed, before any server has been started.
        if (!server.Open(error) ||
            (!o.linkPrefix.empty() && !server.Link(o.linkPrefix + std::to_string(i), error))) {
            std::cerr << "tn6200 sim: handset " << i << ": " << error << "\n";
            return kExitFailed;
        }
        server.UnplugAfter(o.unplugAfter);
        server.SetReplyDelay(o.replyDelayMs);
        server.SetPacing(o.lineRate, o.usbLatencyMs);
    }
    // The names to open: the links when there are any, else the devices.
    for (std::size_t i = 0; i < servers.size(); ++i) {
        // Each name is printed just before its server starts, so the output lines follow handset
        // order 0, 1, 2 and so on.
        std::cout << (o.linkPrefix.empty() ? servers[i]->DevicePath() : o.linkPrefix + std::to_string(i)) << "\n";
        servers[i]->Start();
    }
    // Flushing puts every path on stdout before the loop starts waiting.
    std::cout << std::flush;
    // The loop checks every 100 ms. It ends on SIGINT or SIGTERM, or once every server reports
    // that it is unplugged.
    while (!g_stop) {
        bool allGone = true;
        for (const auto& server : servers)
            allGone = allGone && server->Unplugged();
        if (allGone)
            break;
        ::usleep(100000);
    }
    // Every server is stopped, whichever way the loop ended.
    for (auto& server : servers)
        server->Stop();
    return kExitOk;
}

} // namespace

void RegisterSim(CLI::App& app, CommandContext& ctx)
{
    // Defaults: DM mode at 38400 bit/s, restart into DM after 8000 ms, one handset. A value of -1
    // for --silent-after and --unplug-after means no limit.
    struct Opts {
        std::string link;
        std::string mode = "dm";
        std::uint32_t dmBaud = 38400;
        bool strictBaud = false;
        std::string versionDir;
        std::uint32_t esn = 0;
        std::string spc;
        std::uint32_t restartMs = 8000;
        std::string restartMode = "dm";
        std::uint32_t rebootAfterFlashMs = 0;
        bool offlineIgnored = false;
        bool makerAtOnly = false;
        bool prlSmallBlocks = false;
        std::string state;
        bool efsEmpty = false;
        std::vector<std::string> makerValues;
        std::vector<std::uint32_t> nandGeometry;
        std::vector<std::uint32_t> nandBadBlocks;
        bool uncalibrated = false;
        bool meid = false;
        bool hideSpc = false;
        std::vector<int> readOnlyItems;
        int silentAfter = -1;
        int unplugAfter = -1;
        int replyDelayMs = 0;
        std::string requestLog;
        std::uint32_t lineRate = 0;
        std::uint32_t usbLatencyMs = 0;
        int count = 1;
        std::string linkPrefix;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "sim", "Run a virtual TN6200 handset on a pseudo-terminal.\n"
               "Prints the device path to open (first line of output), then serves until "
               "interrupted (SIGINT or SIGTERM).");
    cmd->add_option("--link", o->link, "Also make the device reachable as this path (a symbolic link)");
    cmd->add_option("--mode", o->mode,
                    "Mode at start: modem (answers AT commands), dm (diagnostic frames) or download (a handset that "
                    "no longer starts and waits in its flash-download mode, answering only that protocol until an "
                    "image is flashed and it is reset)")
        ->check(CLI::IsMember({"modem", "dm", "download"}));
    // Only 38400 and 115200 are accepted as the DM speed.
    cmd->add_option("--dm-baud", o->dmBaud, "The handset's DM speed")->check(CLI::IsMember({38400, 115200}));
    cmd->add_flag("--strict-baud", o->strictBaud, "Leave frames sent at another speed than the DM speed unanswered");
    cmd->add_option("--version-dir", o->versionDir, "Software directory name reported by the version query (8 characters)");
    cmd->add_option("--esn", o->esn, "Electronic serial number (e.g. 0x9F3A2C41)");
    cmd->add_option("--spc", o->spc, "The handset's service programming code (six digits, default 000000)")
        ->check([](const std::string& v) {
            return v.size() == 6 && v.find_first_not_of("0123456789") == std::string::npos ? std::string()
                                                                                            : std::string("six digits");
        });
    cmd->add_option("--restart-ms", o->restartMs, "Silence after a reset before the handset answers again (ms)");
    cmd->add_option("--restart-mode", o->restartMode, "Mode after a restart: dm (DM mode at 38400 bit/s) or modem")
        ->check(CLI::IsMember({"modem", "dm"}));
    cmd->add_option("--reboot-after-flash-ms", o->rebootAfterFlashMs,
                    "After a firmware download the handset does not restart by itself: its port (the --link "
                    "path) is gone until the operator restarts it, which takes this long (ms)");
    cmd->add_flag("--offline-ignored", o->offlineIgnored, "Acknowledge the offline request but stay online");
    cmd->add_flag("--maker-at-only", o->makerAtOnly,
                  "Know only the maker's AT$ZKDMGO DM switch (AT$QCDMR and AT$QCDMG answer ERROR)");
    cmd->add_flag("--prl-small-blocks", o->prlSmallBlocks,
                  "Refuse a first PRL block larger than 40 bytes with a bad-parameter reply (0x14)");
    cmd->add_option("--state", o->state, "Keep the handset's file system in this folder (created when missing; "
                                         "an empty folder gets the factory tree)");
    cmd->add_flag("--efs-empty", o->efsEmpty, "Start with an empty file system instead of the factory tree");
    cmd->add_option("--maker-value", o->makerValues,
                    "Value of the maker value query, as SELECTOR=VALUE (selectors 0, 20, 21); repeatable")
        ->check([](const std::string& s) {
            std::uint16_t sel = 0;
            std::uint32_t val = 0;
            return ParseMakerValue(s, sel, val) ? std::string() : std::string("expected SELECTOR=VALUE");
        });
    cmd->add_option("--nand-geometry", o->nandGeometry,
                    "NAND geometry reported in download mode: BLOCKS,PAGES_PER_BLOCK,PAGE_SIZE (default 4096,32,512)")
        ->delimiter(',')
        ->expected(3);
    cmd->add_option("--nand-bad-blocks", o->nandBadBlocks, "NAND blocks that report bad (comma-separated)")
        ->delimiter(',');
    cmd->add_flag("--uncalibrated", o->uncalibrated, "No RF calibration: the calibration version item holds zeros");
    cmd->add_flag("--meid", o->meid, "Hold an MEID item (a default handset has none: 'Not Active Item')");
    cmd->add_flag("--hide-spc", o->hideSpc,
                  "Keep the service programming code to itself: the PC must send the code it was given");
    cmd->add_option("--nv-read-only", o->readOnlyItems,
                    "NV items whose writes are refused with 'Parameter is Read-Only' (comma-separated; -1: every item)")
        ->delimiter(',');
    cmd->add_option("--silent-after", o->silentAfter,
                    "Answer nothing after this many requests, as a handset that was unplugged")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--unplug-after", o->unplugAfter,
                    "Answer N requests, then go away as a handset pulled out of its cable: the next request "
                    "is not answered, the pseudo-terminal is closed and the program ends")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--reply-delay-ms", o->replyDelayMs, "Answer each request this many milliseconds late (the handset's own think time; --line-rate paces the line)")
        ->check(CLI::Range(0, 60000));
    cmd->add_option("--request-log", o->requestLog,
                    "Append every request the handset takes to this file, one line each: the mode ('dm', "
                    "'download') and the request's first 32 bytes in hex, or 'at' and the AT command line");
    cmd->add_option("--line-rate", o->lineRate,
                    "Pace the line as a serial line of this many bit/s (10 bits a byte, both directions, each byte "
                    "delivered when its last bit is), whatever speed the PC side sets; e.g. 115200. Default: unpaced")
        ->check(CLI::Range(300u, 4'000'000u));
    cmd->add_option("--usb-latency-ms", o->usbLatencyMs,
                    "With --line-rate: a USB serial adapter's latency timer; received bytes reach the PC in bursts "
                    "at most every N ms (e.g. 1 or 16)")
        ->check(CLI::Range(0u, 255u));
    cmd->add_option("--count", o->count,
                    "Serve this many virtual handsets from one process, each with its own state (a bench of "
                    "cradles): one device path per line; with --state DIR, handset i keeps its files in DIR/i")
        ->check(CLI::Range(1, 64));
    cmd->add_option("--link-prefix", o->linkPrefix,
                    "Also make handset i reachable as PATHi (PATH0, PATH1, ...; symbolic links)");
    cmd->callback([o, &ctx] {
        sim::HandsetConfig cfg;
        // IsMember limits --mode to three words, so anything that is neither "modem" nor
        // "download" is "dm".
        cfg.startMode = o->mode == "modem" ? sim::Mode::Modem : o->mode == "download" ? sim::Mode::Download : sim::Mode::Dm;
        cfg.dmBaud = o->dmBaud;
        cfg.strictBaud = o->strictBaud;
        if (!o->versionDir.empty())
            cfg.versionDir = o->versionDir;
        // An ESN of 0 means "not given", so `--esn 0` leaves the configuration's own ESN in place.
        if (o->esn != 0)
            cfg.esn = o->esn;
        if (!o->spc.empty())
            cfg.spc = o->spc;
        cfg.restartMs = o->restartMs;
        cfg.restartMode = o->restartMode == "modem" ? sim::Mode::Modem : sim::Mode::Dm;
        cfg.rebootAfterFlashMs = o->rebootAfterFlashMs;
        cfg.offlineIgnored = o->offlineIgnored;
        cfg.makerAtOnly = o->makerAtOnly;
        cfg.prlSmallBlocks = o->prlSmallBlocks;
        // Without --state this stays empty, as the Opts default.
        cfg.efs.stateDir = o->state;
        cfg.efs.defaultTree = !o->efsEmpty;
        for (const auto& mv : o->makerValues) {
            std::uint16_t sel = 0;
            std::uint32_t val = 0;
            // Each --maker-value is stored under its selector. When a selector is repeated, the
            // last value given wins.
            if (ParseMakerValue(mv, sel, val))
                cfg.efs.makerValues[sel] = val;
        }
        // The three values replace the configuration's NAND geometry only when all three are
        // given. Otherwise the configuration keeps its own geometry.
        if (o->nandGeometry.size() == 3) {
            cfg.nandBlocks = o->nandGeometry[0];
            cfg.nandPagesPerBlock = o->nandGeometry[1];
            cfg.nandPageSize = o->nandGeometry[2];
        }
        cfg.nandBadBlocks = o->nandBadBlocks;
        cfg.calibrated = !o->uncalibrated;
        // With --meid, the list of absent NV items is emptied, so no item is reported as absent.
        if (o->meid)
            cfg.absentNvItems.clear();
        cfg.hideSpc = o->hideSpc;
        for (int item : o->readOnlyItems)
            cfg.nvFaults.push_back(sim::NvFault{item, sim::NvFault::Op::Write, 7, false});
        if (o->silentAfter >= 0)
            cfg.faults.push_back(sim::FaultRule{-1, o->silentAfter, -1, sim::FaultRule::Action::Drop, 0});
        // A positive global time scale takes precedence. Otherwise the scale comes from the
        // environment.
        const double scale = ctx.global.timeScale > 0 ? ctx.global.timeScale : platform::TimeScaleFromEnv();
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        // Both signals are routed to OnSignal before any serving starts, so either one only raises
        // g_stop.
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        // More than one handset, or a link prefix, selects the bench path. --link and
        // --request-log cover one handset only, so with the bench path they are refused with the
        // usage status.
        if (o->count > 1 || !o->linkPrefix.empty()) {
            if (!o->link.empty()) {
                std::cerr << "tn6200 sim: --link names one handset; use --link-prefix with --count\n";
                ctx.status = kExitUsage;
                return;
            }
            if (!o->requestLog.empty()) {
                std::cerr << "tn6200 sim: --request-log logs one handset; leave it out with --count\n";
                ctx.status = kExitUsage;
                return;
            }
            ctx.status = ServeBench(cfg, *o, scale);
            return;
        }
        sim::VirtualHandset handset(cfg);
        std::ofstream requestLog;
        if (!o->requestLog.empty()) {
            // The log is opened for appending, so earlier runs' lines are kept. A file that cannot
            // be opened ends the run with kExitFailed before the pseudo-terminal is made.
            requestLog.open(o->requestLog, std::ios::app);
            if (!requestLog) {
                std::cerr << "tn6200 sim: cannot write " << o->requestLog << "\n";
                ctx.status = kExitFailed;
                return;
            }
            handset.OnRequest([&requestLog](sim::Mode mode, const std::uint8_t* p, std::size_t n) {
                // The log stream is captured by reference, and it stays alive until Serve returns.
                // std::endl flushes each line, so the file is current while the handset runs.
                requestLog << RequestLine(mode, p, n) << std::endl;
            });
        }
        sim::PtyServer server(handset, scale);
        std::string error;
        if (!server.Open(error) || (!o->link.empty() && !server.Link(o->link, error))) {
            std::cerr << "tn6200 sim: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        // The device path is flushed as the first output line, before serving begins.
        std::cout << server.DevicePath() << std::endl;
        server.UnplugAfter(o->unplugAfter);
        server.SetReplyDelay(o->replyDelayMs);
        server.SetPacing(o->lineRate, o->usbLatencyMs);
        // Serve returns when g_stop is raised or the handset is unplugged.
        server.Serve(g_stop);
        if (server.Unplugged())
            std::cerr << "tn6200 sim: unplugged after " << o->unplugAfter << " requests\n";
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
