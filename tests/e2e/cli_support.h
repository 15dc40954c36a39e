#pragma once
// Running the tn6200 program and a virtual handset served by it, for end-to-end tests.
#include <string>
#include <utility>
#include <vector>

namespace tn6200::test {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Environment variables set for a program run by a test.
using Environment = std::vector<std::pair<std::string, std::string>>;

// tn6200 running in the background with its output collected, for a test that acts while it
// runs (an interrupt); killed if it still runs at the end.
class CliProcess {
public:
    // folder: the working folder it runs in ("" the test's own).
    explicit CliProcess(const std::vector<std::string>& args, const Environment& env = {},
                        const std::string& folder = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Collects output until stderr holds text (true), the program ends or timeoutMs passed.
    bool WaitForErr(const std::string& text, int timeoutMs);
    void Signal(int sig);
    // Collects output until the program ends; its exit status (-1 when a signal ended it).
    RunResult Wait();

private:
    // Reads what is there, waiting up to ms: 1 when something came, 0 when nothing did, -1 once
    // both pipes are closed.
    int Collect(int ms);

    int pid_ = -1;
    int fds_[2] = {-1, -1};
    RunResult result_;
};

// Run tn6200 with the arguments (and these environment variables set for it); waits for it to end.
RunResult RunCli(const std::vector<std::string>& args, const Environment& env = {});
// The same in another working folder.
RunResult RunCliIn(const std::string& folder, const std::vector<std::string>& args, const Environment& env = {});

// "tn6200 sim" in the background: the device path it prints, stopped on destruction.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args = {});
    ~SimProcess();
    const std::string& Device() const { return device_; }

private:
    int pid_ = -1;
    std::string device_;
};

} // namespace tn6200::test
