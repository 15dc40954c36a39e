#pragma once
// The platform services of one command-line run: real (or scaled) clock, the profile under the
// configuration folder, termios ports through the port map, and the operator (the terminal, or
// silent for runs without one).
#include "platform/environment.h"
#include "platform/port_list.h"
#include "platform/serial_port_posix.h"
#include "ui/operator_ui.h"

#include <memory>
#include <string>

namespace tn6200::cli {

// Options every command shares.
struct GlobalOptions {
    double timeScale = 0; // 0: take TN6200_TIME_SCALE, else 1
    bool json = false;
    // Who shows the progress and answers questions: "terminal", "silent", or "auto" (the
    // terminal when stdin or stderr is one, else silent).
    std::string operatorMode = "auto";
    bool quiet = false;   // -q: only the outcome (no progress, no messages)
    bool verbose = false; // -v: the debug channel on stderr too
    bool yes = false;     // --yes: questions take the answer that lets the job go on
    // --backup-folder: where the files the command line writes by default go (the error login
    // file, the automatic backups); empty for the state folder.
    std::string backupFolder;
};

// Where the command line's own files go: --backup-folder when given, else $TN6200_HOME/state
// when TN6200_HOME is set, else $XDG_STATE_HOME/tn6200 (default ~/.local/state/tn6200).
std::string StateFolder(const GlobalOptions& opts);

class CliEnv {
public:
    explicit CliEnv(const GlobalOptions& opts);
    platform::Environment& Env() { return env_; }
    platform::PosixSerialOpener& Ports() { return *ports_; }

    // PORT is "COMn" (through the port map) or a device path (then COM1, or COM<com> when
    // com > 0). Sets the port index; false with a reason when PORT names nothing usable.
    bool ResolvePort(const std::string& port, int com, int& index, std::string& error);
    // The text that names a port index for the operator, as the user gave it: the device path
    // given, or "COM3 (/dev/ttyUSB0)" for a COMn name.
    std::string PortLabel(int index) const;
    // The folder the error login file and the automatic backups go to (made on first use).
    const std::string& StateFolderPath() const { return stateFolder_; }

private:
    std::unique_ptr<platform::Clock> clock_;
    std::unique_ptr<platform::ProfileStore> profile_;
    std::unique_ptr<platform::DebugSink> debug_;
    std::unique_ptr<platform::PosixSerialOpener> ports_;
    std::unique_ptr<OperatorUi> shown_;
    std::unique_ptr<platform::Operator> op_;
    std::unique_ptr<platform::SystemPortLister> portList_;
    platform::Environment env_;
    std::string stateFolder_;
    std::string givenDevice_; // the device path the user gave ("" for COMn)
};

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130; // Ctrl-C or SIGTERM during a job

} // namespace tn6200::cli
