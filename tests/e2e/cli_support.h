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

// Run tn6200 with the arguments (and these environment variables set for it); waits for it to end.
RunResult RunCli(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {});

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
