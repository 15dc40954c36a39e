#include "editor/nv_edit_values.h"

#include "platform/text.h"

#include <cstdio>

namespace tn6200::nvedit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s)
{
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return !s.empty();
}


// The digits of a group: each stored digit d (0..9 of the value's decimal digits) is d+1 mod 10.
std::string GroupText(std::uint32_t value, int digits)
{
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>('0' + (value % 10 + 1) % 10);
        value /= 10;
    }
    return s;
}

std::optional<std::uint32_t> GroupValue(std::string_view digits, std::size_t count)
{
    if (digits.size() != count || !AllDigits(digits))
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits)
        v = v * 10 + (c == '0' ? 10u : static_cast<std::uint32_t>(c - '0'));
    return v - (count == 3 ? 111u : 11u);
}

constexpr const char* kFormatDigit =
    " \n the Format of this item should be 'XXX.XXX.XXX.XXX'  \n And 'X' should be digit.";
constexpr const char* kOnlyDigitOrDot = " \n Only following letters are allowed => digit or dot character.";
constexpr const char* kThreeDots = " \n the Format of this item should be 'XXX.XXX.XXX.XXX'  . \n ('X' should be a digit ).";
constexpr const char* kExceed = " \n the Format of this item should be 'XXX.XXX.XXX.XXX' \n And Each XXX can't exceed 255";
constexpr const char* kNumeric = " \n the Format of this item should be 'XXX.XXX.XXX.XXX' \n And Each XXX should be Numeric ";

Checked Fail(std::string_view name, const char* ending)
{
    Checked c;
    c.message = "NV ITEM : " + std::string(name) + ending;
    return c;
}

// The four 3-character groups of a text that passed the position checks, packed.
Checked PackGroups(std::string_view text, std::string_view name)
{
    Checked c;
    for (int g = 0; g < 4; ++g) {
        const std::string_view group = text.substr(static_cast<std::size_t>(g) * 4, 3);
        unsigned v = 0;
        for (char ch : group)
            v = v * 10 + static_cast<unsigned>(ch - '0');
        if (v > 255)
            return Fail(name, kExceed);
        c.value = (c.value << 8) | v;
    }
    c.ok = true;
    return c;
}

bool DotsAtPositions(std::string_view text)
{
    return text.size() == 15 && text[3] == '.' && text[7] == '.' && text[11] == '.';
}

} // namespace

std::string MdnText(std::span<const std::uint8_t> codes, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < codes.size() && i < count && s.size() < 10; ++i) {
        const std::uint8_t c = codes[i];
        if (c < 1 || c > 10)
            break;
        s += static_cast<char>(c == 10 ? '0' : '0' + c);
    }
    return s;
}

std::optional<std::array<std::uint8_t, 10>> MdnCodes(std::string_view text, std::size_t& count)
{
    if (text.size() > 10 || !AllDigits(text))
        return std::nullopt;
    std::array<std::uint8_t, 10> codes{};
    for (std::size_t i = 0; i < text.size(); ++i)
        codes[i] = static_cast<std::uint8_t>(text[i] == '0' ? 10 : text[i] - '0');
    count = text.size();
    return codes;
}

std::string ThreeDigitText(std::uint32_t value) { return value > 999 ? std::string() : GroupText(value, 3); }
std::string TwoDigitText(std::uint32_t value) { return value > 99 ? std::string() : GroupText(value, 2); }

std::optional<std::uint16_t> ThreeDigitValue(std::string_view digits)
{
    const auto v = GroupValue(digits, 3);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
}

std::optional<std::uint8_t> TwoDigitValue(std::string_view digits)
{
    const auto v = GroupValue(digits, 2);
    return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
}

std::string Min1Text(std::uint32_t value)
{
    const std::string first = ThreeDigitText((value >> 14) & 0x3FF);
    const std::uint32_t thousands = (value >> 10) & 0xF;
    const std::string last = ThreeDigitText(value & 0x3FF);
    if (first.empty() || last.empty() || thousands < 1 || thousands > 10 || value > 0xFFFFFF)
        return "";
    return first + "-" + static_cast<char>(thousands == 10 ? '0' : '0' + thousands) + last;
}

std::optional<std::uint32_t> Min1Value(std::string_view text)
{
    std::string digits;
    if (text.size() == 8 && text[3] == '-')
        digits = std::string(text.substr(0, 3)) + std::string(text.substr(4));
    else
        digits = std::string(text);
    if (digits.size() != 7 || !AllDigits(digits))
        return std::nullopt;
    const auto first = ThreeDigitValue(std::string_view(digits).substr(0, 3));
    const auto last = ThreeDigitValue(std::string_view(digits).substr(4, 3));
    const std::uint32_t thousands = digits[3] == '0' ? 10u : static_cast<std::uint32_t>(digits[3] - '0');
    return (static_cast<std::uint32_t>(*first) << 14) | (thousands << 10) | *last;
}

std::string VoiceOptionText(std::uint32_t value)
{
    if (value == 0)
        return "Wildcard";
    if (value == 0x8000)
        return "QCELP";
    return "EVRC";
}

