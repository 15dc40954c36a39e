// tn6200 efs: the handset's file system. Each command brings the handset into DM mode, then
// runs one file-system operation (or a whole-tree copy) with progress for long transfers.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/handset_run.h"
#include "cli/interrupt.h"
#include "cli/job_output.h"
#include "cli/outcome.h"
#include "cli/port_option.h"
#include "efs/efs_names.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "ui/terminal_operator.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

namespace {

namespace fs = std::filesystem;

// Error numbers of the whole-tree copies (as the upgrade reports them, with the copy's result).
constexpr int kBackupError = 111000;
// A restore's tree-copy result is offset the same way: WriteEfsTree returning 5 is reported as
// error 114005.
constexpr int kRestoreError = 114000;

// Port and COM number select the port; offline is whether EnterDmModeFast takes the handset
// offline.
struct PortOpts {
    std::string port;
    int com = 0;
    // The commands that only read leave the handset online unless told.
    bool offline = true;
};

// Sets offline to false before binding the offline option, so a read-only command leaves the
// handset online unless the option is given.
void AddReadOnlyOptions(CLI::App* cmd, PortOpts& o)
{
    AddPortOption(cmd, o.port);
    AddComOption(cmd, o.com);
    o.offline = false;
    AddOfflineOption(cmd, o.offline);
}

// Adds no offline option, so offline stays true: every command that changes the handset takes it
// offline.
void AddPortOptions(CLI::App* cmd, PortOpts& o)
{
    AddPortOption(cmd, o.port);
    AddComOption(cmd, o.com);
}

// What a handset result means, for a message of a single operation (the tree copies' texts,
// with a single file's own wording for a path that is no regular file and a missing one).
std::string Reason(int result)
{
    // Any other result gets the tree copies' wording from SkipReason.
    if (result == CEfsBasicFunction::kPcNotRegular)
        return "the PC path is no regular file (a FIFO, a device or a folder is never opened)";
    if (result == CEfsBasicFunction::kErrNoEntry)
        return "no such file or folder (handset error 2)";
    return CEfsDownload::SkipReason(result);
}

// Brings the handset on the port into DM mode (offline unless the command only reads) and runs
// `body` on the library instance; the
// exit status is the body's, or kExitFailed when the port or the handset fails first, or 130
// when the operator interrupted the run (the handset's state is printed then).
// The result line (or, with json, an object with the result) follows when the body printed none.
int WithHandset(CommandContext& ctx, const PortOpts& o, const std::string& name, std::uint16_t callerMode,
                const std::function<int(Context&)>& body, bool json = false)
{
    // Stays alive for the whole run, so InterruptScope::Requested() can still be asked at every
    // return below.
    InterruptScope interrupts;
    CliEnv env(ctx.global);
    int index = 0;
    std::string error;
    // A port that does not resolve is reported with result 0 before anything touches the handset.
    if (!env.ResolvePort(o.port, o.com, index, error))
        return FinishCommand(name, {0, error, ""}, json);
    // One fresh library Context per run, so no state from an earlier command carries over.
    auto lib = std::make_unique<Context>(env.Env());
    // callerMode is passed through unchanged; restore uses it to choose between stopping and going
    // on at a file it cannot write.
    lib->link.SetCallerInfo(callerMode, index, 0, 0, 0);
    // Every path that gets past this point closes the progress again before it returns.
    lib->progress.OpenProgress();
    // Applied to every status returned after the handset was contacted: an interrupt turns any
    // status into kExitInterrupted, after PutHandsetBack with JobEnd::Leave reports the handset's
    // state.
    auto interrupted = [&](int status) {
        if (!InterruptScope::Requested())
            return status;
        std::cerr << "tn6200 " << name << ": interrupted: " << PutHandsetBack(*lib, index, JobEnd::Leave) << "\n";
        return kExitInterrupted;
    };
    // Only a return of 1 counts as success.
    if (lib->link.EnterDmModeFast(index, o.offline) != 1) {
        // An open error takes precedence, so the message tells a port that would not open from a
        // handset that would not answer.
        const std::string openError = lib->link.m_Comm.OpenError();
        const std::string cause = lib->link.LineCause();
        lib->progress.CloseProgress();
        if (!openError.empty())
            FinishCommand(name, {0, "cannot open " + env.PortLabel(index) + ": " + openError, cause}, json);
        else
            FinishCommand(name, {0, "the handset on " + env.PortLabel(index) + " did not enter DM mode", cause}, json);
        // The message is already printed; an interrupt during entry still turns the status into
        // kExitInterrupted.
        return interrupted(kExitFailed);
    }
    int status = body(*lib);
    // What the handset did not answer because its line went, or the operator stopped the
    // run, was not done.
    if (status == kExitOk && lib->link.LineFailed()) {
        std::cerr << "tn6200 " << name << ": " << lib->link.LineCause() << "\n";
        status = kExitFailed;
    }
    // A body that printed its own result line or JSON is left alone; otherwise the result is 1 on
    // kExitOk and 0 on anything else.
    if (!ResultPrinted()) {
        if (json) {
            // On failure the JSON starts from what NoteFailure recorded (through Fail) and gets
            // result 0.
            nlohmann::json j = status == kExitOk ? nlohmann::json::object() : NotedFailure();
            j["result"] = status == kExitOk ? 1 : 0;
            PrintJson(j);
        }
        else
            PrintResultLine(status == kExitOk ? 1 : 0);
    }
    // Progress is closed before the interrupt check, so the interrupt message does not land inside
    // the progress display.
    lib->progress.CloseProgress();
    return interrupted(status);
}

// Records the failure for WithHandset's JSON object and prints it on stderr, with the line's cause
// after " - " when there is one. Bodies write `return Fail(...)` to end with kExitFailed.
int Fail(const Context& lib, const std::string& name, const std::string& path, int result)
{
    const std::string cause = lib.link.LineCause();
    NoteFailure(path + ": " + Reason(result), cause);
    std::cerr << "tn6200 " << name << ": " << TerminalSafe(path) << ": " << Reason(result)
              << (cause.empty() ? "" : " - " + cause) << "\n";
    return kExitFailed;
}

// Joins a handset folder and an entry name with exactly one slash: ("/", "a") gives "/a",
// ("/brew", "a") gives "/brew/a", ("", "a") gives "a".
std::string Child(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The mask keeps the file-type bits of a POSIX-style mode: 0100644 & 0170000 is 0100000, a file.
const char* TypeOf(std::int32_t mode)
{
    switch (mode & 0170000) {
    case 0040000:
        return "folder";
    case 0100000:
        return "file";
    case 0120000:
        return "link";
    default:
        return "other";
    }
}

// The seconds are read as unsigned 32-bit, so a negative stored value is taken as a time after
// 0x7fffffff seconds and never as one before the epoch; -1 becomes 4294967295.
std::string Utc(std::int32_t seconds)
{
    const std::time_t t = static_cast<std::uint32_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// The files a tree copy went on past: as JSON, and one line each on stderr.
nlohmann::json SkippedJson(const CEfsDownload& d)
{
    // One object per file the tree copy went past: its path, its raw result and the wording of
    // that result.
    auto out = nlohmann::json::array();
    for (const auto& f : d.m_SkippedFiles)
        out.push_back({{"path", f.path}, {"result", f.result}, {"reason", CEfsDownload::SkipReason(f.result)}});
    return out;
}

// One line per file the copy went past; `what` says which way, such as "not copied" or "not
// written".
void PrintSkipped(const std::string& name, const char* what, const CEfsDownload& d)
{
    for (const auto& f : d.m_SkippedFiles)
        std::cerr << "tn6200 " << name << ": " << what << ": " << TerminalSafe(f.path) << " ("
                  << CEfsDownload::SkipReason(f.result) << ")\n";
}

// Adds efs ls, which reads only, so the handset stays online by default.
void RegisterLs(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string path = "/";
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand("ls", "List a handset folder: its subfolders, then its files with their sizes. "
                                          "The handset stays online.");
    AddReadOnlyOptions(cmd, o->port);
    cmd->add_option("PATH", o->path, "Handset folder (default /)");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        ctx.status = WithHandset(ctx, o->port, "efs ls", 2, [&o](Context& lib) {
            std::vector<std::string> folders;
            std::vector<std::string> files;
            // The second argument picks the kind of entry: 1 lists the folders, 0 the files. The
            // files are listed only when the folders were, and any nonzero result fails the whole
            // command.
            int r = lib.efs.EfsListEntries(o->path, 1, folders);
            if (r == 0)
                r = lib.efs.EfsListEntries(o->path, 0, files);
            if (r != 0)
                return Fail(lib, "efs ls", o->path, r);
            auto jfiles = nlohmann::json::array();
            std::vector<std::pair<std::string, std::int64_t>> sized;
            for (const auto& f : files) {
                efs::EfsEntryInfo info;
                // A file whose stat fails gets size -1, shown as null in JSON and as "?" in the
                // text.
                const std::int64_t size = lib.efs.EfsStat(Child(o->path, f), info) == 0 ? info.size : -1;
                sized.emplace_back(f, size);
                jfiles.push_back({{"name", f}, {"size", size >= 0 ? nlohmann::json(size) : nlohmann::json()}});
            }
            if (o->json) {
                // The JSON carries result 1 itself; the text output gets its result line from
                // WithHandset.
                PrintJson({{"result", 1}, {"path", o->path}, {"folders", folders}, {"files", jfiles}});
                return kExitOk;
            }
            for (const auto& f : folders)
                std::cout << "         -  " << TerminalSafe(f) << "/\n";
            for (const auto& [name, size] : sized) {
                char buf[24];
                // Right-aligns the size in ten columns, the width of the "?" and "-" fields, so
                // the names line up.
                std::snprintf(buf, sizeof buf, "%10lld", static_cast<long long>(size));
                std::cout << (size >= 0 ? buf : "         ?") << "  " << TerminalSafe(name) << "\n";
            }
            return kExitOk;
        }, o->json);
    });
}

// Adds efs stat; it reads only, so the handset stays online by default.
void RegisterStat(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string path;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand("stat", "Show the attributes of a handset file or folder. The handset stays "
                                            "online.");
    AddReadOnlyOptions(cmd, o->port);
    cmd->add_option("PATH", o->path, "Handset path")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        ctx.status = WithHandset(ctx, o->port, "efs stat", 2, [&o](Context& lib) {
            efs::EfsEntryInfo info;
            if (const int r = lib.efs.EfsStat(o->path, info))
                return Fail(lib, "efs stat", o->path, r);
            char mode[16];
            // The mode is printed in octal with a leading 0, such as 0100644.
            std::snprintf(mode, sizeof mode, "0%o", static_cast<unsigned>(info.mode));
            if (o->json) {
                // JSON keeps the three times as raw seconds; the text below turns them into UTC
                // through Utc.
                PrintJson({{"result", 1},
                           {"path", o->path},
                                       {"type", TypeOf(info.mode)},
                                       {"mode", mode},
                                       {"size", info.size},
                                       {"links", info.linkCount},
                                       {"accessed", info.accessTime},
                                       {"modified", info.modifyTime},
                                       {"created", info.createTime}});
                return kExitOk;
            }
            std::cout << "path: " << TerminalSafe(o->path) << "\ntype: " << TypeOf(info.mode) << "\nmode: " << mode
                      << "\nsize: " << info.size << "\nlinks: " << info.linkCount
                      << "\naccessed: " << Utc(info.accessTime) << "\nmodified: " << Utc(info.modifyTime)
                      << "\ncreated: " << Utc(info.createTime) << "\n";
            return kExitOk;
        }, o->json);
    });
}

