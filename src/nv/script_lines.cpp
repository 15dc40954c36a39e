/*
 * Turns script text into lines and lines into tokens. SplitScriptLines cuts the text at line feeds
 * and counts what follows the last one. IsSkippedLine picks out lines that are too short or are
 * only a comment. TokenizeScriptLine splits the remaining lines into views into the line, so each
 * line's string must outlive its tokens.
 */
#include "nv/script_lines.h"

namespace tn6200 {

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '{' || c == '}' || c == ';' || c == '"';
}

} // namespace

ScriptText SplitScriptLines(std::string_view text)
{
    ScriptText out;
    std::size_t start = 0;
    // Each search starts just past the previous line feed, so "a\nb" yields the single line "a"
    // and leaves "b" for the unterminated count.
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
        std::string_view line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.lines.emplace_back(line);
        start = lf + 1;
    }
    // For example, "a\nbc" ends with start 2 and leaves 2 characters unterminated, while text
    // ending in a line feed leaves 0.
    out.unterminated = text.size() - start;
    return out;
}

bool IsSkippedLine(std::string_view line)
{
    if (line.size() < 2)
        return true;
    const auto semi = line.find(';');
    if (semi == std::string_view::npos)
        return false;
    std::string_view before = line.substr(0, semi);
    // The character just before the semicolon is dropped before the blank test, so "x;" counts as
    // skipped but "xy;" does not.
    if (!before.empty())
        before.remove_suffix(1);
    for (char c : before)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

TokenizeResult TokenizeScriptLine(std::string_view line, std::vector<std::string_view>& tokens)
{
    TokenizeResult r;
    tokens.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ';')
            break;
        if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            // Without a closing quote the token runs to the end of the line and i jumps to n;
            // otherwise i resumes past the closing quote. The pair "" gives an empty token.
            const std::size_t end = close == std::string_view::npos ? n : close;
            r.unclosedQuote = close == std::string_view::npos;
            tokens.push_back(line.substr(i + 1, end - i - 1));
            i = end == n ? n : end + 1;
        } else if (IsSeparator(c)) {
            ++i;
            continue;
        } else {
            std::size_t j = i;
            while (j < n && !IsSeparator(line[j]))
                ++j;
            tokens.push_back(line.substr(i, j - i));
            i = j;
        }
        // Every token is checked, quoted ones included, and all tokens stay in the list even when
        // one is too long.
        if (tokens.back().size() > kMaxTokenLength)
            r.tooLong = true;
    }
    return r;
}

} // namespace tn6200