std::optional<std::uint16_t> VoiceOptionValue(std::string_view text)
{
    if (text == "Wildcard")
        return 0;
    if (text == "EVRC")
        return 3;
    if (text == "QCELP")
        return 0x8000;
    return std::nullopt;
}

std::optional<std::string> OptionAt(std::string_view options, std::size_t n)
{
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        const std::size_t bar = options.find('|', start);
        if (i == n)
            return std::string(options.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            return std::nullopt;
        start = bar + 1;
    }
}

std::optional<std::size_t> OptionIndex(std::string_view options, std::string_view text)
{
    for (std::size_t i = 0;; ++i) {
        const auto o = OptionAt(options, i);
        if (!o)
            return std::nullopt;
        if (*o == text)
            return i;
    }
}

Checked CheckNamedAddress(std::string_view text, std::string_view name)
{
    if (!DotsAtPositions(text))
        return Fail(name, kFormatDigit);
    for (std::size_t i = 0; i < 15; ++i)
        if (!IsDigit(text[i]) && text[i] != '.')
            return Fail(name, kOnlyDigitOrDot);
    std::size_t dots = 0;
    for (char c : text)
        dots += c == '.';
    if (dots != 3)
        return Fail(name, kThreeDots);
    return PackGroups(text, name);
}

Checked CheckProfileAddress(std::string_view text, std::string_view name)
{
    if (!DotsAtPositions(text))
        return Fail(name, kNumeric);
    for (std::size_t i = 0; i < 15; ++i)
        if (!IsDigit(text[i]) && !(i == 3 || i == 7 || i == 11))
            return Fail(name, kNumeric);
    return PackGroups(text, name);
}

Checked CheckPdeAddress(std::string_view text, std::string_view name)
{
    Checked c;
    std::size_t start = 0;
    for (int g = 0; g < 4; ++g) {
        const std::size_t dot = text.find('.', start);
        if ((g < 3) == (dot == std::string_view::npos))
            return Fail(name, kNumeric);
        const std::string_view group = text.substr(start, g < 3 ? dot - start : std::string_view::npos);
        if (group.empty() || group.size() > 3 || !AllDigits(group))
            return Fail(name, kNumeric);
        unsigned v = 0;
        for (char ch : group)
            v = v * 10 + static_cast<unsigned>(ch - '0');
        if (v > 255)
            return Fail(name, kExceed);
        c.value = (c.value << 8) | v;
        start = dot + 1;
    }
    c.ok = true;
    return c;
}

std::string PaddedAddressText(std::uint32_t a)
{
    char s[20];
    std::snprintf(s, sizeof s, "%.3u.%.3u.%.3u.%.3u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return s;
}

std::string PlainAddressText(std::uint32_t a)
{
    char s[20];
    std::snprintf(s, sizeof s, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return s;
}

Checked CheckRange(std::string_view text, std::uint32_t max, std::string_view message)
{
    Checked c;
    c.message = std::string(message);
    if (!AllDigits(text) || text.size() > 10)
        return c;
    std::uint64_t v = 0;
    for (char ch : text)
        v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    if (v > max)
        return c;
    c.ok = true;
    c.value = static_cast<std::uint32_t>(v);
    c.message.clear();
    return c;
}

bool ServerCharacters(std::string_view text)
{
    for (char c : text)
        if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

bool HexDigits(std::string_view text)
{
    for (char c : text)
        if (platform::HexDigitValue(c) < 0)
            return false;
    return true;
}

std::optional<std::array<std::uint8_t, 16>> HexSecretBytes(std::string_view text)
{
    if (text.size() != 16 * 3 - 1)
        return std::nullopt;
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = platform::HexDigitValue(text[i * 3]);
        const int lo = platform::HexDigitValue(text[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i < 15 && text[i * 3 + 2] != ' '))
            return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::string HexSecretText(std::span<const std::uint8_t> bytes)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        if (i)
            s += ' ';
        s += b;
    }
    return s;
}

std::optional<std::uint64_t> AKeyValue(std::string_view text)
{
    if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text.substr(2)) {
        const int h = platform::HexDigitValue(c);
        if (h < 0)
            return std::nullopt;
        v = v << 4 | static_cast<std::uint64_t>(h);
    }
    return v;
}

std::string AKeyText(std::uint64_t value)
{
    char s[24];
    std::snprintf(s, sizeof s, "0x%08llX", static_cast<unsigned long long>(value));
    return s;
}

std::string DateWordText(std::uint32_t w)
{
    const unsigned month = (w >> 16) & 0xF;
    const unsigned day = (w >> 11) & 0x1F;
    if (month == 0 && day == 0)
        return "Not Set";
    char s[32];
    std::snprintf(s, sizeof s, "%02u/%02u/%04u %02u:%02u", month, day, (w >> 20) & 0xFFF, (w >> 6) & 0x1F, w & 0x3F);
    return s;
}

std::string HexBesideTextMessage(std::string_view what)
{
    return "To use this HEX type PASSWORD (" + std::string(what) + "),\n please let above row be blank!";
}

} // namespace tn6200::nvedit