// Adds efs get. The PC file can be named by --out or by a second word; both fill the same string.
void RegisterGet(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string phone;
        std::string pc;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand("get", "Copy a handset file to the PC. The handset stays online.");
    AddReadOnlyOptions(cmd, o->port);
    cmd->add_option("PHONE_PATH", o->phone, "Handset file")->required();
    // The PC file is an output: --out, as for every command; the second word is kept as well.
    auto* out = cmd->add_option("--out", o->pc, "PC file, or an existing PC folder to copy into");
    // excludes allows only one of the two forms per call.
    cmd->add_option("PC_PATH", o->pc, "The same as --out")->excludes(out);
    cmd->callback([o, &ctx] {
        // Neither form was given; throwing RequiredError lets the parser report a missing --out.
        if (o->pc.empty())
            throw CLI::RequiredError("--out");
        std::string pc = o->pc;
        std::error_code ec;
        // For an existing PC folder the file is named after the handset path's last part, escaped
        // as efs backup's help gives: "/brew/a:b" becomes "a%58b" in that folder.
        if (fs::is_directory(pc, ec)) {
            const std::string name = platform::FileNameOf(o->phone);
            if (!efs::IsSafeEntryName(name)) {
                // This is refused as a usage error before the handset is contacted.
                std::cerr << "tn6200 efs get: " << TerminalSafe(o->phone) << " names no file to copy into a folder\n";
                ctx.status = kExitUsage;
                return;
            }
            pc = platform::JoinPath(pc, efs::EscapeName(name));
        }
        ctx.status = WithHandset(ctx, o->port, "efs get", 2, [&](Context& lib) {
            // The copy takes the PC file's place only when it is whole.
            platform::ReplacingFile file(pc);
            if (!file.Open()) {
                std::cerr << "tn6200 efs get: " << file.ErrorText() << "\n";
                return kExitFailed;
            }
            // The handset file is read into the temporary file only; pc is not touched until
            // Commit.
            if (const int r = lib.efs.EfsReadFile(o->phone, file.TempPath()))
                return Fail(lib, "efs get", o->phone, r);
            // A read that returned 0 while the line failed is treated as failed, so an incomplete
            // copy is never committed.
            if (lib.link.LineFailed())
                return Fail(lib, "efs get", o->phone, -1);
            if (!file.Commit()) {
                std::cerr << "tn6200 efs get: " << file.ErrorText() << "\n";
                return kExitFailed;
            }
            // The size is read after Commit from the final file; an error there is left in ec and
            // not checked.
            std::cout << TerminalSafe(o->phone) << " -> " << pc << " (" << fs::file_size(pc, ec) << " bytes)\n";
            return kExitOk;
        });
    });
}

