// Jobs measured against the wire: the in-process virtual handset on a paced line (115,200
// bit/s, ten bits a byte, both directions; TN6200_WIRE_RATE changes the rate) with a USB
// adapter's latency timer of 0, 1 or 16 ms, all on the virtual clock, so a job of minutes on the
// line costs seconds. The time of each benchmark is the line's time (manual time).
//
// For each transfer:
//   payload_share  the payload's bytes over what the line carries in that time (11,520 bytes/s)
//   proto_limit    the payload's share of the bytes that crossed the line in both directions:
//                  the best a request-and-answer protocol can do on a half-used duplex line
//   of_limit       payload_share / proto_limit: the wire's time over the job's time (goal 97 %)
//   pauses_s       the library's own waits (its fixed pauses and 1 ms polls)
// The full upgrade also prints its phases (the progress window's status line): time, wire time
// and pauses each. bench/wire.sh runs them all.
#include "api/context.h"
#include "nv/nv_backup_lists.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/environment.h"
#include "platform/operator.h"
#include "platform/port_list.h"
#include "platform/profile.h"
#include "platform/serial_port_memory.h"
#include "sim/efs.h"
#include "sim/holdings.h"
#include "sim/test_image.h"
#include "sim/virtual_handset.h"
#include "ui/recording_operator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tn6200;
namespace fs = std::filesystem;

std::uint32_t Rate()
{
    const char* v = std::getenv("TN6200_WIRE_RATE");
    const long r = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
    return r >= 300 ? static_cast<std::uint32_t>(r) : 115200u;
}

// The library's clock: the line's virtual clock, with the library's own waits added up (the
// line's waits for bytes go to the virtual clock directly and are not counted).
class PauseCountingClock : public platform::Clock {
public:
    explicit PauseCountingClock(platform::VirtualClock& inner) : inner_(inner) {}
    std::uint64_t NowMs() override { return inner_.NowMs(); }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            pausedMs += static_cast<std::uint64_t>(ms);
        inner_.SleepMs(ms);
    }
    std::tm LocalTime() override { return inner_.LocalTime(); }
    std::uint64_t pausedMs = 0;

private:
    platform::VirtualClock& inner_;
};

// Notes the status line's changes with the line's counters at that moment.
struct Mark {
    std::uint64_t ms = 0;
    std::uint64_t fromPc = 0;
    std::uint64_t toPc = 0;
    std::uint64_t pausedMs = 0;
};

struct PhaseRecorder : RecordingOperator {
    std::function<Mark()> now;
    std::vector<std::pair<std::string, Mark>> changes;
    void ShowProgress(const ProgressWindow& window) override
    {
        auto it = window.fields.find(kFieldStatus);
        const std::string status = it != window.fields.end() ? it->second : std::string();
        if (now && (changes.empty() || changes.back().first != status))
            changes.emplace_back(status, now());
    }
};

// A library instance and the handset on a paced line, all on one virtual clock.
struct WireRig {
    platform::VirtualClock clock;
    PauseCountingClock libClock{clock};
    platform::ProfileStore profile;
    platform::RecordingDebugSink debug;
    platform::MemorySerialOpener ports;
    PhaseRecorder op;
    platform::SystemPortLister lister;
    platform::Environment env;
    platform::MemoryLine line{clock};
    sim::VirtualHandset handset;
    std::uint32_t rate;
    fs::path folder;
    std::unique_ptr<Context> ctx;

