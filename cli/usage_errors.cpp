/*
 * Works out from the words of a rejected command line what is wrong with them and reports it.
 * FindUsageError walks the words down the CLI::App tree, moving into each subcommand word it
 * meets, looking up options in the current command and the commands above it, and stops at the
 * first unknown option or command word. NearestName picks a suggestion by Distance, an edit
 * distance that counts a swap of neighbours as one edit. ReportUsageError prints the result to
 * stderr, and also as JSON when asked, and returns kExitUsage.
 */
#include "cli/usage_errors.h"

#include "cli/cli_env.h"
#include "cli/outcome.h"

#include <algorithm>
#include <iostream>

namespace tn6200::cli {

namespace {

// Edits between two words; a swap of neighbours counts as one.
std::size_t Distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
    // column zero cost one edit per character.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // This is the swap step. For "prot" against "port", substitutions alone give 2, but
            // swapping "ro" to "or" gives d[i-2][j-2]+1, so the result is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::vector<std::string> CommandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // The always-true filter asks for every subcommand the app defines. Unnamed ones are left out,
    // so only words a user can type are offered.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (!sub->get_name().empty())
            names.push_back(sub->get_name());
    return names;
}

const CLI::App* FindCommand(const CLI::App& app, const std::string& word)
{
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == word)
            return sub;
    return nullptr;
}

// The option of a command or, as the commands fall through, of the commands above it.
const CLI::Option* FindOption(const CLI::App* app, const std::string& name)
{
    // Climbing to the root lets an option of the program itself be found after a subcommand word.
    for (; app != nullptr; app = app->get_parent())
        if (const CLI::Option* o = app->get_option_no_throw(name))
            return o;
    return nullptr;
}

std::vector<std::string> OptionNames(const CLI::App* app)
{
    std::vector<std::string> names;
    // Only long names are gathered, from this command and every command above it, each with "--"
    // in front.
    for (; app != nullptr; app = app->get_parent())
        for (const CLI::Option* o : app->get_options())
            for (const auto& l : o->get_lnames())
                names.push_back("--" + l);
    return names;
}

std::string Path(const CLI::App* app)
{
    std::string path;
    // The loop stops before the root so the program's own name is left out. app→nv→read gives "nv
    // read", and the root gives "".
    for (; app != nullptr && app->get_parent() != nullptr; app = app->get_parent())
        path = app->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

} // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& names)
{
    std::string best;
    // Starting at 3 keeps only names within two edits.
    std::size_t bestDistance = 3;
    for (const auto& n : names) {
        std::size_t d = Distance(word, n);
        // A word of two or more characters that starts a name counts as one edit, so "--po" is
        // near "--port".
        if (word.size() >= 2 && n.rfind(word, 0) == 0)
            d = std::min<std::size_t>(d, 1);
        // The distance must also be below the name's length (at least 2), so a short name is not
        // offered for a wholly different word. The strict < keeps the first name on a tie.
        if (d < bestDistance && d < std::max<std::size_t>(n.size(), 2)) {
            bestDistance = d;
            best = n;
        }
    }
    return best;
}

UsageError FindUsageError(const CLI::App& app, const std::vector<std::string>& words, const std::string& parserMessage)
{
    const CLI::App* at = &app;
    bool takesValue = false; // the word before was an option that takes one
    for (const auto& w : words) {
        if (w == "--")
            break;
        // A dash word is taken as an option unless a digit follows the dash, as in "-5".
        if (w.size() > 1 && w[0] == '-' && !(w.size() > 1 && std::isdigit(static_cast<unsigned char>(w[1])))) {
            const std::string name = w.substr(0, w.find('='));
            // Long options are looked up by the part before '='. Short ones are looked up by their
            // first two characters, so "-p5" looks up "-p".
            const CLI::Option* o = name.rfind("--", 0) == 0 ? FindOption(at, name) : FindOption(at, name.substr(0, 2));
            if (o == nullptr) {
                const std::string near = NearestName(name, OptionNames(at));
                return {Path(at), "unknown option " + name, near.empty() ? "" : "did you mean " + near + "?"};
            }
            // The next word is skipped as this option's value only when no value came with it,
            // either through '=' or attached to a short option as in "-p5".
            takesValue = o->get_type_size_max() > 0 && w.find('=') == std::string::npos &&
                         !(name.rfind("--", 0) != 0 && w.size() > 2);
            continue;
        }
        if (takesValue) {
            takesValue = false;
            continue;
        }
        if (const CLI::App* sub = FindCommand(*at, w)) {
            at = sub;
            continue;
        }
        // A word where a command belongs: the command's own subcommands were expected.
        if (at->get_require_subcommand_min() > 0 || (at == &app)) {
            const std::string near = NearestName(w, CommandNames(*at));
            return {Path(at), "unknown command '" + w + "'", near.empty() ? "" : "did you mean '" + near + "'?"};
        }
    }
    std::string what = parserMessage;
    // The parser's "subcommand is required" message is replaced by the list of this command's
    // subcommands, e.g. "a command is required: read, write".
    if (at->get_require_subcommand_min() > 0 && what.find("subcommand is required") != std::string::npos) {
        std::string list;
        for (const auto& n : CommandNames(*at))
            list += (list.empty() ? "" : ", ") + n;
        what = "a command is required: " + list;
    }
    return {Path(at), what, ""};
}

int ReportUsageError(const UsageError& e, bool json)
{
    // Gives e.g. "tn6200 nv read", or "tn6200" alone for the program itself.
    const std::string prefix = "tn6200" + (e.command.empty() ? std::string() : " " + e.command);
    const std::string help = "'" + prefix + " --help' lists what it takes";
    if (json) {
        // The hint, when present, goes in front of the help line in "fix".
        PrintJson({{"result", 0},
                   {"usage_error", true},
                   {"error", {{"contents", e.what}, {"fix", (e.hint.empty() ? "" : e.hint + " ") + help}}}});
    }
    // The stderr lines are printed in both modes.
    std::cerr << prefix << ": " << e.what << (e.hint.empty() ? "" : "; " + e.hint) << "\n"
              << prefix << ": " << help << "\n";
    return kExitUsage;
}

} // namespace tn6200::cli
