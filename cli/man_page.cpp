/*
 * Writes the program's manual page in roff from the CLI11 command tree: a header, the global
 * options, each visible command in turn, then fixed environment, files and see-also sections. An
 * option or subcommand counts as visible only when its group is not empty. Every text taken from
 * names, types and descriptions goes through Roff escaping. A description becomes one roff line
 * per non-empty source line, with line breaks between them.
 */
#include "cli/help_docs.h"

#include <sstream>

namespace tn6200::cli {

std::vector<const CLI::App*> VisibleSubcommands(const CLI::App& app)
{
    std::vector<const CLI::App*> out;
    // Items with an empty group are left out, which is how hidden options and commands are kept
    // off the page.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
        out.push_back(sub);
    return out;
}

std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app)
{
    return app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
}

std::vector<std::string> OptionChoices(const CLI::Option& opt)
{
    std::vector<std::string> values;
    const std::string type = opt.get_type_name();
    // Choices come only from a type name shaped "NAME:{a,b,c}"; "MODE:{auto,silent}" gives
    // {"auto","silent"}, and any other shape gives an empty list.
    const auto open = type.find(":{");
    if (open == std::string::npos || type.back() != '}')
        return values;
    std::string item;
    // The substring starts after ":{" and is size-open-3 long, which stops just before the closing
    // brace.
    for (char c : type.substr(open + 2, type.size() - open - 3)) {
        if (c == ',') {
            values.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item is pushed after the loop, so "X:{}" yields one empty string rather than none.
    values.push_back(item);
    return values;
}

namespace {

// Text as roff shows it literally: backslashes and hyphens escaped, a line that would begin
// with a control character guarded.
std::string Roff(const std::string& text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // roff reads a line that begins with '.' or '\'' as a request; a leading \& makes it plain
        // text.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // lineStart is recomputed after every character, so the guard applies right after each
        // newline inside the text.
        lineStart = c == '\n';
    }
    return out;
}

// A description's lines as paragraphs.
std::string Paragraphs(const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        out += Roff(line) + "\n";
        out += ".br\n";
    }
    // Each line is followed by ".br\n" (4 characters); when any line was written, the last of
    // these is trimmed.
    if (out.size() >= 4)
        out.resize(out.size() - 4); // no break after the last line
    return out;
}

std::string OptionLabel(const CLI::Option& opt)
{
    // A positional is shown by its plain name in italics; other options show their flag names in
    // bold, plus the type name in italics when they take a value.
    if (opt.get_positional())
        return "\\fI" + Roff(opt.get_name(true)) + "\\fR";
    std::string label = "\\fB" + Roff(opt.get_name(false, true)) + "\\fR";
    if (TakesValue(opt))
        label += " \\fI" + Roff(opt.get_type_name()) + "\\fR";
    return label;
}

void Options(std::ostream& out, const CLI::App& app)
{
    for (const CLI::Option* opt : VisibleOptions(app)) {
        out << ".TP\n" << OptionLabel(*opt) << (opt->get_required() && !opt->get_positional() ? " (required)" : "")
            << "\n"
            << Paragraphs(opt->get_description()) << "\n";
    }
}

void Command(std::ostream& out, const CLI::App& cmd, const std::string& path)
{
    const auto subs = VisibleSubcommands(cmd);
    // A command gets its own section if it has no subcommands or has visible options of its own.
    // Only commands without subcommands list their options, so a parent's options get the heading
    // and description but no entries.
    if (subs.empty() || !VisibleOptions(cmd).empty()) {
        out << ".SS \"" << Roff(path) << "\"\n" << Paragraphs(cmd.get_description()) << "\n";
        if (subs.empty())
            Options(out, cmd);
    }
    for (const CLI::App* sub : subs)
        Command(out, *sub, path + " " + sub->get_name());
}

} // namespace

std::string ManPage(const CLI::App& app, const std::string& version)
{
    std::ostringstream out;
    // The date field of .TH is left empty; the version fills the source field.
    out << ".\\\" Written by \"tn6200 manpage\" from the program's own commands.\n"
        << ".TH TN6200 1 \"\" \"" << Roff(version) << "\" \"User Commands\"\n"
        << ".SH NAME\ntn6200 \\- service tool for the TN6200 CDMA handset\n"
        << ".SH SYNOPSIS\n.B tn6200\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
        << ".SH DESCRIPTION\n" << Paragraphs(app.get_description()) << "\n"
        << ".PP\nEvery command prints its result on standard output and its messages on standard error, "
           "and ends with status 0 on success, 1 when the job or the handset failed, 2 on a usage error "
           "and 130 when interrupted. \\fB<command> \\-\\-help\\fR shows a command's options.\n"
        << ".SH OPTIONS\n";
    Options(out, app);
    out << ".SH COMMANDS\n";
    for (const CLI::App* sub : VisibleSubcommands(app))
        Command(out, *sub, "tn6200 " + sub->get_name());
    out << ".SH ENVIRONMENT\n"
        << ".TP\n.B TN6200_PORT\nThe port of every command that talks to a handset when \\fB\\-\\-port\\fR is not given.\n"
        << ".TP\n.B TN6200_HOME\nThe configuration folder (default \\fI~/.config/tn6200\\fR).\n"
        << ".TP\n.B TN6200_TIME_SCALE\nMultiplies every wait and time\\-out.\n"
        << ".TP\n.B TN6200_DEBUG\nSet to 1 to show the library's debug channel on standard error.\n"
        << ".SH FILES\n"
        << ".TP\n.I $TN6200_HOME/tn6200.ini\nThe profile: the port map under [Ports] (COM3=/dev/ttyUSB0), the "
           "serial settings, the service keys and the error sender.\n"
        << ".TP\n.I error_login_COM<n>.txt\nWritten when a job fails, next to the library or in "
           "\\fI$TN6200_HOME\\fR: the error report and the last frames received.\n"
        << ".TP\n.I /usr/lib/udev/rules.d/60\\-tn6200.rules\nKeeps ModemManager off the handset's serial ports "
           "and gives them to the dialout group.\n"
        << ".SH SEE ALSO\n\\fBtn6200 doctor\\fR checks this computer's set\\-up for a port.\n";
    return out.str();
}

} // namespace tn6200::cli
