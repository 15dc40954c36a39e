// The service records on the bench's SQLite file: a job's two writes (started, then ended with a
// file's fingerprint) as a station's job process makes them, and the SHA-256 of a backup-sized
// file.
#include "records/file_print.h"
#include "records/sha256.h"
#include "records/sqlite_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tn6200::records;

// This makes a fresh temporary folder through mkdtemp, which fills in the XXXXXX in place. It
// returns an empty string if the folder cannot be made.
std::string Folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tn6200-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Each iteration stores one new job twice under the same fresh id: revision 1 in the started
// state, then revision 2 in the ended state with a result and one file entry.
void JobRecordPair(benchmark::State& state)
{
    const std::string dir = Folder();
    std::string error;
    auto store = SqliteStore::Open(dir + "/records.db", error);
    if (!store) {
        state.SkipWithError(error.c_str());
        return;
    }
    JobRecord r;
    r.station = "bench-1";
    r.port = "COM3 (/dev/ttyUSB0)";
    r.job = "upgrade";
    r.options = {"upgrade", "image.bin", "--spc", "(hidden)"};
    long n = 0;
    for (auto _ : state) {
        r.id = NewRecordId();
        r.revision = 1;
        r.state = kStarted;
        r.startedAt = RecordTimeNow();
        // Clearing the result and files keeps the previous job's ended values out of this job's
        // started write.
        r.result.reset();
        r.files.clear();
        store->Put(r, error);
        r.revision = 2;
        r.state = kEnded;
        r.endedAt = RecordTimeNow();
        r.result = 1;
        r.esn = "9f3a2c41";
        // The fingerprint is 64 characters long, the length of a SHA-256 hex digest. The size
        // 20864 matches the data hashed in Sha256Of20KiB.
        r.files = {{"nv_backup", "/srv/b.nvb", false, 20864, 0, std::string(64, 'a')}};
        store->Put(r, error);
        ++n;
    }
    // Each count here is a pair of Put calls, so writes per second are twice this figure.
    state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
    // The store is released before its folder and database file are removed.
    store.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(JobRecordPair)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Sha256Of20KiB(benchmark::State& state)
{
    // 20864 bytes is 20 KiB (20480) plus 384.
    const std::string data(20864, 'n');
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256Hex(data));
    state.SetBytesProcessed(state.iterations() * static_cast<long>(data.size()));
}
BENCHMARK(Sha256Of20KiB);

} // namespace
