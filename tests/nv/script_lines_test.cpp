// The script file format: lines, comments, separators and quoted tokens.
#include "nv/script_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Lines = std::vector<std::string>;

// unterminated is the length of any text after the last line feed, and that text is not returned
// as a line. For example, "B 2" gives 3, and a 20-character file with no line feed gives 20.
TEST(ScriptLines, CutAtLineFeeds)
{
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
        std::size_t unterminated;
    } const cases[] = {
        {"CR LF", "A 1\r\nB 2\r\n", {"A 1", "B 2"}, 0},
        {"LF only keeps the last character", "A 1\nB 2\n", {"A 1", "B 2"}, 0},
        {"last line without a line feed is not a line", "A 1\r\nB 2", {"A 1"}, 3},
        {"empty lines", "\r\n\n\r\nX\r\n", {"", "", "", "X"}, 0},
        {"only a carriage return before the line feed goes", "A\r\r\n", {"A\r"}, 0},
        {"no line feed at all", "NV_WRITE CALL_BEEP 1", {}, 20},
        {"empty file", "", {}, 0},
    };
    for (const auto& c : cases) {
        const ScriptText t = SplitScriptLines(c.text);
        EXPECT_EQ(t.lines, c.lines) << c.what;
        EXPECT_EQ(t.unterminated, c.unterminated) << c.what;
    }
}

// Empty and one-character lines are skipped, but "XY" is not. A semicolon after leading blanks, or
// right after a single first character, makes the whole line a remark. A remark after a command
// leaves the line live.
TEST(ScriptLines, SkippedLines)
{
    struct Case {
        const char* line;
        bool skipped;
    } const cases[] = {
        {"", true},
        {"X", true},
        {"XY", false},
        {"; a remark", true},
        {"   \t ; a remark", true},
        {"x; the character before the semicolon does not count", true},
        {"NV_WRITE CALL_BEEP 1 ; a remark", false},
        {"NV_WRITE CALL_BEEP 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSkippedLine(c.line), c.skipped) << '"' << c.line << '"';
}

// Spaces, tabs, commas and braces separate tokens, and an unquoted semicolon ends the line. A
// quoted token keeps everything inside it and may be empty. A quote also splits letters joined to
// it, and an unclosed quote runs to the end of the line and is reported.
TEST(ScriptLines, Tokens)
{
    struct Case {
        const char* line;
        Lines tokens;
        bool unclosed;
    } const cases[] = {
        {"NV_WRITE CALL_BEEP 1", {"NV_WRITE", "CALL_BEEP", "1"}, false},
        {"NV_WRITE CALL_BEEP {1}", {"NV_WRITE", "CALL_BEEP", "1"}, false},
        {"nv_write,call_beep,{1}", {"nv_write", "call_beep", "1"}, false},
        {"\tA ,, {{ B }} ", {"A", "B"}, false},
        {"NV_WRITE CALL_BEEP 1 ; remark 2", {"NV_WRITE", "CALL_BEEP", "1"}, false},
        {"NV_WRITE SYSTEM_PREF 0 \"AUTOMATIC A\"", {"NV_WRITE", "SYSTEM_PREF", "0", "AUTOMATIC A"}, false},
        {"A \"\" B", {"A", "", "B"}, false},
        {"A \"x; y, {z}\" B", {"A", "x; y, {z}", "B"}, false},
        {"A\"b\"C", {"A", "b", "C"}, false},
        {"A \"open to the end", {"A", "open to the end"}, true},
        {"A \"", {"A", ""}, true},
        {"{},{ }", {}, false},
        {"", {}, false},
    };
    // One vector is reused for all cases, so each call must replace its contents. The views point
    // into the case's line.
    std::vector<std::string_view> tokens;
    for (const auto& c : cases) {
        const TokenizeResult r = TokenizeScriptLine(c.line, tokens);
        EXPECT_EQ(Lines(tokens.begin(), tokens.end()), c.tokens) << c.line;
        EXPECT_EQ(r.unclosedQuote, c.unclosed) << c.line;
        EXPECT_FALSE(r.tooLong) << c.line;
    }
}

// A token of 999 characters is accepted; 1000 is too long. A quoted token of 5000 spaces is also
// too long, so quoted text is measured the same way.
TEST(ScriptLines, TokensUpTo999Characters)
{
    std::vector<std::string_view> tokens;
    const std::string ok = "BANNER " + std::string(999, 'a');
    EXPECT_FALSE(TokenizeScriptLine(ok, tokens).tooLong);
    EXPECT_EQ(tokens.back().size(), 999u);
    const std::string longer = "BANNER " + std::string(1000, 'a') + " X";
    EXPECT_TRUE(TokenizeScriptLine(longer, tokens).tooLong);
    const std::string quoted = "BANNER \"" + std::string(5000, ' ') + "\"";
    EXPECT_TRUE(TokenizeScriptLine(quoted, tokens).tooLong);
}

} // namespace
} // namespace tn6200
