// tn6200 efs export|import: the categories of user data (phone book, messages, media, calendar,
// alarms, voice memos, T9 data) into FOLDER/EFS and back, through the library's EFS copy jobs.
// The categories come from --category, or from the operator's checklist.
#include "cli/job_cli.h"
#include "efs/category_choice.h"
#include "efs/efs_download.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace tn6200::cli {

namespace {

namespace fs = std::filesystem;

// One per subcommand, so the export and import options never share values.
struct CopyOpts {
    JobOptions job;
    std::string folder;
    std::string categories;
};

// The categories of a list of names; false with the reason when a name is not one.
bool ParseCategories(const std::string& list, std::vector<std::size_t>& out, std::string& error)
{
    // The `<=` bound also visits the empty piece after a trailing comma. Blank pieces are skipped
    // and a repeated category is kept once, in first-seen order: "sms,,sms" gives one entry.
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name.find_first_not_of(' ') == std::string::npos)
            continue;
        const auto c = FindCategory(name);
        if (!c) {
            error = "unknown category '" + name + "' (valid: " + CategoryNames() +
                    ", or a row label such as \"Phone Book\")";
            return false;
        }
        if (std::find(out.begin(), out.end(), *c) == out.end())
            out.push_back(*c);
    }
    // A list of blank pieces, or an empty one, names nothing and is refused.
    if (out.empty()) {
        error = "--category names no category (valid: " + CategoryNames() + ")";
        return false;
    }
    return true;
}

// Whether the operator can be asked for the categories at the prompt.
bool CanAsk(const GlobalOptions& global) { return global.operatorMode != "silent" && ::isatty(0) == 1; }

void Copy(CommandContext& ctx, const CopyOpts& o, bool read)
{
    const std::string command = read ? "efs export" : "efs import";
    // Prints the message and sets kExitUsage; since it returns void, `return usage(...)` ends Copy
    // in one step.
    auto usage = [&](const std::string& what) {
        std::cerr << "tn6200 " << command << ": " << what << "\n";
        ctx.status = kExitUsage;
    };
    std::vector<std::size_t> chosen;
    std::string error;
    // With --category the list is parsed here; without it, chosen stays empty and the categories
    // are asked in the checklist.
    if (!o.categories.empty()) {
        if (!ParseCategories(o.categories, chosen, error))
            return usage(error);
    } else if (!CanAsk(ctx.global)) {
        return usage("give the categories with --category LIST (nobody can be asked: stdin is not a terminal)");
    }
    const std::string root = platform::JoinPath(o.folder, "EFS");
    std::error_code ec;
    if (read) {
        // Export makes the PC folder; an error is left in ec, not checked here.
        fs::create_directories(o.folder, ec);
    } else {
        if (!fs::is_directory(root, ec))
            return usage("no copy at " + root + " (make one with 'tn6200 efs export')");
        // Every category asked for must be in the copy: a category without a folder there would
        // be passed over without a word.
        for (std::size_t c : chosen) {
            bool there = false;
            // writeFolders holds one or more folder names split by '|'; the category counts as
            // present when any one of them is a folder under root. For "a|b", root/a is tried,
            // then root/b.
            const std::string folders = CEfsDownload::Categories()[c].writeFolders;
            std::size_t s = 0;
            while (s <= folders.size() && !there) {
                std::size_t e = folders.find('|', s);
                if (e == std::string::npos)
                    e = folders.size();
                there = fs::is_directory(platform::JoinPath(root, folders.substr(s, e - s)), ec);
                s = e + 1;
            }
            if (!there)
                return usage(root + " holds no " + CategoryLabel(kCategoryWrite, c) + " folder");
        }
    }

    // JobEnd::Reset matches the help texts: the handset is reset and waited for when the job ends.
    // A failed Start returns at once.
    JobRun run(ctx, o.job, command, JobEnd::Reset);
    if (!run.Start())
        return;
    EfsCopyOptions options;
    options.direction = read ? CopyDirection::FromHandset : CopyDirection::ToHandset;
    options.folder = o.folder;
    // An empty chosen leaves options.categories as it was built, for the checklist path.
    if (!chosen.empty())
        options.categories = chosen;
    const JobOutcome outcome = job::EfsCopy(run.Library(), run.Target(), options);
    nlohmann::json extra{{"folder", root}};
    // The copy details are added only when the handset was touched; otherwise exported 1 is
    // reported as a cancel.
    if (outcome.touchedHandset) {
        extra[read ? "categories" : "folders"] = outcome.copied;
        extra["files"] = outcome.copiedFiles;
        if (!outcome.notCopied.empty())
            extra["not_copied"] = outcome.notCopied;
        // The files kept under the role kOtherHandsetCopy are listed as moved_aside.
        if (const auto aside = outcome.Kept(file_role::kOtherHandsetCopy); !aside.empty())
            extra["moved_aside"] = aside;
        if (!outcome.log.empty())
            extra["log"] = outcome.log;
    } else if (outcome.exported == 1) {
        extra["cancelled"] = true;
    }
    run.Finish(outcome, extra);
}

} // namespace

// Adds export and import on the efs group. The --category help text is built once and shared, and
// each subcommand gets its own CopyOpts.
void RegisterEfsCopy(CLI::App* efs, CommandContext& ctx)
{
    const std::string list = "Categories, comma-separated, by folder (" + CategoryNames() +
                             ") or row label (\"Phone Book\"); without it they are asked in a checklist";
    auto x = std::make_shared<CopyOpts>();
    auto* exp = efs->add_subcommand(
        "export", "Copy chosen categories of the handset's user data into FOLDER/EFS (the earlier copy is replaced "
                  "only by a complete one), reset the handset and wait for it.\n"
                  "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(exp, x->job);
    exp->add_option("--folder", x->folder, "The PC folder")->required();
    exp->add_option("--category", x->categories, list);
    exp->callback([x, &ctx] { Copy(ctx, *x, true); });

    auto i = std::make_shared<CopyOpts>();
    auto* imp = efs->add_subcommand(
        "import", "Write chosen category folders of FOLDER/EFS into the handset (each handset folder is cleared "
                  "first; Voice Memo and T9 User Data write both of their folders), reset the handset and wait.\n"
                  "Prints 'result: R' (1 on success, else the error number, whose texts go to stderr).");
    AddJobOptions(imp, i->job);
    imp->add_option("--folder", i->folder, "The PC folder that holds EFS")->required();
    imp->add_option("--category", i->categories, list);
    imp->callback([i, &ctx] { Copy(ctx, *i, false); });
}

} // namespace tn6200::cli