// Adds efs put; it changes the handset, so it always takes the handset offline.
void RegisterPut(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string pc;
        std::string phone;
        bool fast = false;
        bool parents = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand("put", "Copy a PC file to the handset (an existing handset file is replaced).");
    AddPortOptions(cmd, o->port);
    // CLI11's ExistingFile check rejects a missing PC file before the callback runs.
    cmd->add_option("PC_PATH", o->pc, "PC file")->required()->check(CLI::ExistingFile);
    cmd->add_option("PHONE_PATH", o->phone, "Handset file")->required();
    cmd->add_flag("--fast", o->fast, "Send 2048-byte pieces instead of 512-byte ones");
    cmd->add_flag("--parents", o->parents, "Make the handset folders on the way first");
    cmd->callback([o, &ctx] {
        ctx.status = WithHandset(ctx, o->port, "efs put", 2, [&o](Context& lib) {
            const auto slash = o->phone.rfind('/');
            // Folders are made only for a slash past the first character: "/a/b/c" makes "/a/b",
            // while "/c" and "c" make none.
            if (o->parents && slash != std::string::npos && slash > 0)
                if (const int r = lib.efs.EfsMakePath(o->phone.substr(0, slash)))
                    return Fail(lib, "efs put", o->phone.substr(0, slash), r);
            const int r = o->fast ? lib.efs.EfsWriteFileFast(o->pc, o->phone) : lib.efs.EfsWriteFile(o->pc, o->phone);
            if (r != 0)
                return Fail(lib, "efs put", o->phone, r);
            std::error_code ec;
            std::cout << o->pc << " -> " << TerminalSafe(o->phone) << " (" << fs::file_size(o->pc, ec) << " bytes)\n";
            return kExitOk;
        });
    });
}

