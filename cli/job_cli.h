#pragma once
// What every job command shares: its options (--port, --com, --spc, --mode, --json), giving the
// library this run's environment and registering as its host before the job, and printing the
// job's result, its error texts and the step log.
#include "api/job_interface.h"
#include "cli/commands.h"
#include "cli/interrupt.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tn6200 {
class Context;
}

namespace tn6200::cli {

struct JobOptions {
    std::string port;
    int com = 0;
    std::string spc;
    int mode = 2;
    bool json = false;
    // The built-in placeholders may stand in for the key files (commands that write them).
    bool placeholderKeys = false;
};

// Adds the shared options to a job command (--port required unless told otherwise).
void AddJobOptions(CLI::App* cmd, JobOptions& o, bool portRequired = true);
// Adds --placeholder-keys to a command whose job writes the key files.
void AddPlaceholderKeysOption(CLI::App* cmd, JobOptions& o);

class JobRun {
public:
    // end: whether the job's last step resets the handset (an interrupted job that took the
    // handset offline then has it reset).
    JobRun(CommandContext& ctx, const JobOptions& opts, std::string command, JobEnd end = JobEnd::Leave);
    // The library on this run's environment, the port resolved, host mode registered, Ctrl-C
    // taken over; false (with the reason printed and the exit status set) when the port names
    // nothing usable.
    bool Start();
    int PortIndex() const { return index_; }
    // The port as the command line named it (for commands printed for the operator).
    const std::string& PortText() const { return opts_.port; }
    // The library instance the jobs run on, and the handset they work on (the mode, port and
    // code of the options).
    Context& Library();
    JobTarget Target() const;
    // Prints the job's outcome and sets the exit status. extra: more fields for the JSON output
    // and lines for the text output (each command's own, made from the outcome). A job that
    // ended with its line gone, or with an exchange the operator stopped, did not do its work
    // whatever it returned. A job that ends with 0 (no error number: a refused file, a failed
    // step of the silent family) prints its reason in place of "failed with error 0". After an
    // interrupt the handset is put back, its state printed and the status is 130.
    void Finish(const JobOutcome& outcome, const nlohmann::json& extra = nlohmann::json::object());
    // A step of the command's own before the job failed: prints "tn6200 <command>: <what>"
    // with the line's cause, puts the handset back after an interrupt, sets the exit status.
    void Fail(const std::string& what);
    // What the registration hands to the jobs besides the buffers (set before Start): the
    // script folder text, the option word, the script value and the script part mask.
    struct HostWords {
        std::string scriptFileText;
        int optionWord = 0;
        int scriptValue = 0;
        int scriptPartMask = 0;
    };
    HostWords hostWords;

private:
    CommandContext& ctx_;
    JobOptions opts_;
    std::string command_;
    JobEnd end_;
    std::optional<InterruptScope> interrupts_;
    int index_ = 0;
};

// The run's platform services, made on first use and kept for the life of the process (the
// library's own instance runs on them until the process ends).
CliEnv& RunEnvironment(const GlobalOptions& global);

} // namespace tn6200::cli
