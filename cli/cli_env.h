#pragma once
// The platform services of one command-line run: real (or scaled) clock, the profile under the
// configuration folder, termios ports through the port map, and the operator (the terminal, or
// silent for runs without one).
#include "platform/environment.h"
#include "platform/port_list.h"
#include "platform/serial_port_posix.h"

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
};

class CliEnv {
public:
    explicit CliEnv(const GlobalOptions& opts);
    platform::Environment& Env() { return env_; }
    platform::PosixSerialOpener& Ports() { return *ports_; }

    // PORT is "COMn" (through the port map) or a device path (then COM1, or COM<com> when
    // com > 0). Sets the port index; false with a reason when PORT names nothing usable.
    bool ResolvePort(const std::string& port, int com, int& index, std::string& error);
    // The text that names a port index for the operator: "COM3 (/dev/ttyUSB0)".
    std::string PortLabel(int index) const;

private:
    std::unique_ptr<platform::Clock> clock_;
    std::unique_ptr<platform::ProfileStore> profile_;
    std::unique_ptr<platform::DebugSink> debug_;
    std::unique_ptr<platform::PosixSerialOpener> ports_;
    std::unique_ptr<platform::Operator> op_;
    std::unique_ptr<platform::SystemPortLister> portList_;
    platform::Environment env_;
};

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130; // Ctrl-C or SIGTERM during a job

} // namespace tn6200::cli
