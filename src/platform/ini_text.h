#pragma once
// An INI text kept as its lines. Reading finds a key's value; setting a value changes only the
// line of that key (or adds one), so comments, blank lines, order, unknown sections and lines
// that are neither sections nor keys stay byte for byte as they were.
//
// A line is a section header ("[name]", optionally followed by a comment), a key ("key=value"),
// or anything else (comments starting with ';' or '#', blank lines, text the reader does not
// understand). A ';' at the start of a value or after a blank begins a comment that is not part
// of the value: "COM3=/dev/ttyUSB0 ; bench" holds "/dev/ttyUSB0". Section and key names compare
// without regard to case; when a key appears more than once in a section, the last one counts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200::platform {

class IniText {
public:
    explicit IniText(std::string_view text = {});

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Gives the key this value: the value text of its line is replaced (key spelling, blanks and a
    // trailing comment stay); a missing key is added after the last key of the section's last
    // header; a missing section is added at the end. False when the text already held exactly
    // this value, or when the names or the value cannot be stored (see CanStore).
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole text, with the edits.
    std::string Text() const;

    // Whether a section, key and value can be written as one line that reads back the same: no
    // line breaks or NUL anywhere, a non-empty section without ']', a non-empty key without '='
    // that does not start like a comment or a header, names and value without surrounding
    // blanks, and no "blank ;" in the value (it would read back as a comment).
    static bool CanStore(std::string_view section, std::string_view key, std::string_view value);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text; // without its line end
        Kind kind = Kind::Other;
        std::string name;            // section or key, trimmed
        std::size_t valueBegin = 0;  // the value's span in text (keys only)
        std::size_t valueEnd = 0;
        bool cr = false; // the line ended in CR LF
    };
    static Line Parse(std::string text);

    std::vector<Line> lines_;
    bool finalNewline_ = false;
};

} // namespace tn6200::platform