// Adds efs rm: a file, an empty folder with --dir, or a whole tree with --recursive; excludes
// keeps the two flags apart.
void RegisterRm(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string path;
        bool dir = false;
        bool recursive = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand("rm", "Remove a handset file, an empty folder (--dir) or a whole folder tree "
                                          "(--recursive; the factory pictures and ringers under brew stay).");
    AddPortOptions(cmd, o->port);
    cmd->add_option("PATH", o->path, "Handset path")->required();
    auto* dirFlag = cmd->add_flag("-d,--dir", o->dir, "Remove an empty folder");
    cmd->add_flag("-r,--recursive", o->recursive, "Remove a folder and everything below it")->excludes(dirFlag);
    cmd->callback([o, &ctx] {
        ctx.status = WithHandset(ctx, o->port, "efs rm", 2, [&o](Context& lib) {
            if (o->recursive) {
                // Given without its leading "/", as the jobs name folders, so that the factory
                // media under brew are recognised.
                const std::string folder = o->path.substr(std::min(o->path.find_first_not_of('/'), o->path.size()));
                if (folder.empty()) {
                    std::cerr << "tn6200 efs rm: the root folder cannot be removed\n";
                    return kExitUsage;
                }
                // The result of EfsDeleteAll is not used; success is judged by the stat after it.
                lib.efs.EfsDeleteAll(folder);
                efs::EfsEntryInfo info;
                const int r = lib.efs.EfsStat(o->path, info);
                // The path is still there, so something was kept and the command fails;
                // kErrNoEntry means all is gone, and any other stat error is reported as it is.
                if (r == 0) {
                    std::cerr << "tn6200 efs rm: " << TerminalSafe(o->path)
                              << ": not everything was removed (factory media stay)\n";
                    return kExitFailed;
                }
                return r == CEfsBasicFunction::kErrNoEntry ? kExitOk : Fail(lib, "efs rm", o->path, r);
            }
            // Without --recursive a single call decides: EfsRmdir with --dir, else EfsUnlink.
            const int r = o->dir ? lib.efs.EfsRmdir(o->path) : lib.efs.EfsUnlink(o->path);
            return r == 0 ? kExitOk : Fail(lib, "efs rm", o->path, r);
        });
    });
}

