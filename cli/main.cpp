// tn6200: the host command line of the TN6200 service library.
#include "build_version.h"
#include "cli/commands.h"
#include "cli/job_records.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace tn6200::cli;
    CLI::App app{"tn6200 - service tool for the TN6200 CDMA handset.\n"
                 "Talks to a handset (or the virtual handset of 'tn6200 sim') over its serial "
                 "diagnostic port.\nPORT is COMn (mapped to a device under [Ports] in "
                 "$TN6200_HOME/tn6200.ini) or a device path such as /dev/ttyUSB0.",
                 "tn6200"};
    app.set_version_flag("--version", std::string("tn6200 ") + TN6200_LIBRARY_VERSION);
    app.require_subcommand(1, 1);
    app.fallthrough();

    GlobalOptions global;
    app.add_option("--time-scale", global.timeScale,
                   "Multiply every wait and time-out by this factor (also TN6200_TIME_SCALE); "
                   "time-outs never fall below 200 ms")
        ->check(CLI::PositiveNumber);
    app.add_option("--operator", global.operatorMode,
                   "Who shows progress and answers questions: terminal (live progress on stderr, "
                   "plain lines when stderr is not a terminal), silent (nothing shown, questions "
                   "take the answer that changes nothing on the handset), records (one tab-separated "
                   "line on stderr per change of progress and per message, for a program that watches "
                   "the run; nothing is asked), or auto (default)")
        ->check(CLI::IsMember({"auto", "terminal", "silent", "records"}));

    AddRecordOptions(app);
    NoteCommandLine(argc, argv);

    int status = kExitOk;
    CommandContext ctx{global, status};
    RegisterSim(app, ctx);
    RegisterRaw(app, ctx);
    RegisterDemo(app, ctx);
    RegisterError(app, ctx);
    RegisterScript(app, ctx);
    RegisterPorts(app, ctx);
    RegisterDm(app, ctx);
    RegisterEfs(app, ctx);
    RegisterPrl(app, ctx);
    RegisterImage(app, ctx);
    RegisterEri(app, ctx);
    RegisterProvision(app, ctx);
    RegisterNv(app, ctx);
    RegisterDataBackup(app, ctx);
    RegisterRecovery(app, ctx);
    RegisterUpgrade(app, ctx);
    RegisterStation(app, ctx);
    RegisterDoctor(app, ctx);
    RegisterUdevRule(app, ctx);
    RegisterDocs(app, ctx);
    RegisterHistory(app, ctx);
    AddHandsetEffects(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    return status;
}
