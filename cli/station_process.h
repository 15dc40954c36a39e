// One job process of the station: tn6200 run again for one port, in a process group of its own
// (so that the terminal's Ctrl-C reaches only the station, which passes it on once), with its
// stdout (the job's JSON record) and stderr (progress records and error lines) on pipes.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace tn6200::cli {

class JobProcess {
public:
    JobProcess() = default;
    ~JobProcess();
    JobProcess(const JobProcess&) = delete;
    JobProcess& operator=(const JobProcess&) = delete;

    // Starts the program with the arguments (argv[0] included); false with the reason.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The pipes still open (-1 once closed), for poll.
    int OutFd() const { return out_; }
    int ErrFd() const { return err_; }
    // Reads what a pipe holds: complete stderr lines go to lines; stdout is kept whole. Closes
    // a pipe at its end.
    void ReadOut();
    void ReadErr(std::vector<std::string>& lines);
    // Both pipes closed: waits for the process; its exit status (128 + n for a signal n) and
    // peak memory in KiB.
    bool PipesClosed() const { return out_ < 0 && err_ < 0; }
    void Reap(int& status, long& maxRssKib);
    void Signal(int sig);
    const std::string& Out() const { return stdout_; }
    // Stderr lines that were not records: the job's own error lines.
    std::vector<std::string> errorLines;

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string stdout_;
    std::string errPartial_;
};

// The path of the running program (to start it again for each port).
std::string SelfProgram();

} // namespace tn6200::cli
