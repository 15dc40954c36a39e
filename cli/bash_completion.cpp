/*
 * Writes a bash completion script from the program's own CLI11 command tree. Rows walks each
 * visible command depth-first and writes entries into associative arrays, keyed by the command
 * path such as "tn6200 efs". The shell function at the end reads those arrays. Rows always writes
 * an options entry for every command, so the function treats a word as a subcommand only when
 * "$path $w" has an options entry.
 */
#include "cli/help_docs.h"

#include <sstream>

namespace tn6200::cli {

namespace {

// A word as one single-quoted bash word.
std::string Quoted(const std::string& s)
{
    // Bash cannot escape a quote inside single quotes, so each ' closes the quoting, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string s;
    for (const auto& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// One command's table rows: its subcommands, its options, the options that take a value, the
// values of those with a fixed set, and whether it takes positional arguments.
void Rows(std::ostream& out, const CLI::App& cmd, const std::string& path)
{
    std::vector<std::string> subs, opts, valued;
    bool positional = false;
    for (const CLI::App* sub : VisibleSubcommands(cmd))
        subs.push_back(sub->get_name());
    for (const CLI::Option* opt : VisibleOptions(cmd)) {
        if (opt->get_positional()) {
            positional = true;
            continue;
        }
        std::vector<std::string> names;
        for (const auto& s : opt->get_snames())
            names.push_back("-" + s);
        for (const auto& l : opt->get_lnames())
            names.push_back("--" + l);
        // Every short and long name of the option is listed. A name whose option takes a value
        // also goes into the valued list, so the shell function skips the word after it.
        for (const auto& n : names) {
            opts.push_back(n);
            if (TakesValue(*opt))
                valued.push_back(n);
        }
        // Fixed values are stored once under each name, with a key of the form "path -x", which
        // matches the function's "$path $prev" lookup.
        const auto choices = OptionChoices(*opt);
        if (!choices.empty())
            for (const auto& n : names)
                out << "_tn6200_values[" << Quoted(path + " " + n) << "]=" << Quoted(Joined(choices)) << "\n";
    }
    out << "_tn6200_subs[" << Quoted(path) << "]=" << Quoted(Joined(subs)) << "\n"
        << "_tn6200_opts[" << Quoted(path) << "]=" << Quoted(Joined(opts)) << "\n"
        << "_tn6200_valued[" << Quoted(path) << "]=" << Quoted(" " + Joined(valued) + " ") << "\n";
    if (positional)
        out << "_tn6200_files[" << Quoted(path) << "]=1\n";
    // The recursion extends the path word by word, for example "tn6200 a" then "tn6200 a b".
    for (const CLI::App* sub : VisibleSubcommands(cmd))
        Rows(out, *sub, path + " " + sub->get_name());
}

constexpr const char* kFunction = R"(
# The command path of the words before the cursor (values of options skipped), then what may
# come next: a value of the option before, an option, a subcommand or a file.
_tn6200() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local path=tn6200 i w
    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if [[ $w == -* ]]; then
            [[ $w != *=* && ${_tn6200_valued[$path]} == *" $w "* ]] && ((i++))
            continue
        fi
        local next="$path $w"
        [[ -n ${_tn6200_opts[$next]+set} ]] && path=$next
    done
    COMPREPLY=()
    if [[ ${_tn6200_valued[$path]} == *" $prev "* ]]; then
        if [[ -n ${_tn6200_values["$path $prev"]+set} ]]; then
            COMPREPLY=($(compgen -W "${_tn6200_values["$path $prev"]}" -- "$cur"))
        elif [[ $prev == --port || $prev == -p ]]; then
            local ports
            ports=$(tn6200 completion ports 2>/dev/null)
            COMPREPLY=($(compgen -W "$ports" -- "$cur") $(compgen -f -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${_tn6200_opts[$path]}" -- "$cur"))
    elif [[ -n ${_tn6200_subs[$path]} ]]; then
        COMPREPLY=($(compgen -W "${_tn6200_subs[$path]}" -- "$cur"))
    elif [[ -n ${_tn6200_files[$path]+set} ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return 0
}
complete -o filenames -o bashdefault -F _tn6200 tn6200
)";

} // namespace

std::string BashCompletion(const CLI::App& app)
{
    std::ostringstream out;
    // The -g flag makes the arrays global even when the script is sourced from inside a function,
    // and -A makes them associative. The tables must come before the function that reads them.
    out << "# bash completion for tn6200, written by \"tn6200 completion bash\" from the program's own commands.\n"
        << "declare -gA _tn6200_subs=() _tn6200_opts=() _tn6200_valued=() _tn6200_values=() _tn6200_files=()\n";
    Rows(out, app, "tn6200");
    out << kFunction;
    return out.str();
}

} // namespace tn6200::cli
