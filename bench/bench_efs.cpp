// A whole-tree EFS read (ReadEfsTree) of a 4 MiB tree of 200 files, and the copy of one 1 MiB
// file (EfsReadFile), from the virtual handset on a pseudo-terminal, real clock: MB/s, exchanges
// per file and per KiB. A file costs its attributes, open, the version query, close, and one
// exchange per chunk (512 bytes, or 2048 for the versions that take them).
#include "api/context.h"
#include "bench/pty_platform.h"
#include "sim/efs.h"
#include "sim/pty_server.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

// The tree is 10 folders of 20 files, 200 in all, sized from a 4 MiB total that the byte counters
// below reuse.
constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 20;
constexpr std::size_t kTreeBytes = 4u << 20;

// The argument picks the handset's version folder. 2048 selects "T80KPV01" and any other value
// selects "TN6200V1", so a chunk-size argument takes effect only through the version the handset
// reports.
void BM_ReadEfsTreeOverPty(benchmark::State& state)
{
    tn6200::sim::HandsetConfig cfg;
    cfg.efs.defaultTree = false;
    cfg.versionDir = state.range(0) == 2048 ? "T80KPV01" : "TN6200V1";
    tn6200::sim::VirtualHandset handset(cfg);
    // 4194304 / 200 truncates to 20971 bytes a file, so the tree actually holds 4194200 bytes,
    // slightly under the kTreeBytes used for MB/s.
    const std::size_t fileBytes = kTreeBytes / (kFolders * kFilesPerFolder);
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFilesPerFolder; ++f) {
            std::vector<std::uint8_t> bytes(fileBytes);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 13 + static_cast<std::size_t>(f) * 7 + static_cast<std::size_t>(d));
            // Paths take the form /dataD/fileF.bin, for example /data3/file7.bin for d = 3 and f =
            // 7.
            tn6200::sim::Efs(handset).PutFile("/data" + std::to_string(d) + "/file" + std::to_string(f) + ".bin", bytes);
        }

    tn6200::sim::PtyServer server(handset);
    std::string error;
    // The server is opened before it is started and before the device path is read. If it fails to
    // open, the benchmark is skipped and the handset and server are destroyed on return.
    if (!server.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    server.Start();
    tn6200::bench::PtyPlatform platform(server.DevicePath());
    auto lib = std::make_unique<tn6200::Context>(platform.env);
    lib->shared.noProgress = true;
    lib->link.SetCallerInfo(2, 0, 0, 0, 0);
    // OpenPort reports success as 1; any other value skips the run before a temporary folder is
    // made.
    if (lib->link.OpenPort(0) != 1) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "tn6200-bench-efs-XXXXXX").string();
    const std::string dir = ::mkdtemp(templ.data());

    int failures = 0;
    std::int64_t exchanges = 0;
    // The count is read under the handset's own mutex because the started server works on the same
    // handset while this thread reads it.
    const auto requests = [&handset] {
        std::lock_guard<std::mutex> lock(handset.Mutex());
        return handset.TotalRequests();
    };
    for (auto _ : state) {
        // The difference in the handset's request count around one call gives the exchanges of
        // that single tree read. ReadEfsTree reports success as 1.
        const int before = requests();
        failures += lib->efsDownload.ReadEfsTree(dir) == 1 ? 0 : 1;
        exchanges += requests() - before;
    }
    const double files = static_cast<double>(kFolders * kFilesPerFolder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTreeBytes));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTreeBytes / 1e6,
                                                benchmark::Counter::kIsRate);
    // This divides by 200 files per iteration. At 512-byte chunks a 20971-byte file needs 41 chunk
    // exchanges, before its attribute, open, version and close exchanges.
    state.counters["exchanges/file"] = static_cast<double>(exchanges) / (files * static_cast<double>(state.iterations()));
    state.counters["exchanges/KiB"] =
        static_cast<double>(exchanges) / (static_cast<double>(kTreeBytes) / 1024.0 * static_cast<double>(state.iterations()));
    // kIsRate divides the total by the elapsed real time, giving exchanges per second over all
    // iterations.
    state.counters["exchanges/s"] = benchmark::Counter(static_cast<double>(exchanges), benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
    lib->link.ClosePort();
    server.Stop();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing after the measurement is done.
    std::filesystem::remove_all(dir, ec);
}
// 512: the handset's usual chunks; 2048: a handset whose version takes the big chunks.
BENCHMARK(BM_ReadEfsTreeOverPty)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

namespace {

void BM_ReadFileOverPty(benchmark::State& state)
{
    // The file is 1 MiB (1048576 bytes), read whole into the temporary folder on each iteration.
    constexpr std::size_t kFileBytes = 1u << 20;
    tn6200::sim::HandsetConfig cfg;
    cfg.efs.defaultTree = false;
    cfg.versionDir = state.range(0) == 2048 ? "T80KPV01" : "TN6200V1";
    tn6200::sim::VirtualHandset handset(cfg);
    std::vector<std::uint8_t> bytes(kFileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 29 + 3);
    tn6200::sim::Efs(handset).PutFile("/big.bin", bytes);

    tn6200::sim::PtyServer server(handset);
    std::string error;
    if (!server.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    server.Start();
    tn6200::bench::PtyPlatform platform(server.DevicePath());
    auto lib = std::make_unique<tn6200::Context>(platform.env);
    lib->shared.noProgress = true;
    lib->link.SetCallerInfo(2, 0, 0, 0, 0);
    if (lib->link.OpenPort(0) != 1) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "tn6200-bench-file-XXXXXX").string();
    const std::string dir = ::mkdtemp(templ.data());
    int failures = 0;
    std::int64_t exchanges = 0;
    const auto requests = [&handset] {
        std::lock_guard<std::mutex> lock(handset.Mutex());
        return handset.TotalRequests();
    };
    for (auto _ : state) {
        const int before = requests();
        // Unlike ReadEfsTree, EfsReadFile reports success as 0.
        failures += lib->efs.EfsReadFile("/big.bin", dir + "/big.bin") == 0 ? 0 : 1;
        exchanges += requests() - before;
    }
    // This is 1024 KiB for each iteration.
    const double kib = static_cast<double>(kFileBytes) / 1024.0 * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
    state.counters["exchanges/KiB"] = static_cast<double>(exchanges) / kib;
    // The chunk count per iteration is 1048576 / range(0): 2048 chunks at 512 bytes and 512 chunks
    // at 2048. The amount above 1 is the file's fixed exchanges spread over its chunks.
    state.counters["exchanges/chunk"] =
        static_cast<double>(exchanges) / (kib * 1024.0 / static_cast<double>(state.range(0)));
    state.counters["failures"] = failures;
    lib->link.ClosePort();
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ReadFileOverPty)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
