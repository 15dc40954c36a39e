// tn6200 nv: read and write single NV items, save all of them in a backup file, restore a
// backup file into a handset.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/handset_run.h"
#include "cli/job_cli.h"
#include "cli/other_handset.h"
#include "cli/hex.h"
#include "cli/job_output.h"
#include "nv/nv_item_table.h"
#include "nv/protected_items.h"
#include "tn6200/tn6200.h"
#include "ui/terminal_operator.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

namespace {

// An item given as a number (decimal or 0x) or a script name (NV_..._I accepted too).
struct ItemArg {
    // -1 until ParseItem sets it.
    int item = -1;
    std::string name;             // for messages
    // This stays null for a number that has no row in NvItemTable.
    const NvItemRow* row = nullptr; // the script name's row, when there is one
};

// The chipset's name from the backup lists, or "NV item N".
std::string ListName(int item)
{
    for (NvList list : {NvList::A, NvList::B, NvList::C, NvList::P, NvList::K})
        for (const auto& e : NvListEntries(list))
            if (e.item == item)
                return e.name;
    return "NV item " + std::to_string(item);
}

// Text that strtol consumes completely (base 0: decimal, 0x hex, or octal with a leading 0) is
// taken as a number, and it must lie in 0..0xFFFF. "0x1234" gives item 4660, with its table row if
// there is one. Any other text is looked up as a script name after stripping an NV_ or nv_ prefix
// together with an _I or _i suffix, so "NV_ESN_I" looks up "ESN". Both prefix and suffix must be
// present, and the text must be longer than 5 characters.
bool ParseItem(const std::string& text, ItemArg& out)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 0);
    // A numeric text out of range returns false here and is never tried as a name.
    if (!text.empty() && end != text.c_str() && *end == '\0') {
        if (n < 0 || n > 0xFFFF)
            return false;
        out.item = static_cast<int>(n);
        for (const auto& row : NvItemTable())
            if (row.item == out.item) {
                out.row = &row;
                break;
            }
        out.name = out.row ? out.row->name : ListName(out.item);
        return true;
    }
    std::string name = text;
    if (name.size() > 5 && (name.rfind("NV_", 0) == 0 || name.rfind("nv_", 0) == 0) &&
        (name.ends_with("_I") || name.ends_with("_i")))
        name = name.substr(3, name.size() - 5);
    out.row = FindNvItem(name);
    if (out.row == nullptr)
        return false;
    out.item = out.row->item;
    out.name = out.row->name;
    return true;
}

// Puts 16 bytes on each line and indents continuation lines by six spaces so they sit under the
// first line's "data: " prefix; 128 bytes give 8 lines.
std::string HexLines(const NvDataField& f)
{
    std::string s;
    for (std::size_t i = 0; i < f.size(); i += 16)
        s += (i ? "\n      " : "") + ToHex(f.data() + i, 16);
    return s;
}

// With --nam given, that index is used. Otherwise items the table marks as kept per index read
// index 0 and all others kNvNoIndex. The offline flag is passed through to Connect.
int NvRead(const GlobalOptions& global, const HandsetOptions& o, const std::string& itemText, int nam, bool offline)
{
    ItemArg item;
    if (!ParseItem(itemText, item)) {
        std::cerr << "tn6200 nv read: unknown item " << itemText << "\n";
        return kExitUsage;
    }
    const int index = nam >= 0 ? nam : (NvItemIndexKind(item.item) != NvIndexKind::kNone ? 0 : kNvNoIndex);
    HandsetRun run(global, "nv read");
    if (!run.Start(o) || !run.Connect(true, offline))
        return run.Exit(kExitFailed);
    auto& nv = run.lib->nvBackup;
    const int result = nv.NvRead(item.item, index, item.name);
    NvDataField f{};
    // The record is packed only after a successful read, so on failure f stays all zero and is not
    // printed.
    if (result == 1)
        nv.Record().Pack(item.item, index, f);
    // reason and cause are filled only on failure; cause is the line's own failure text, shown
    // after " - " when present.
    const std::string reason = result == 1 ? "" : nv.m_strReason;
    const std::string cause = result == 1 ? "" : run.lib->link.LineCause();
    if (o.json) {
        PrintJson({{"item", item.item},
                               {"name", item.name},
                               {"index", index},
                               {"result", result},
                               {"data", result == 1 ? ToHex(f.data(), f.size()) : ""},
                               {"reason", reason},
                               {"cause", cause}});
    } else {
        std::cout << "item: " << item.item << " (" << item.name << ")";
        if (index != kNvNoIndex)
            std::cout << " index " << index;
        std::cout << "\nresult: " << result << "\n";
        if (result == 1)
            std::cout << "data: " << HexLines(f) << "\n";
        else
            std::cout << "reason: " << reason << (cause.empty() ? "" : " - " + cause) << "\n";
    }
    return run.Exit(result == 1 ? kExitOk : kExitFailed);
}

