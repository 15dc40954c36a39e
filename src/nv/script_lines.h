#pragma once
// The NV script file format: lines, comments and tokens.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

inline constexpr std::size_t kMaxTokenLength = 999;

struct ScriptText {
    std::vector<std::string> lines;
    std::size_t unterminated = 0; // characters after the last line feed (not a line, never run)
};

// Cut at each line feed; a carriage return before the line feed is not part of the line. Text
// after the last line feed is not a line.
ScriptText SplitScriptLines(std::string_view text);

// A line shorter than 2 characters, or one whose text before its first semicolon (less that
// text's last character) is empty or only blanks and tabs.
bool IsSkippedLine(std::string_view line);

struct TokenizeResult {
    bool tooLong = false;       // a token is longer than 999 characters (tokens not usable)
    bool unclosedQuote = false; // a quote ran to the end of the line (its text is the token)
};

// Tokens separated by runs of blank, tab, ",", "{", "}", ";" and '"'; a double quote opens a
// token that runs to the next double quote (may be empty); tokenising stops at the first
// semicolon outside quotes. Tokens are views into `line`.
TokenizeResult TokenizeScriptLine(std::string_view line, std::vector<std::string_view>& tokens);

} // namespace tn6200
