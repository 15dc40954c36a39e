/*
 * Splits a command line into words, treating only blanks and double quotes as special.
 */
#include "platform/process.h"

namespace tn6200::platform {

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        // A quote toggles grouping and marks a word as started, so `a "b c"d` gives "a" and "b
        // cd", and `""` alone gives one empty word.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace tn6200::platform
