// A whole full upgrade of a used virtual handset on a pseudo-terminal, with a 16 MiB NOR image
// and the waits shrunk by --time-scale 0.01 (TN6200_BENCH_SCALE overrides): the time of each
// phase as the progress window's status line shows it, the burn rate, and the count of
// exchanges. One iteration; the phases are printed as they were seen.
#include "api/context.h"
#include "bench/pty_platform.h"
#include "nv/nv_backup_lists.h"
#include "sim/holdings.h"
#include "sim/pty_server.h"
#include "sim/test_image.h"
#include "ui/recording_operator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tn6200;
using Clock = std::chrono::steady_clock;

// Notes the moment the status line changes.
struct PhaseClock : RecordingOperator {
    // Each entry is a status text and the moment it appeared. A phase runs from its entry to the
    // next entry's time, or to the end of the upgrade for the last entry.
    std::vector<std::pair<std::string, Clock::time_point>> changes;
    void ShowProgress(const ProgressWindow& window) override
    {
        auto it = window.fields.find(kFieldStatus);
        // A window without a status field counts as the empty text, which is kept as a phase of
        // its own.
        const std::string status = it != window.fields.end() ? it->second : std::string();
        // Only a change of text is noted: three calls with "Burning ..." followed by one with "NV
        // Writing..." give two entries.
        if (changes.empty() || changes.back().first != status)
            changes.emplace_back(status, Clock::now());
    }
};

double Scale()
{
    const char* v = std::getenv("TN6200_BENCH_SCALE");
    // When the variable is unset the scale is 0.01. When it is set, atof parses it, so text that
    // is not a number gives 0. A value of exactly 1 makes PtyPlatform use the real clock.
    return v != nullptr ? std::atof(v) : 0.01;
}

void BM_FullUpgrade16MiB(benchmark::State& state)
{
    const double scale = Scale();
    // The process id keeps two runs at once from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tn6200-bench-upgrade-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "backup");
    sim::NorImageOptions opts;
    // 16 << 20 = 16,777,216 bytes, which is also the numerator of burn_MBps.
    opts.size = 16u << 20;
    opts.versionDir = "TN6200V2";
    const std::string image = (folder / "TN6200V2.BIN").string();
    std::string error;
    if (!sim::WriteNorImage(image, opts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        sim::HandsetConfig cfg;
        cfg.flashKeepBytes = 4096;
        sim::VirtualHandset handset(cfg);
        sim::PtyServer server(handset, scale);
        if (!server.Open(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<int> userItems;
        for (const auto& e : NvListEntries(NvList::B))
            userItems.push_back(e.item);
        // The handset is given the items of backup list B, which makes it the used handset that
        // the upgrade runs against.
        sim::MakeUsed(handset, userItems);
        server.Start();

        bench::PtyPlatform p(server.DevicePath(), scale);
        PhaseClock op;
        // PhaseClock replaces the platform's silent operator, so it sees every progress window.
        p.env.op = &op;
        p.env.modulePath = (folder / "TN6200.so").string();
        Context ctx(p.env);
        UpgradeArgs args;
        args.caller.mode = 2;
        args.imagePath = image;
        args.backupFolder = (folder / "backup").string();
        const auto start = Clock::now();
        const int result = ctx.upgrade.Upgrade(args).result;
        // Only Upgrade is timed; the server is stopped after end is taken, so its shutdown is not
        // counted.
        const auto end = Clock::now();
        server.Stop();
        if (result != 1) {
            state.SkipWithError(("upgrade failed: " + std::to_string(result)).c_str());
            return;
        }
        // Time per status text (a text seen again adds to its total).
        std::map<std::string, double> seconds;
        std::vector<std::string> order;
        for (std::size_t i = 0; i < op.changes.size(); ++i) {
            // Example: "A" at 0 s, "B" at 2 s, "A" at 5 s and the end at 6 s give A = 2 + 1 = 3 s
            // and B = 3 s.
            const auto until = i + 1 < op.changes.size() ? op.changes[i + 1].second : end;
            const auto& name = op.changes[i].first;
            // The map sorts by name, so order keeps the texts in the order they were first seen.
            if (!seconds.count(name))
                order.push_back(name);
            seconds[name] += std::chrono::duration<double>(until - op.changes[i].second).count();
        }
        std::printf("phases (status line, seconds):\n");
        for (const auto& name : order)
            std::printf("  %-24s %8.2f\n", name.c_str(), seconds[name]);
        // operator[] inserts 0 for a text that never appeared, so a missing phase reports 0 and
        // burn_MBps stays 0 instead of dividing by zero.
        const double burn = seconds["Burning ..."];
        state.counters["total_s"] = std::chrono::duration<double>(end - start).count();
        state.counters["nv_read_s"] = seconds["NV Reading..."];
        state.counters["efs_read_s"] = seconds["EFS Reading..."];
        state.counters["burn_s"] = burn;
        // Decimal megabytes: 16,777,216 bytes burned in 4 s give 4.19.
        state.counters["burn_MBps"] = burn > 0 ? opts.size / burn / 1e6 : 0;
        state.counters["nv_write_s"] = seconds["NV Writing..."];
        state.counters["exchanges"] = handset.TotalRequests();
    }
    std::error_code ec;
    // With the error_code overload, a failed removal is ignored instead of throwing.
    std::filesystem::remove_all(folder, ec);
}

BENCHMARK(BM_FullUpgrade16MiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