// Writes go through the script engine by building one NV_WRITE line, so an item needs a table row.
// A number without a row is refused as unknown.
int NvWrite(const GlobalOptions& global, const HandsetOptions& o, const std::string& itemText,
            const std::vector<std::string>& values)
{
    ItemArg item;
    if (!ParseItem(itemText, item) || item.row == nullptr) {
        std::cerr << "tn6200 nv write: unknown item " << itemText << " (give its script name)\n";
        return kExitUsage;
    }
    std::string line = std::string("NV_WRITE ") + item.row->name;
    for (const auto& v : values) {
        // A value holding a double quote is refused because the line can only quote values, not
        // escape them.
        if (v.find('"') != std::string::npos) {
            std::cerr << "tn6200 nv write: a value cannot hold a double quote\n";
            return kExitUsage;
        }
        // Empty values and values holding a space, tab, comma, brace or semicolon are quoted. For
        // example, values 1 and "a b" give: NV_WRITE NAME 1 "a b".
        const bool quote = v.empty() || v.find_first_of(" \t,{};") != std::string::npos;
        line += quote ? " \"" + v + "\"" : " " + v;
    }
    HandsetRun run(global, "nv write");
    if (!run.Start(o) || !run.Connect(true))
        return run.Exit(kExitFailed);
    auto& lib = *run.lib;
    lib.script.SetCallerMode(o.mode);
    // scriptErrors is cleared first, so the messages printed below come only from this line.
    lib.shared.scriptErrors.clear();
    const ScriptLineResult r = lib.script.RunLine(line);
    const std::string cause = r.ok ? "" : lib.link.LineCause();
    // A line that ran but whose item is protected for the caller mode is reported as skipped,
    // while the result stays 1.
    const bool skipped =
        r.ok && IsProtectedScriptItem(item.item, o.mode, lib.shared.flagA, lib.shared.scriptDownload);
    if (o.json) {
        PrintJson({{"line", line},
                               {"result", r.ok ? 1 : 0},
                               {"skipped", skipped},
                               {"reason", r.reason},
                               {"cause", cause},
                               {"messages", lib.shared.scriptErrors}});
    } else {
        std::cout << "line: " << TerminalSafe(line) << "\nresult: " << (r.ok ? 1 : 0) << "\n";
        if (skipped)
            std::cout << "skipped: " << item.row->name << " is protected for caller mode " << o.mode << "\n";
        if (!r.ok)
            std::cout << "reason: " << TerminalSafe(r.reason) << (cause.empty() ? "" : " - " + cause) << "\n";
        for (const auto& m : lib.shared.scriptErrors)
            std::cout << "message: " << TerminalSafe(m) << "\n";
    }
    return run.Exit(r.ok ? kExitOk : kExitFailed);
}

