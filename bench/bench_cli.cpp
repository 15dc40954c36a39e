// Whole tn6200 commands as a user runs them, each in a process of its own, against `tn6200 sim`
// in another process on a pseudo-terminal: wall time per command, with the waits as they are
// (scale 100 = 1.0) and with --time-scale 0.01 (scale 1). The handset is in DM mode, as it is
// after its first command.
#include <benchmark/benchmark.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed at the end.
struct Folder {
    fs::path path;
    Folder()
    {
        std::string templ = (fs::temp_directory_path() / "tn6200-bench-cli-XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr)
            path = templ;
    }
    ~Folder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

void WriteFile(const fs::path& p, std::size_t bytes, unsigned seed)
{
    fs::create_directories(p.parent_path());
    std::vector<char> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(i * 31 + seed);
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Runs tn6200 with the arguments; its output is discarded. The exit status.
int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string cli = TN6200_CLI_PATH;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, cli.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `tn6200 sim --state DIR` in its own process; the device it serves on.
struct Sim {
    pid_t pid = 0;
    std::string device;

    explicit Sim(const fs::path& state)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::string cli = TN6200_CLI_PATH;
        std::string sim = "sim";
        std::string opt = "--state";
        std::string dir = state.string();
        char* argv[] = {cli.data(), sim.data(), opt.data(), dir.data(), nullptr};
        if (posix_spawn(&pid, cli.c_str(), &fa, nullptr, argv, environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            device.push_back(c);
        ::close(out[0]);
    }
    ~Sim()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
};

// The configuration folder of the runs, never the user's own.
struct Home {
    Folder folder;
    Home() { ::setenv("TN6200_HOME", folder.path.c_str(), 1); }
};

std::vector<std::string> Scaled(int scalePercent, std::vector<std::string> args)
{
    if (scalePercent != 100)
        args.insert(args.begin(), {"--time-scale", std::to_string(scalePercent / 100.0)});
    return args;
}

// Runs the command once untimed (the handset then is offline in DM mode, as after any first
// command), then times it.
void TimeCommand(benchmark::State& state, const std::vector<std::string>& args)
{
    if (Run(args) != 0) {
        state.SkipWithError("the command failed");
        return;
    }
    int failures = 0;
    for (auto _ : state)
        failures += Run(args) == 0 ? 0 : 1;
    state.counters["failures"] = failures;
}

void BM_CliNvRead(benchmark::State& state)
{
    Home home;
    Folder state_;
    Sim sim(state_.path);
    TimeCommand(state, Scaled(static_cast<int>(state.range(0)), {"nv", "read", "--port", sim.device, "0"}));
}
BENCHMARK(BM_CliNvRead)->Arg(100)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// efs get of a file of range(0) MiB.
void BM_CliEfsGet(benchmark::State& state)
{
    Home home;
    Folder handset;
    Folder pc;
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    WriteFile(handset.path / "big.bin", bytes, 5);
    Sim sim(handset.path);
    TimeCommand(state, Scaled(static_cast<int>(state.range(1)),
                              {"efs", "get", "--port", sim.device, "/big.bin", (pc.path / "big.bin").string()}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CliEfsGet)
    ->Args({1, 100})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// efs backup of a tree of 200 files of 20 KiB in 10 folders.
void BM_CliEfsBackup(benchmark::State& state)
{
    Home home;
    Folder handset;
    Folder pc;
    for (int d = 0; d < 10; ++d)
        for (int f = 0; f < 20; ++f)
            WriteFile(handset.path / ("d" + std::to_string(d)) / ("file" + std::to_string(f) + ".bin"), 20 << 10,
                      static_cast<unsigned>(d * 20 + f));
    Sim sim(handset.path);
    TimeCommand(state,
                Scaled(static_cast<int>(state.range(0)), {"efs", "backup", "--port", sim.device, "--folder", pc.path.string()}));
}
BENCHMARK(BM_CliEfsBackup)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