    WireRig(sim::HandsetConfig cfg, std::uint32_t latencyMs) : handset(std::move(cfg)), rate(Rate())
    {
        line.SetPacing(rate, latencyMs);
        ports.Attach(0, &line);
        handset.SetClock([this] { return line.PeerNowMs(); });
        handset.SetOutput([this](const std::uint8_t* d, std::size_t n) { line.SendToPc(d, n); });
        line.OnPcWrite([this](const std::uint8_t* d, std::size_t n, const platform::LineSettings& s) {
            handset.Receive(d, n, s.baud);
        });
        line.SetPresence([this] { return handset.PortPresent(); });
        folder = fs::temp_directory_path() / ("tn6200-bench-wire-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        env.clock = &libClock;
        env.profile = &profile;
        env.debug = &debug;
        env.serial = &ports;
        env.op = &op;
        env.portLister = &lister;
        env.modulePath = (folder / "TN6200.so").string();
        op.now = [this] { return Now(); };
        ctx = std::make_unique<Context>(env);
        ctx->link.SetCallerInfo(2, 0, 0, 0, 0);
    }
    ~WireRig()
    {
        ctx.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    Mark Now() { return {clock.NowMs(), line.BytesFromPc(), line.BytesToPc(), libClock.pausedMs}; }
    double WireSeconds(const Mark& a, const Mark& b) const
    {
        return static_cast<double>((b.fromPc - a.fromPc) + (b.toPc - a.toPc)) * 10.0 / rate;
    }
};

// The counters of a transfer of `payload` bytes between two marks; the benchmark's time is the
// line's.
void Report(benchmark::State& state, WireRig& rig, const Mark& a, const Mark& b, double payload)
{
    const double seconds = static_cast<double>(b.ms - a.ms) / 1000.0;
    const double wire = rig.WireSeconds(a, b);
    const double crossed = static_cast<double>((b.fromPc - a.fromPc) + (b.toPc - a.toPc));
    const double share = seconds > 0 ? payload / (seconds * rig.rate / 10.0) : 0;
    const double limit = crossed > 0 ? payload / crossed : 0;
    state.SetIterationTime(seconds);
    state.counters["line_s"] = seconds;
    state.counters["wire_s"] = wire;
    state.counters["payload_share_%"] = 100.0 * share;
    state.counters["proto_limit_%"] = 100.0 * limit;
    state.counters["of_limit_%"] = limit > 0 ? 100.0 * share / limit : 0;
    state.counters["pauses_s"] = static_cast<double>(b.pausedMs - a.pausedMs) / 1000.0;
    state.counters["bytes_to_handset"] = static_cast<double>(b.fromPc - a.fromPc);
    state.counters["bytes_to_pc"] = static_cast<double>(b.toPc - a.toPc);
}

std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 29 + seed);
    return b;
}