// Adds efs mkdir: with --parents every missing folder on the way is made through EfsMakePath;
// without it a single EfsMkdir with kNewFolderMode is made.
void RegisterMkdir(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string path;
        bool parents = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand("mkdir", "Make a handset folder.");
    AddPortOptions(cmd, o->port);
    cmd->add_option("PATH", o->path, "Handset folder")->required();
    cmd->add_flag("--parents", o->parents, "Make the folders on the way too (an existing folder is no error)");
    cmd->callback([o, &ctx] {
        ctx.status = WithHandset(ctx, o->port, "efs mkdir", 2, [&o](Context& lib) {
            const int r = o->parents ? lib.efs.EfsMakePath(o->path)
                                     : lib.efs.EfsMkdir(o->path, CEfsBasicFunction::kNewFolderMode);
            return r == 0 ? kExitOk : Fail(lib, "efs mkdir", o->path, r);
        });
    });
}

// Adds efs backup; it only reads the handset, so the handset stays online by default.
void RegisterBackup(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string folder;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand(
        "backup", "Copy the handset's whole file system into FOLDER/Efs_COM<n> (n: the COM number). The copy is "
                  "read into Efs_COM<n>.new and replaces what was there only when it is complete; a failed read "
                  "leaves the earlier copy as it was. Handset names are escaped for the PC (':' as %58, '*' %42, "
                  "'?' %63, '<' %60, '>' %62, '\"' %34); files of the root folder go to Root. Files the handset "
                  "will not give (errors 6 and 8) are left out and listed. The handset stays online.");
    AddReadOnlyOptions(cmd, o->port);
    cmd->add_option("--folder", o->folder, "PC folder")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        ctx.status = WithHandset(ctx, o->port, "efs backup", 2, [&o](Context& lib) {
            CEfsDownload& d = lib.efsDownload;
            // Copies the whole tree rather than a selection.
            d.m_bSelective = false;
            const int r = d.ReadEfsTree(o->folder);
            // m_strPcRoot is the folder the copy belongs in; it is named in the messages below.
            const std::string& root = d.m_strPcRoot;
            // The files gone past are listed whether the copy succeeded or not.
            PrintSkipped("efs backup", "not copied", d);
            if (r != CEfsDownload::kOk) {
                // The tree copy's result is offset by kBackupError: r = 3 is reported as error
                // 111003.
                const auto e = DescribeError(kBackupError + r, lib);
                if (o->json) {
                    // On failure the JSON result is that error number, not 0.
                    PrintJson({{"result", e.number}, {"error", ErrorJson(e)}, {"skipped", SkippedJson(d)}});
                } else {
                    PrintResultLine(e.number);
                }
                PrintJobFailure(std::cerr, "efs backup", e);
                std::cerr << "tn6200 efs backup: " << root << " was left as it was\n";
                return kExitFailed;
            }
            if (o->json)
                PrintJson({{"result", r}, {"folder", root}, {"files", d.m_nCopiedFiles}, {"skipped", SkippedJson(d)}});
            else
                std::cout << "copied " << d.m_nCopiedFiles << " files into " << root << "\n";
            return kExitOk;
        }, o->json);
    });
}