// Reads every item, then saves a full backup to out. Exit is kExitOk only when the read gave
// exactly 1 and the save worked.
int NvBackup(const GlobalOptions& global, const HandsetOptions& o, const std::string& out)
{
    HandsetRun run(global, "nv backup");
    if (!run.Start(o) || !run.Connect(false))
        return run.Exit(kExitFailed);
    auto& lib = *run.lib;
    int read = lib.nvBackup.ReadAll(true);
    // Values read before the line went or the operator stopped the run are not a backup.
    if (read == 1 && lib.link.LineFailed())
        read = 0;
    int saved = 0;
    // A read that ended with CNVBackup::kWithMessages still writes the file, yet the command then
    // reports a failure and exits with kExitFailed.
    if (read == 1 || read == CNVBackup::kWithMessages) {
        lib.nvBackup.SetFileChoice(out);
        saved = lib.nvBackup.SaveFullBackup();
    }
    const auto& st = lib.nvBackup.Status();
    // items is taken from the record's slot count whether or not the file was saved.
    const std::size_t items = lib.nvBackup.Record().SlotCount();
    if (o.json) {
        nlohmann::json j{{"result", read}, {"file", saved ? out : ""}, {"items", items},
                         {"messages", lib.shared.scriptErrors}};
        if (read != 1)
            j["error"] = ErrorJson(DescribeError(read, lib));
        PrintJson(j);
    } else {
        std::cout << "result: " << read << "\n";
        if (saved)
            std::cout << "file: " << out << "\nitems: " << items << " (list A " << std::count(st.a.begin(), st.a.end(), 1)
                      << " of " << st.a.size() << ")\n";
        for (const auto& m : lib.shared.scriptErrors)
            std::cout << "message: " << TerminalSafe(m) << "\n";
    }
    // Only the printed result decides whether the job failure is described. A save failure after a
    // good read gets its own stderr line instead.
    if (read != 1)
        PrintJobFailure(std::cerr, "nv backup", DescribeError(read, lib));
    else if (!saved)
        std::cerr << "tn6200 nv backup: cannot write " << out << "\n";
    return run.Exit(read == 1 && saved ? kExitOk : kExitFailed);
}

} // namespace

