/*
 * Lays out the top-level commands of help under fixed headings: kGroups gives the headings' order
 * and each one's commands, HelpGroupOf maps a name back to its heading, and GroupedHelp swaps in
 * that layout for the root's command list while leaving every other help section to the library's
 * formatter.
 */
#include "cli/help_groups.h"

#include <sstream>
#include <utility>

namespace tn6200::cli {

namespace {

// The groups in the order the help shows them, and the commands of each.
const std::pair<const char*, std::vector<const char*>> kGroups[] = {
    {"Service jobs",
     {"upgrade", "bin-download", "board-download", "emergency", "refurbish", "script", "provision", "data-backup",
      "station"}},
    {"Handset tools", {"nv", "efs", "prl", "eri", "dm", "image", "error", "history"}},
    {"Set-up", {"ports", "doctor", "udev-rule", "completion"}},
    {"Developer", {"sim", "demo", "raw"}},
};
constexpr const char* kOther = "Other commands";

// The first sentence of a description.
std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    const auto stop = line.find(". ");
    // Only the first line, cut after its first ". ": "Reads NV. Writes it." gives "Reads NV.";
    // without ". " the line is kept whole.
    return stop == std::string::npos ? line : line.substr(0, stop + 1);
}

} // namespace

std::string HelpGroupOf(const std::string& command)
{
    for (const auto& [group, commands] : kGroups)
        for (const char* c : commands)
            if (command == c)
                return group;
    return kOther;
}

std::string GroupedHelp::make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const
{
    // Subcommands' own help and the All format mode keep the library's layout.
    if (app->get_parent() != nullptr || mode == CLI::AppFormatMode::All)
        return CLI::Formatter::make_subcommands(app, mode);
    const auto subs = app->get_subcommands({});
    // Hidden commands (no group) stay out of the list.
    auto shown = [](const CLI::App* sub) { return !sub->get_name().empty() && !sub->get_group().empty(); };
    std::ostringstream out;
    auto row = [&](std::ostringstream& rows, const CLI::App* sub) {
        CLI::detail::format_help(rows, sub->get_name(), FirstLine(sub->get_description()), get_column_width());
    };
    for (const auto& [group, commands] : kGroups) {
        std::ostringstream rows;
        for (const char* name : commands)
            for (const CLI::App* sub : subs)
                if (sub->get_name() == name && shown(sub))
                    row(rows, sub);
        // Rows follow the table's order, not the order of adding, and a group none of whose
        // commands is shown prints no heading.
        if (!rows.str().empty())
            out << "\n" << group << ":\n" << rows.str();
    }
    std::ostringstream rows;
    for (const CLI::App* sub : subs)
        if (shown(sub) && HelpGroupOf(sub->get_name()) == kOther)
            row(rows, sub);
    if (!rows.str().empty())
        out << "\n" << kOther << ":\n" << rows.str();
    return out.str();
}

} // namespace tn6200::cli
