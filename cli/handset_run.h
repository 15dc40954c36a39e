#pragma once
// A job run by the host on the library's objects directly: the shared options (--port, --com,
// --spc, --mode, --json), a library instance on this run's platform with the job's caller values
// and code, and DM-mode entry with the code sent.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/port_option.h"

#include <iostream>
#include <memory>
#include <string>

namespace tn6200::cli {

struct HandsetOptions {
    std::string port;
    int com = 0;
    std::string spc;
    int mode = 2;
    bool json = false;
};

// The option of a command that only reads: take the handset offline all the same, as the jobs'
// DM-mode entry does.
inline void AddOfflineOption(CLI::App* cmd, bool& offline)
{
    cmd->add_flag("--offline", offline,
                  "Take the handset offline first, as the jobs' DM-mode entry does (by default a read leaves it "
                  "online)");
}

inline void AddHandsetOptions(CLI::App* cmd, HandsetOptions& o)
{
    AddPortOption(cmd, o.port);
    AddComOption(cmd, o.com);
    cmd->add_option("--spc", o.spc, "Service programming code (default 482913; the handset's own when it tells it)");
    cmd->add_option("--mode", o.mode, "Caller mode of the job (default 2)")->check(CLI::Range(0, 32767));
    cmd->add_flag("--json", o.json, "Print JSON");
}

// One run against a handset: the platform, a library instance with the job's caller values and
// code, the port resolved, and Ctrl-C taken over for the run.
struct HandsetRun {
    // UnlockSpc's result when the handset answered and refused the code.
    static constexpr int kSpcRefused = 21;
    CliEnv env;
    std::unique_ptr<Context> lib;
    int index = 0;
    std::string name; // "nv read", ...
    bool json = false;
    InterruptScope interrupts;

    HandsetRun(const GlobalOptions& global, std::string command) : env(global), name(std::move(command)) {}
    ~HandsetRun()
    {
        if (lib)
            lib->progress.CloseProgress();
    }
    bool Start(const HandsetOptions& o)
    {
        std::string error;
        json = o.json;
        if (!env.ResolvePort(o.port, o.com, index, error)) {
            FinishCommand(name, {0, error, ""}, json);
            return false;
        }
        lib = std::make_unique<Context>(env.Env());
        lib->link.SetCallerInfo(static_cast<std::uint16_t>(o.mode), index, 0, 0, 0xFFFF);
        lib->link.SetSpc(o.spc);
        return true;
    }
    // DM mode, offline unless the command only reads (then the handset stays online), and the
    // code sent (a single item needs no service keys).
    bool Connect(bool unlock, bool offline = true)
    {
        lib->progress.OpenProgress();
        if (lib->link.EnterDmModeFast(index, offline) != 1) {
            const std::string openError = lib->link.m_Comm.OpenError();
            const std::string cause = lib->link.LineCause();
            if (!openError.empty())
                FinishCommand(name, {0, "cannot open " + env.PortLabel(index) + ": " + openError, cause}, json);
            else
                FinishCommand(name, {0, "the handset on " + env.PortLabel(index) + " did not enter DM mode", cause},
                              json);
            return false;
        }
        if (unlock) {
            lib->shared.skipServiceKeys = true;
            const int r = lib->link.UnlockSpc();
            lib->shared.skipServiceKeys = false;
            if (r != 1) {
                // 21: it answered, and refused the code.
                const std::string what =
                    r == kSpcRefused ? "Invalid SPC Code: the handset refused the service programming code; give "
                                       "the handset's own with --spc CODE"
                                     : "the handset did not answer the service programming code";
                FinishCommand(name, {0, what, lib->link.LineCause()}, json);
                return false;
            }
        }
        return true;
    }
    // The command's exit status: after an interrupt the handset's state is printed (these
    // commands have no reset step) and the status is 130.
    int Exit(int status)
    {
        if (lib == nullptr || !InterruptScope::Requested())
            return status;
        std::cerr << "tn6200 " << name << ": interrupted: " << PutHandsetBack(*lib, index, JobEnd::Leave) << "\n";
        return kExitInterrupted;
    }
};

} // namespace tn6200::cli