// Adds "nv" with exactly one of read, write, backup, edit or restore. Read, write and backup run
// through HandsetRun, while edit and restore run as jobs through JobRun.
void RegisterNv(CLI::App& app, CommandContext& ctx)
{
    auto* nv = app.add_subcommand("nv", "NV items: read, write, back up and restore.");
    nv->require_subcommand(1, 1);

    {
        struct Opts : HandsetOptions {
            std::string item;
            // -1 means "not given"; any value set on the command line must lie in 0..254.
            int nam = -1; // not given
            bool offline = false;
        };
        auto o = std::make_shared<Opts>();
        auto* cmd = nv->add_subcommand(
            "read", "Read one NV item (after DM-mode entry and the service programming code) and print its 128 "
                    "data bytes in hex, or the reason the handset gave. The handset stays online.");
        AddHandsetOptions(cmd, *o);
        AddOfflineOption(cmd, o->offline);
        cmd->add_option("ITEM", o->item, "Item number (decimal or 0x) or script name")->required();
        cmd->add_option("--nam", o->nam, "NAM or profile index (default 0 for items kept per NAM or profile)")
            ->check(CLI::Range(0, 254));
        cmd->callback([o, &ctx] { ctx.status = NvRead(ctx.global, *o, o->item, o->nam, o->offline); });
    }
    {
        struct Opts : HandsetOptions {
            std::string item;
            std::vector<std::string> values;
        };
        auto o = std::make_shared<Opts>();
        auto* cmd = nv->add_subcommand(
            "write", "Write one NV item by running the script line 'NV_WRITE ITEM VALUE...' (same value rules, "
                     "same protected items for the caller mode).");
        AddHandsetOptions(cmd, *o);
        cmd->add_option("ITEM", o->item, "Script name of the item (or its number)")->required();
        cmd->add_option("VALUE", o->values, "The values, as a script line gives them");
        cmd->callback([o, &ctx] { ctx.status = NvWrite(ctx.global, *o, o->item, o->values); });
    }
    {
        struct Opts : HandsetOptions {
            std::string out;
        };
        auto o = std::make_shared<Opts>();
        auto* cmd = nv->add_subcommand(
            "backup", "Read every NV item of the backup lists (with the user items) and save a full backup file "
                      "(26300 bytes).");
        AddHandsetOptions(cmd, *o);
        cmd->add_option("--out", o->out, "The backup file to write")->required();
        cmd->callback([o, &ctx] { ctx.status = NvBackup(ctx.global, *o, o->out); });
    }
    {
        struct Opts {
            JobOptions job;
            std::string listen = "127.0.0.1:0";
            bool noBrowser = false;
        };
        auto o = std::make_shared<Opts>();
        auto* cmd = nv->add_subcommand(
            "edit", "Read the handset's NV items and edit them in a page served on this computer's loopback "
                    "interface (the address, with its one-time token, is printed as 'url: ...'). The page reads, "
                    "writes and restores; Exit (or Ctrl-C) ends the editor and puts the handset's key lock back.\n"
                    "Prints 'result: R' (1 after Exit, else the error number, whose texts go to stderr).");
        AddJobOptions(cmd, o->job);
        cmd->add_option("--listen", o->listen, "Serve the page on 127.0.0.1:PORT (default: a free port)");
        cmd->add_flag("--no-browser", o->noBrowser, "Do not start the desktop's browser");
        cmd->callback([o, &ctx] {
            std::string why;
            // The listen address is checked before the job starts, so a bad address is a usage
            // error and never reaches the handset.
            if (!nvedit::CheckListen(o->listen, why)) {
                std::cerr << "tn6200 nv edit: --listen " << o->listen << ": " << why << "\n";
                ctx.status = kExitUsage;
                return;
            }
            JobRun run(ctx, o->job, "nv edit");
            if (!run.Start())
                return;
            Context& lib = LibraryContext();
            lib.nvEditPage.listen = o->listen;
            lib.nvEditPage.openBrowser = !o->noBrowser;
            const bool json = o->job.json;
            // With --json the URL goes to stderr so stdout carries only the JSON. std::endl
            // flushes it so it appears while the editor is still running.
            lib.nvEditPage.announce = [json](const std::string& url) {
                (json ? std::cerr : std::cout) << "url: " << url << std::endl;
            };
            run.Finish(job::NvEdit(lib, run.Target()));
        });
    }
    {
        struct Opts {
            JobOptions job;
            std::string file;
            bool otherHandset = false;
        };
        auto o = std::make_shared<Opts>();
        auto* cmd = nv->add_subcommand(
            "restore", "Write a backup file into the handset through the library's exported function: a full "
                       "backup file (26300 bytes) restores every item read, a calibration backup file (22952 "
                       "bytes) the calibration items but the ESN. The handset is reset afterwards.\n"
                       "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
        AddJobOptions(cmd, o->job);
        cmd->add_option("FILE", o->file, "The backup file (in place of the open dialog)")->required();
        AddOtherHandsetOption(cmd, o->otherHandset);
        cmd->callback([o, &ctx] {
            JobRun run(ctx, o->job, "nv restore", JobEnd::Reset);
            if (!run.Start())
                return;
            const std::string& file = o->file;
            CNVBackup& nv = LibraryContext().nvBackup;
            nv.SetFileChoice(file);
            // Refusing another handset's file is set only around this one job and cleared right
            // after, so later jobs on the same library context do not inherit it.
            nv.m_bRefuseOtherHandset = !o->otherHandset;
            JobOutcome outcome = job::BackupFileWrite(run.Library(), run.Target());
            nv.m_bRefuseOtherHandset = false;
            nlohmann::json extra{{"file", file}};
            AddIdentityFields(nv, outcome, extra);
            // On a refused file the refusal text replaces the outcome's reason, prefixed with the
            // file name. Otherwise "restore" tells whether the file restored calibration items or
            // the full set.
            if (nv.m_lastLoad != BackupFileCheck::Ok) {
                extra["refused"] = CNVBackup::RefusalMessage(nv.m_lastLoad);
                outcome.reason = file + ": " + CNVBackup::RefusalMessage(nv.m_lastLoad);
            } else {
                extra["restore"] = nv.m_nRestoreMode == CNVBackup::kRestoreCalibration ? "calibration" : "full";
            }
            run.Finish(outcome, extra);
        });
    }
}

} // namespace tn6200::cli
