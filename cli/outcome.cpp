#include "cli/outcome.h"

#include "cli/cli_env.h"
#include "cli/job_output.h"
#include "ui/terminal_operator.h"

#include <iostream>

namespace tn6200::cli {

namespace {
bool g_resultPrinted = false;
}

std::string FixForCause(const std::string& cause)
{
    if (cause.find("held by another program (ModemManager") != std::string::npos)
        return "keep ModemManager off the handset's port with the udev rule ('tn6200 udev-rule --port PORT'), "
               "then plug the handset in again; 'tn6200 doctor --port PORT' checks the set-up";
    if (cause.find("held by another program") != std::string::npos)
        return "end the program named (or let it finish), then run the job again";
    if (cause.rfind("no device at ", 0) == 0)
        return "plug the handset in and switch it on; 'tn6200 ports' lists the serial ports";
    if (cause.rfind("permission denied", 0) == 0)
        return "'tn6200 doctor --port PORT' checks your groups and the port's owner and mode";
    return {};
}

void PrintFixForCause(const std::string& command, const std::string& cause)
{
    const std::string fix = FixForCause(cause);
    if (!fix.empty())
        std::cerr << "tn6200 " << command << ": fix: " << fix << "\n";
}

int ExitStatusOf(int result) { return result == 1 ? kExitOk : kExitFailed; }

void NoteResultPrinted() { g_resultPrinted = true; }
bool ResultPrinted() { return g_resultPrinted; }

void PrintResultLine(int result)
{
    std::cout << "result: " << result << "\n";
    NoteResultPrinted();
}

void PrintJson(const nlohmann::json& j)
{
    std::cout << DumpJson(j) << "\n";
    if (j.is_object() && j.contains("result"))
        NoteResultPrinted();
}

int FinishCommand(const std::string& command, const Outcome& o, bool json, const nlohmann::json& fields)
{
    if (json) {
        nlohmann::json j{{"result", o.result}};
        if (o.result != 1) {
            j["reason"] = o.what;
            j["cause"] = o.cause;
        }
        for (const auto& [k, v] : fields.items())
            j[k] = v;
        PrintJson(j);
    } else {
        PrintResultLine(o.result);
        for (const auto& [k, v] : fields.items())
            std::cout << k << ": " << TerminalSafe(v.is_string() ? v.get<std::string>() : v.dump()) << "\n";
    }
    if (o.result != 1)
        std::cerr << "tn6200 " << command << ": " << TerminalSafe(o.what)
                  << (o.cause.empty() || o.what.find(o.cause) != std::string::npos ? "" : " - " + TerminalSafe(o.cause))
                  << "\n";
    if (o.result != 1)
        PrintFixForCause(command, o.cause);
    return ExitStatusOf(o.result);
}

} // namespace tn6200::cli