// Adds efs restore; it always takes the handset offline.
void RegisterRestore(CLI::App* efs, CommandContext& ctx)
{
    struct Opts {
        PortOpts port;
        std::string folder;
        bool keepGoing = false;
        bool json = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = efs->add_subcommand(
        "restore", "Write a copy made by 'efs backup' (FOLDER/Efs_COM<n>) back into the handset: each folder is "
                   "cleared and written again (the factory pictures and ringers under brew stay); folders named "
                   "Root, root, rom_vdb and nvm/nvm are left alone, except four files of the root folder. Links, "
                   "FIFOs and devices in the copy are never followed or opened: each is a file not written.");
    AddPortOptions(cmd, o->port);
    cmd->add_option("--folder", o->folder, "PC folder that holds Efs_COM<n>")->required();
    cmd->add_flag("--keep-going", o->keepGoing,
                  "Go on past a file that cannot be written after ten retries (default: stop there); the restore "
                  "still fails, listing every file not written");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([o, &ctx] {
        // Caller mode 0 stops at a file that cannot be written; 2 goes on.
        ctx.status = WithHandset(ctx, o->port, "efs restore", o->keepGoing ? 2 : 0, [&o](Context& lib) {
            char name[32];
            // The folder name counts COM numbers from 1: m_nComIndex 0 gives Efs_COM1, the name
            // efs backup's help gives for the copy.
            std::snprintf(name, sizeof name, "Efs_COM%d", lib.link.m_nComIndex + 1);
            const std::string root = platform::JoinPath(o->folder, name);
            std::error_code ec;
            // A missing copy is a usage error, found before any folder on the handset is cleared.
            if (!fs::is_directory(root, ec)) {
                NoteFailure("no copy at " + root, "");
                std::cerr << "tn6200 efs restore: no copy at " << root << "\n";
                return kExitUsage;
            }
            CEfsDownload& d = lib.efsDownload;
            d.m_bSelective = false;
            // WriteEfsTree gets the parent folder; root is built only for the check above and the
            // messages.
            const int r = d.WriteEfsTree(o->folder);
            PrintSkipped("efs restore", "not written", d);
            if (r != CEfsDownload::kOk) {
                // r = 2 is reported as error 114002.
                const auto e = DescribeError(kRestoreError + r, lib);
                if (o->json) {
                    PrintJson({{"result", e.number},
                               {"error", ErrorJson(e)},
                               {"files", d.m_nCopiedFiles},
                               {"skipped", SkippedJson(d)}});
                } else {
                    PrintResultLine(e.number);
                }
                PrintJobFailure(std::cerr, "efs restore", e);
                return kExitFailed;
            }
            if (o->json)
                PrintJson({{"result", r}, {"folder", root}, {"files", d.m_nCopiedFiles}, {"skipped", SkippedJson(d)}});
            else
                std::cout << "wrote " << d.m_nCopiedFiles << " files of " << root << " into the handset\n";
            return kExitOk;
        }, o->json);
    });
}

} // namespace

// Adds the efs group; require_subcommand(1, 1) makes exactly one of its subcommands required.
// RegisterEfsCopy adds export and import.
void RegisterEfs(CLI::App& app, CommandContext& ctx)
{
    auto* efs = app.add_subcommand("efs", "The handset's file system: list, copy, remove, make folders, and copy "
                                          "the whole tree to a PC folder and back.");
    efs->require_subcommand(1, 1);
    RegisterLs(efs, ctx);
    RegisterStat(efs, ctx);
    RegisterGet(efs, ctx);
    RegisterPut(efs, ctx);
    RegisterRm(efs, ctx);
    RegisterMkdir(efs, ctx);
    RegisterBackup(efs, ctx);
    RegisterRestore(efs, ctx);
    RegisterEfsCopy(efs, ctx);
}

} // namespace tn6200::cli
