/*
 * Splits an INI text into lines and classifies each one once with Parse as a section header, a key
 * or other text, storing a key's value as a byte span inside that line's own text. Get and
 * HasSection walk the lines in order and track whether the current header matches. Set finds or
 * adds the single line to change and reparses only that line. Text then joins all lines again,
 * each with its own CR LF or LF ending and with the original final newline.
 */
#include "platform/ini_text.h"

#include "platform/text.h"

namespace tn6200::platform {

namespace {

// '\n' is not listed because the constructor has already split the lines at it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool HasLineBreakOrNul(std::string_view s)
{
    // The explicit length 3 keeps the NUL in the set; a plain string literal would stop before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Where a value's trailing comment begins: a ';' at the value's start or after a blank.
std::size_t CommentStart(std::string_view text, std::size_t valueBegin)
{
    // Example: in "a;b ;c" from 0, the first ';' follows 'a' and is skipped; the second follows a
    // blank, so the result is 4.
    for (std::size_t i = valueBegin; i < text.size(); ++i)
        if (text[i] == ';' && (i == valueBegin || IsBlank(text[i - 1])))
            return i;
    return text.size();
}

} // namespace

IniText::Line IniText::Parse(std::string text)
{
    Line l;
    l.text = std::move(text);
    const std::string_view t = Trim(l.text);
    // Blank lines and lines starting with ';' or '#' stay Kind::Other with only their text.
    if (t.empty() || t[0] == ';' || t[0] == '#')
        return l;
    if (t[0] == '[') {
        const std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            const std::string_view rest = Trim(t.substr(close + 1));
            // A '[' line is a header only when nothing but a comment follows ']'; "[a] x" stays
            // Other, and either way a '[' line is never read as a key.
            if (rest.empty() || rest[0] == ';' || rest[0] == '#') {
                l.kind = Kind::Section;
                l.name = std::string(Trim(t.substr(1, close - 1)));
            }
        }
        return l;
    }
    // Searched in the untrimmed text, so eq and the value span below are offsets into l.text.
    const std::size_t eq = l.text.find('=');
    if (eq == std::string::npos)
        return l;
    const std::string_view key = Trim(std::string_view(l.text).substr(0, eq));
    // A line such as "=x" has no name and stays Other.
    if (key.empty())
        return l;
    l.kind = Kind::Key;
    l.name = std::string(key);
    std::size_t vb = eq + 1;
    while (vb < l.text.size() && IsBlank(l.text[vb]))
        ++vb;
    // Example: for "k = v ; c", vb is 4 at 'v', the comment starts at 6, and trimming back gives
    // ve 5, so the value is "v".
    std::size_t ve = CommentStart(l.text, vb);
    while (ve > vb && IsBlank(l.text[ve - 1]))
        --ve;
    l.valueBegin = vb;
    l.valueEnd = ve;
    return l;
}

IniText::IniText(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view raw = text.substr(pos, end - pos);
        // Only a CR right before the LF is stripped; it is remembered in cr so that Text gives
        // each line back its own ending.
        const bool cr = !raw.empty() && raw.back() == '\r';
        if (cr)
            raw.remove_suffix(1);
        Line l = Parse(std::string(raw));
        l.cr = cr;
        lines_.push_back(std::move(l));
        // The text did not end in a line break: the last line is kept, and Text will not add one.
        if (nl == std::string_view::npos) {
            finalNewline_ = false;
            return;
        }
        pos = nl + 1;
    }
    // Reached when the text ended in LF; for an empty text there are no lines and the flag stays
    // false.
    finalNewline_ = !text.empty();
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const
{
    std::optional<std::string> found;
    // With an empty section name, keys before the first header are searched.
    bool inSection = section.empty();
    for (const auto& l : lines_) {
        // There is no early return: each later match overwrites found, so the last key counts,
        // also across repeated headers of the same section.
        if (l.kind == Kind::Section)
            inSection = EqualsNoCase(l.name, section);
        else if (l.kind == Kind::Key && inSection && EqualsNoCase(l.name, key))
            found = l.text.substr(l.valueBegin, l.valueEnd - l.valueBegin);
    }
    return found;
}

bool IniText::HasSection(std::string_view section) const
{
    for (const auto& l : lines_)
        if (l.kind == Kind::Section && EqualsNoCase(l.name, section))
            return true;
    return false;
}

bool IniText::CanStore(std::string_view section, std::string_view key, std::string_view value)
{
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
        return false;
    if (section.empty() || Trim(section) != section || section.find(']') != std::string_view::npos)
        return false;
    if (key.empty() || Trim(key) != key || key.find('=') != std::string_view::npos || key[0] == ';' ||
        key[0] == '#' || key[0] == '[')
        return false;
    // Example: the value "a ;b" fails because CommentStart returns 2, not its length 4.
    return Trim(value) == value && CommentStart(value, 0) == value.size();
}

bool IniText::Set(std::string_view section, std::string_view key, std::string_view value)
{
    if (!CanStore(section, key, value))
        return false;
    std::size_t keyLine = lines_.size();  // the line whose value counts
    std::size_t insertAt = lines_.size(); // after the last key (or the header) of the last header
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto& l = lines_[i];
        if (l.kind == Kind::Section) {
            inSection = EqualsNoCase(l.name, section);
            if (inSection)
                insertAt = i;
        } else if (l.kind == Kind::Key && inSection) {
            // Every header and key line of a matching section moves insertAt, so it ends after the
            // last key of the last matching header; a later duplicate key moves keyLine the same
            // way.
            insertAt = i;
            if (EqualsNoCase(l.name, key))
                keyLine = i;
        }
    }

    if (keyLine < lines_.size()) {
        Line& l = lines_[keyLine];
        // Same value: nothing is changed, and false tells the caller there is nothing to write.
        if (std::string_view(l.text).substr(l.valueBegin, l.valueEnd - l.valueBegin) == value)
            return false;
        std::string text = l.text;
        std::string replacement(value);
        // An empty value directly followed by its comment: keep a blank between them.
        if (l.valueBegin == l.valueEnd && l.valueEnd < text.size() && text[l.valueEnd] == ';')
            replacement += ' ';
        text.replace(l.valueBegin, l.valueEnd - l.valueBegin, replacement);
        const bool cr = l.cr;
        // Reparsing rebuilds the span for the new value; cr is saved first because Parse returns
        // the line with cr false.
        l = Parse(std::move(text));
        l.cr = cr;
        return true;
    }

    Line added = Parse(std::string(key) + "=" + std::string(value));
    if (insertAt < lines_.size()) {
        added.cr = lines_[insertAt].cr;
        // The added line becomes the last line, so it is given a line end too.
        if (insertAt + 1 == lines_.size())
            finalNewline_ = true;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt + 1), std::move(added));
        return true;
    }
    // A new section at the end, after a blank line, in the file's own line ends.
    const bool cr = !lines_.empty() && lines_.front().cr;
    // No blank line is added when the text is empty or already ends in a blank line.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
        Line blank;
        blank.cr = cr;
        lines_.push_back(std::move(blank));
    }
    Line header = Parse("[" + std::string(section) + "]");
    header.cr = cr;
    added.cr = cr;
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(added));
    finalNewline_ = true;
    return true;
}

std::string IniText::Text() const
{
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        if (lines_[i].cr)
            out += '\r';
        if (i + 1 < lines_.size() || finalNewline_)
            out += '\n';
    }
    return out;
}

} // namespace tn6200::platform
