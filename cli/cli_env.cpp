/*
 * Builds the services one command-line run needs and wires them into a single
 * platform::Environment. The constructor makes a clock, the profile store, a stderr debug sink, a
 * serial opener reading the profile's port map, the operator front end and a port lister, then
 * points env_ at each of them. StateFolder picks the folder for the library's own files.
 * ResolvePort turns the user's port text into a port index, binding a device path to that index
 * when needed. PortLabel names an index back, so call it after ResolvePort, which records the
 * device path the user gave.
 */
#include "cli/cli_env.h"

#include "cli/answers.h"
#include "platform/port_details.h"
#include "transport/port_discovery.h"
#include "platform/paths.h"
#include "ui/record_operator.h"
#include "ui/terminal_operator.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>

namespace tn6200::cli {

CliEnv::CliEnv(const GlobalOptions& opts)
{
    // A positive --time-scale overrides the environment value, and any scale other than exactly
    // 1.0 selects the scaled clock; for example, timeScale 0 with the environment giving 0.05
    // yields ScaledClock(0.05).
    const double scale = opts.timeScale > 0 ? opts.timeScale : platform::TimeScaleFromEnv();
    if (scale != 1.0)
        clock_ = std::make_unique<platform::ScaledClock>(scale);
    else
        clock_ = std::make_unique<platform::RealClock>();
    profile_ = std::make_unique<platform::ProfileStore>(platform::DefaultProfilePath());
    debug_ = opts.verbose ? std::make_unique<platform::StderrDebugSink>(true)
                          : std::make_unique<platform::StderrDebugSink>();
    // The opener keeps a raw pointer to the profile; profile_ is declared before ports_, so it is
    // built first and destroyed after it.
    ports_ = std::make_unique<platform::PosixSerialOpener>(profile_.get());
    // Progress and messages go to stderr unless -q or the silent operator: live on a terminal,
    // plain lines in a log. Questions are asked only where the operator sees them: stdin and
    // stderr both on the terminal.
    const bool out = ::isatty(2) == 1;
    // Asking needs both stdin and stderr on a terminal and is never enabled in quiet, silent or
    // records mode.
    const bool canAsk = out && ::isatty(0) == 1 && !opts.quiet &&
                        (opts.operatorMode == "auto" || opts.operatorMode == "terminal");
    // "records" is checked before quiet, so -q with operatorMode "records" still gets the record
    // operator.
    if (opts.operatorMode == "records")
        shown_ = std::make_unique<RecordOperator>(2);
    else if (opts.quiet || opts.operatorMode == "silent")
        shown_ = std::make_unique<SilentOperatorUi>();
    else
        shown_ = std::make_unique<TerminalOperator>(2, 0, out, canAsk);
    // shown_ is declared before op_, so the wrapped front end is destroyed after the operator
    // built on it.
    op_ = std::make_unique<AnsweringOperator>(*shown_, canAsk, opts.yes);
    portList_ = std::make_unique<platform::SystemPortLister>();
    env_.clock = clock_.get();
    env_.profile = profile_.get();
    env_.debug = debug_.get();
    env_.serial = ports_.get();
    env_.op = op_.get();
    env_.portLister = portList_.get();
    // The library writes its own files (the error login file, the automatic backups) beside its
    // module: for the command line that is the state folder, never the program's folder.
    stateFolder_ = StateFolder(opts);
    platform::MakeDirectories(stateFolder_);
    env_.modulePath = platform::JoinPath(stateFolder_, "tn6200");
}

// First match wins: an empty TN6200_HOME or HOME is skipped, and XDG_STATE_HOME counts only when
// absolute, so XDG_STATE_HOME="rel" falls through to $HOME/.local/state/tn6200.
std::string StateFolder(const GlobalOptions& opts)
{
    if (!opts.backupFolder.empty())
        return opts.backupFolder;
    if (const char* home = std::getenv("TN6200_HOME"); home != nullptr && *home != '\0')
        return platform::JoinPath(home, "state");
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return platform::JoinPath(state, "tn6200");
    if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0')
        return platform::JoinPath(user, ".local/state/tn6200");
    return platform::JoinPath(platform::ConfigHome(), "state");
}

bool CliEnv::ResolvePort(const std::string& given, int com, int& index, std::string& error)
{
    std::string port = given;
    if (port == "auto") {
        CSerialPortArray listed;
        try {
            EnumSerialPorts(listed, 0, env_);
        } catch (const SerialPortError& e) {
            error = std::string("-p auto: ") + e.what();
            return false;
        }
        std::vector<platform::PortDetails> details;
        for (const auto& p : listed)
            details.push_back(platform::DetailsOf(p.strDevPath, p.strFriendlyName, p.bUsbDevice != 0));
        // An empty result means no port was chosen; the reason comes back in error and gets the
        // "-p auto" prefix.
        port = platform::OnlyHandsetPort(details, error);
        if (port.empty()) {
            error = "-p auto: " + error;
            return false;
        }
    }
    // Case-insensitive "COM" prefix with at least one more character; plain "COM" is treated as a
    // device path.
    if (port.size() > 3 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
        (port[2] == 'M' || port[2] == 'm')) {
        const std::string digits = port.substr(3);
        // At most three digits keeps atoi in range: "COM007" gives 7 (index 6), while "COM0",
        // "COM1234" and "COMx" all end up as n = 0 and are refused.
        bool allDigits = !digits.empty() && digits.size() <= 3;
        for (char c : digits)
            allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
        const int n = allDigits ? std::atoi(digits.c_str()) : 0;
        if (n < 1 || n > 256) {
            error = "port " + port + " is not COM1..COM256";
            return false;
        }
        index = n - 1;
        if (com > 0 && com != n) {
            error = "--com does not apply to a COMn port";
            return false;
        }
        // A COMn name must already be mapped to a device in the profile's [Ports] section.
        if (ports_->DeviceFor(index).empty()) {
            error = "COM" + std::to_string(n) + " is not mapped to a device: add \"COM" + std::to_string(n) +
                    "=/dev/ttyUSB0\" under [Ports] in " + profile_->Path() + ", or give the device path";
            return false;
        }
        return true;
    }
    if (com < 0 || com > 256) {
        error = "--com must be 1..256";
        return false;
    }
    // With a device path, --com 0 means COM1 (index 0), and --com 3 means index 2.
    index = com > 0 ? com - 1 : 0;
    ports_->MapPort(index, port);
    givenDevice_ = port;
    return true;
}

std::string CliEnv::PortLabel(int index) const
{
    const std::string dev = ports_->DeviceFor(index);
    // For example, a path /dev/ttyUSB0 given with --com 3 labels as "/dev/ttyUSB0", while COM3
    // mapped to /dev/ttyUSB1 labels as "COM3 (/dev/ttyUSB1)", and an unmapped index labels as just
    // "COM3".
    if (!givenDevice_.empty() && dev == givenDevice_)
        return dev;
    std::string s = "COM" + std::to_string(index + 1);
    if (!dev.empty())
        s += " (" + dev + ")";
    return s;
}

} // namespace tn6200::cli
