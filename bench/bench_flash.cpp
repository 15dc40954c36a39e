// The flash download engine against the virtual handset on a pseudo-terminal, the handset in a
// process of its own:
// - the burn phase of FlashNor for a 16 MiB image, real clock (target: at least 4 MB/s);
// - the peak resident memory of the library's process while FlashNand writes a 64 MiB image
//   (target: under 32 MiB; the image is mapped, not copied, and the NAND records are streamed).
#include "api/context.h"
#include "bench/pty_platform.h"
#include "sim/pty_server.h"
#include "sim/test_image.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tn6200;

// A virtual handset served on a pseudo-terminal by a child process, until destruction.
class HandsetProcess {
public:
    HandsetProcess()
    {
        int pipeFd[2];
        if (::pipe(pipeFd) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeFd[0]);
            sim::VirtualHandset handset;
            sim::PtyServer server(handset);
            std::string error;
            std::string line = server.Open(error) ? server.DevicePath() : std::string();
            line += "\n";
            if (::write(pipeFd[1], line.data(), line.size()) < 0)
                _exit(1);
            ::close(pipeFd[1]);
            std::atomic<bool> never{false};
            server.Serve(never);
            _exit(0);
        }
        ::close(pipeFd[1]);
        char c;
        while (::read(pipeFd[0], &c, 1) == 1 && c != '\n')
            device_.push_back(c);
        ::close(pipeFd[0]);
    }
    ~HandsetProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Device() const { return device_; }

private:
    pid_t pid_ = -1;
    std::string device_;
};

using Platform = bench::PtyPlatform;

std::string TempImage(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".bin")).string();
}

// Peak resident memory in KiB (VmHWM), and a fresh start for it where the system allows.
long PeakRssKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_FlashNorBurn16MiB(benchmark::State& state)
{
    constexpr std::uint64_t kSize = 16u << 20;
    const std::string path = TempImage("tn6200-bench-nor");
    sim::NorImageOptions opts;
    opts.size = kSize;
    std::string error;
    if (!sim::WriteNorImage(path, opts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    HandsetProcess handset;
    if (handset.Device().empty()) {
        state.SkipWithError("no pseudo-terminal for the handset");
        return;
    }
    Platform p(handset.Device(), 1.0);
    Context ctx(p.env);
    ctx.dl.m_strImagePath = path;
    if (ctx.dl.LoadImage() != 1 || ctx.link.OpenPort(0) != 1 || ctx.dl.SwitchToDownloadMode() != 1) {
        state.SkipWithError("the handset did not enter download mode");
        return;
    }
    ctx.link.m_Comm.SetComBaudRate(115200);
    int failures = 0;
    for (auto _ : state)
        failures += ctx.dl.BurnNorImage() == 1 ? 0 : 1;
    const double bytes = static_cast<double>(kSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
    ctx.link.ClosePort();
    std::filesystem::remove(path);
}
BENCHMARK(BM_FlashNorBurn16MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlashNand64MiBPeakMemory(benchmark::State& state)
{
    constexpr std::uint64_t kSize = 64u << 20;
    const std::string path = TempImage("tn6200-bench-nand");
    sim::NandImageOptions opts;
    opts.size = kSize;
    std::string error;
    if (!sim::WriteNandImage(path, opts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    HandsetProcess handset;
    if (handset.Device().empty()) {
        state.SkipWithError("no pseudo-terminal for the handset");
        return;
    }
    // The sequence's own waits (and the 40 s mode-reset wait) shrink; memory does not care.
    Platform p(handset.Device(), 0.01);
    int failures = 0;
    long before = 0;
    long peak = 0;
    for (auto _ : state) {
        Context ctx(p.env);
        ctx.dl.m_strImagePath = path;
        ResetPeakRss();
        before = PeakRssKiB();
        if (ctx.dl.LoadImage() != 1 || ctx.link.OpenPort(0) != 1 || !ctx.dl.IsNandImage() ||
            ctx.dl.FlashNand() != 1)
            ++failures;
        peak = PeakRssKiB();
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["rss_at_start_MiB"] = static_cast<double>(before) / 1024.0;
    state.counters["failures"] = failures;
    std::filesystem::remove(path);
}
BENCHMARK(BM_FlashNand64MiBPeakMemory)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
