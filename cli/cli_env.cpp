#include "cli/cli_env.h"

#include "platform/paths.h"
#include "ui/record_operator.h"
#include "ui/terminal_operator.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>

namespace tn6200::cli {

CliEnv::CliEnv(const GlobalOptions& opts)
{
    const double scale = opts.timeScale > 0 ? opts.timeScale : platform::TimeScaleFromEnv();
    if (scale != 1.0)
        clock_ = std::make_unique<platform::ScaledClock>(scale);
    else
        clock_ = std::make_unique<platform::RealClock>();
    profile_ = std::make_unique<platform::ProfileStore>(platform::DefaultProfilePath());
    debug_ = std::make_unique<platform::StderrDebugSink>();
    ports_ = std::make_unique<platform::PosixSerialOpener>(profile_.get());
    const bool terminal = opts.operatorMode == "terminal" ||
                          (opts.operatorMode == "auto" && (::isatty(2) == 1 || ::isatty(0) == 1));
    if (opts.operatorMode == "records") {
        op_ = std::make_unique<RecordOperator>(2);
    } else if (terminal) {
        // Questions only where the operator sees them: stdin and stderr both on the terminal.
        const bool out = ::isatty(2) == 1;
        op_ = std::make_unique<TerminalOperator>(2, 0, out, out && ::isatty(0) == 1);
    } else {
        op_ = std::make_unique<SilentOperatorUi>();
    }
    portList_ = std::make_unique<platform::SystemPortLister>();
    env_.clock = clock_.get();
    env_.profile = profile_.get();
    env_.debug = debug_.get();
    env_.serial = ports_.get();
    env_.op = op_.get();
    env_.portLister = portList_.get();
    env_.modulePath = platform::ThisModulePath();
}

bool CliEnv::ResolvePort(const std::string& port, int com, int& index, std::string& error)
{
    if (port.size() > 3 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
        (port[2] == 'M' || port[2] == 'm')) {
        const std::string digits = port.substr(3);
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
    index = com > 0 ? com - 1 : 0;
    ports_->MapPort(index, port);
    return true;
}

std::string CliEnv::PortLabel(int index) const
{
    const std::string dev = ports_->DeviceFor(index);
    std::string s = "COM" + std::to_string(index + 1);
    if (!dev.empty())
        s += " (" + dev + ")";
    return s;
}

} // namespace tn6200::cli