// efs get of a 1 MiB file, as the command runs it: DM-mode entry that leaves the handset online,
// then the copy. The counters are the copy's; command_s is the whole command's line time.
void BM_EfsGet1MiB(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    sim::HandsetConfig cfg;
    cfg.efs.defaultTree = false;
    // The chunk size follows the software version: these versions are read in 2048-byte chunks.
    cfg.versionDir = chunk == 2048 ? "T80KPV01" : "TN6200V1";
    constexpr std::size_t kBytes = 1u << 20;
    for (auto _ : state) {
        WireRig rig(cfg, static_cast<std::uint32_t>(state.range(1)));
        sim::Efs(rig.handset).PutFile("/big.bin", Pattern(kBytes, 3));
        const Mark a = rig.Now();
        if (rig.ctx->link.EnterDmModeFast(0, false) != 1) {
            state.SkipWithError("no DM mode");
            return;
        }
        const Mark b = rig.Now();
        const std::string pc = (rig.folder / "big.bin").string();
        if (rig.ctx->efs.EfsReadFile("/big.bin", pc) != 0 || fs::file_size(pc) != kBytes) {
            state.SkipWithError("the copy failed");
            return;
        }
        const Mark c = rig.Now();
        Report(state, rig, b, c, kBytes);
        state.counters["command_s"] = static_cast<double>(c.ms - a.ms) / 1000.0;
        state.counters["exchanges"] = rig.handset.TotalRequests();
    }
}
BENCHMARK(BM_EfsGet1MiB)
    ->ArgNames({"chunk", "usb_ms"})
    ->ArgsProduct({{512, 2048}, {0, 1, 16}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The burn of a 1 MiB NOR image in download mode (2048-byte blocks at 115,200 bit/s).
void BM_NorBurn1MiB(benchmark::State& state)
{
    constexpr std::uint64_t kBytes = 1u << 20;
    for (auto _ : state) {
        sim::HandsetConfig cfg;
        cfg.flashKeepBytes = 4096;
        WireRig rig(cfg, static_cast<std::uint32_t>(state.range(0)));
        sim::NorImageOptions opts;
        opts.size = kBytes;
        const std::string image = (rig.folder / "nor.bin").string();
        std::string error;
        if (!sim::WriteNorImage(image, opts, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto& dl = rig.ctx->dl;
        dl.m_strImagePath = image;
        if (dl.LoadImage() != 1 || rig.ctx->link.OpenPort(0) != 1 || dl.EnterDownloadSession() != 1) {
            state.SkipWithError("no download mode");
            return;
        }
        const Mark a = rig.Now();
        if (dl.BurnNorImage() != 1) {
            state.SkipWithError("the burn failed");
            return;
        }
        Report(state, rig, a, rig.Now(), kBytes);
    }
}
BENCHMARK(BM_NorBurn1MiB)->ArgName("usb_ms")->Arg(0)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A NAND flash of a 4 MiB image (page records of 528 bytes): the burn, and the whole sequence
// (command_s).
void BM_NandFlash4MiB(benchmark::State& state)
{
    constexpr std::uint64_t kBytes = 4u << 20;
    for (auto _ : state) {
        WireRig rig({}, static_cast<std::uint32_t>(state.range(0)));
        sim::NandImageOptions opts;
        opts.size = kBytes;
        const std::string image = (rig.folder / "nand.bin").string();
        std::string error;
        if (!sim::WriteNandImage(image, opts, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto& dl = rig.ctx->dl;
        dl.m_strImagePath = image;
        // Images are told apart by size (NAND from 32 MiB); FlashNand takes the smaller one as
        // NAND page records all the same.
        if (dl.LoadImage() != 1 || rig.ctx->link.OpenPort(0) != 1) {
            state.SkipWithError("the image cannot be loaded");
            return;
        }
        rig.ctx->progress.OpenProgress(); // its status line marks the burn
        const Mark a = rig.Now();
        if (dl.FlashNand() != 1) {
            state.SkipWithError("the flash failed");
            return;
        }
        const Mark b = rig.Now();
        // The burn: from the first burning status (code image, then EFS image) to the status
        // that follows the last one.
        Mark burnStart = a;
        Mark burnEnd = b;
        bool started = false;
        const auto& ch = rig.op.changes;
        for (std::size_t i = 0; i < ch.size(); ++i)
            if (ch[i].first.find("Burning") != std::string::npos) {
                if (!started)
                    burnStart = ch[i].second;
                started = true;
                burnEnd = i + 1 < ch.size() ? ch[i + 1].second : b;
            }
        Report(state, rig, burnStart, burnEnd, kBytes);
        state.counters["command_s"] = static_cast<double>(b.ms - a.ms) / 1000.0;
    }
}
BENCHMARK(BM_NandFlash4MiB)->ArgName("usb_ms")->Arg(0)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// nv backup: DM-mode entry (offline, as the job's), then every item of the backup lists with the
// user items; the payload is the items' 128-byte data fields.
void BM_NvBackup(benchmark::State& state)
{
    for (auto _ : state) {
        WireRig rig({}, static_cast<std::uint32_t>(state.range(0)));
        const Mark a = rig.Now();
        if (rig.ctx->link.EnterDmModeFast(0) != 1) {
            state.SkipWithError("no DM mode");
            return;
        }
        const Mark b = rig.Now();
        const int before = rig.handset.RequestCount(0x26);
        if (rig.ctx->nvBackup.ReadAll(true) != 1) {
            state.SkipWithError("the read failed");
            return;
        }
        const Mark c = rig.Now();
        const int reads = rig.handset.RequestCount(0x26) - before;
        Report(state, rig, b, c, 128.0 * reads);
        state.counters["items"] = reads;
        state.counters["command_s"] = static_cast<double>(c.ms - a.ms) / 1000.0;
    }
}
BENCHMARK(BM_NvBackup)->ArgName("usb_ms")->Arg(0)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The full upgrade of a used handset with a NOR image (TN6200_WIRE_IMAGE_MIB, default 4): its
// time against its bytes at the line rate, the handset's restarts and the library's pauses, and
// its phases.
void BM_FullUpgrade(benchmark::State& state)
{
    const char* mib = std::getenv("TN6200_WIRE_IMAGE_MIB");
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(mib != nullptr ? std::max(1, std::atoi(mib)) : 4) << 20;
    for (auto _ : state) {
        sim::HandsetConfig cfg;
        cfg.flashKeepBytes = 4096;
        WireRig rig(cfg, static_cast<std::uint32_t>(state.range(0)));
        std::vector<int> userItems;
        for (const auto& e : NvListEntries(NvList::B))
            userItems.push_back(e.item);
        sim::MakeUsed(rig.handset, userItems);
        sim::NorImageOptions opts;
        opts.size = imageBytes;
        opts.versionDir = "TN6200V2";
        const std::string image = (rig.folder / "TN6200V2.BIN").string();
        std::string error;
        if (!sim::WriteNorImage(image, opts, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        fs::create_directories(rig.folder / "backup");
        UpgradeArgs args;
        args.caller.mode = 2;
        args.imagePath = image;
        args.backupFolder = (rig.folder / "backup").string();
        const Mark a = rig.Now();
        const int result = rig.ctx->upgrade.Upgrade(args).result;
        const Mark b = rig.Now();
        if (result != 1) {
            state.SkipWithError(("upgrade failed: " + std::to_string(result)).c_str());
            return;
        }
        Report(state, rig, a, b, static_cast<double>(imageBytes));
        const double total = static_cast<double>(b.ms - a.ms) / 1000.0;
        const double wire = rig.WireSeconds(a, b);
        const double pauses = static_cast<double>(b.pausedMs - a.pausedMs) / 1000.0;

        // Time, wire time and pauses per status text (a text seen again adds to its total).
        struct Phase {
            double s = 0, wire = 0, paused = 0;
        };
        std::map<std::string, Phase> phases;
        std::vector<std::string> order;
        const auto& ch = rig.op.changes;
        for (std::size_t i = 0; i < ch.size(); ++i) {
            const Mark& from = ch[i].second;
            const Mark& to = i + 1 < ch.size() ? ch[i + 1].second : b;
            if (!phases.count(ch[i].first))
                order.push_back(ch[i].first);
            auto& p = phases[ch[i].first];
            p.s += static_cast<double>(to.ms - from.ms) / 1000.0;
            p.wire += rig.WireSeconds(from, to);
            p.paused += static_cast<double>(to.pausedMs - from.pausedMs) / 1000.0;
        }
        // The handset's restarts: the phases that wait for them (after the download's reset and
        // after the last one). The library's fixed pauses: its waits outside them.
        double restartWaits = 0;
        double restartPauses = 0;
        for (const char* name : {"Reset ...", "Mode Reset ..."}) {
            restartWaits += phases[name].s - phases[name].wire;
            restartPauses += phases[name].paused;
        }
        const double fixedPauses = pauses - restartPauses;
        state.counters["restarts"] = rig.handset.State().resets;
        state.counters["wire_%"] = 100.0 * wire / total;
        state.counters["restart_wait_%"] = 100.0 * restartWaits / total;
        state.counters["fixed_pauses_%"] = 100.0 * fixedPauses / total;
        state.counters["other_%"] = 100.0 * (total - wire - restartWaits - fixedPauses) / total;
        std::printf("full upgrade, %llu MiB image, %u bit/s, USB latency %lld ms: %.1f s (wire %.1f s, library "
                    "pauses %.1f s, %d restarts of %.1f s each)\n",
                    static_cast<unsigned long long>(imageBytes >> 20), rig.rate, static_cast<long long>(state.range(0)),
                    total, wire, pauses, rig.handset.State().resets, rig.handset.Config().restartMs / 1000.0);
        std::printf("  %-28s %9s %9s %9s\n", "status line", "time_s", "wire_s", "pauses_s");
        for (const auto& name : order)
            std::printf("  %-28s %9.2f %9.2f %9.2f\n", name.empty() ? "(none)" : name.c_str(), phases[name].s,
                        phases[name].wire, phases[name].paused);
    }
}
BENCHMARK(BM_FullUpgrade)->ArgName("usb_ms")->Arg(0)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
