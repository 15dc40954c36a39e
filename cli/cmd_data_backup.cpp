// tn6200 data-backup read|write: the handset's NV items and file system into a PC folder, and
// back. The NV items a read takes are kept in the folder as a full NV backup file, so that a
// later run (another process) can write them back.
#include "cli/handset_run.h"
#include "cli/job_output.h"
#include "platform/paths.h"
#include "ui/terminal_operator.h"

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

namespace {

constexpr const char* kNvFile = "nv_backup.bak";

int DataRead(const GlobalOptions& global, const HandsetOptions& o, const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    HandsetRun run(global, "data-backup read");
    if (!run.Start(o) || !run.Connect(false))
        return kExitFailed;
    auto& lib = *run.lib;
    const int r = lib.nvBackup.DataBackupRead(o.mode, run.index, 0, 0, 0xFFFF, o.spc, folder);
    const std::string nvFile = platform::JoinPath(folder, kNvFile);
    int saved = 0;
    if (r == 1) {
        lib.nvBackup.SetFileChoice(nvFile);
        saved = lib.nvBackup.SaveFullBackup();
    }
    const std::string efsRoot = platform::JoinPath(folder, "Efs_COM" + std::to_string(run.index + 1));
    if (o.json) {
        std::cout << DumpJson({{"result", r},
                               {"nvFile", saved ? nvFile : ""},
                               {"nvItems", lib.nvBackup.Record().SlotCount()},
                               {"efsFolder", efsRoot},
                               {"messages", lib.shared.scriptErrors}})
                  << "\n";
    } else {
        std::cout << "result: " << r << "\n";
        if (saved)
            std::cout << "nv: " << nvFile << " (" << lib.nvBackup.Record().SlotCount() << " items)\n";
        std::cout << "efs: " << efsRoot << "\n";
        for (const auto& m : lib.shared.scriptErrors)
            std::cout << "message: " << TerminalSafe(m) << "\n";
    }
    if (r != 1)
        std::cerr << "tn6200 data-backup read: cannot open " << run.env.PortLabel(run.index) << "\n";
    else if (!saved)
        std::cerr << "tn6200 data-backup read: cannot write " << nvFile << "\n";
    return r == 1 && saved ? kExitOk : kExitFailed;
}

int DataWrite(const GlobalOptions& global, const HandsetOptions& o, const std::string& folder)
{
    HandsetRun run(global, "data-backup write");
    if (!run.Start(o))
        return kExitFailed;
    auto& lib = *run.lib;
    const std::string nvFile = platform::JoinPath(folder, kNvFile);
    const BackupFileCheck check = lib.nvBackup.LoadBackupFile(nvFile);
    if (check != BackupFileCheck::Ok) {
        std::cerr << "tn6200 data-backup write: " << nvFile << ": " << CNVBackup::RefusalMessage(check)
                  << " (make the folder with 'tn6200 data-backup read')\n";
        return kExitFailed;
    }
    if (!run.Connect(false))
        return kExitFailed;
    const int r = lib.nvBackup.DataBackupWrite(o.mode, run.index, 0, 0, 0xFFFF, o.spc, folder);
    const std::string message = r == 1 ? "" : lib.nvBackup.m_strMessage;
    if (o.json)
        std::cout << DumpJson({{"result", r}, {"message", message}, {"messages", lib.shared.scriptErrors}}) << "\n";
    else
        std::cout << "result: " << r << "\n";
    if (r != 1)
        std::cerr << "tn6200 data-backup write: " << (message.empty() ? "the port cannot be opened" : message) << "\n";
    return r == 1 ? kExitOk : kExitFailed;
}

} // namespace

void RegisterDataBackup(CLI::App& app, CommandContext& ctx)
{
    auto* cmd = app.add_subcommand("data-backup", "The handset's NV items and file system, into a PC folder and back.");
    cmd->require_subcommand(1, 1);
    struct Opts : HandsetOptions {
        std::string folder;
    };
    auto r = std::make_shared<Opts>();
    auto* read = cmd->add_subcommand(
        "read", "Read every NV item of the backup lists (kept in FOLDER/nv_backup.bak) and the whole file "
                "system (into FOLDER/Efs_COMn).");
    AddHandsetOptions(read, *r);
    read->add_option("--folder", r->folder, "The PC folder")->required();
    read->callback([r, &ctx] { ctx.status = DataRead(ctx.global, *r, std::filesystem::absolute(r->folder).string()); });

    auto w = std::make_shared<Opts>();
    auto* write = cmd->add_subcommand(
        "write", "Write the NV items of FOLDER/nv_backup.bak and the file system of FOLDER/Efs_COMn back into "
                 "the handset.");
    AddHandsetOptions(write, *w);
    write->add_option("--folder", w->folder, "The PC folder a read made")->required();
    write->callback([w, &ctx] { ctx.status = DataWrite(ctx.global, *w, std::filesystem::absolute(w->folder).string()); });
}

} // namespace tn6200::cli
