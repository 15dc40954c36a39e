/*
 * Converts between hex text and bytes: ParseHex reads each run of characters between separators as
 * whole byte pairs, and ToHex writes each byte as two upper-case digits.
 */
#include "cli/hex.h"

#include "platform/text.h"

#include <cctype>

namespace tn6200::cli {

namespace {
bool IsSeparator(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == ',' || c == '-'; }
} // namespace

std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        // A 0x is skipped where a run starts: "0x0C14" gives 0C 14, and a lone "0x" adds nothing.
        if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
            continue;
        }
        // Digits run in pairs up to the next separator.
        std::size_t j = i;
        while (j < text.size() && !IsSeparator(text[j])) {
            if (platform::HexDigitValue(text[j]) < 0)
                return std::nullopt;
            ++j;
        }
        // "ABC" fails and "ABCD" gives AB CD; text of separators only gives an empty vector, not
        // nullopt.
        if ((j - i) % 2 != 0)
            return std::nullopt;
        for (std::size_t k = i; k < j; k += 2)
            out.push_back(static_cast<std::uint8_t>(platform::HexDigitValue(text[k]) * 16 + platform::HexDigitValue(text[k + 1])));
        i = j;
    }
    return out;
}

std::string ToHex(const std::uint8_t* p, std::size_t n)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s.push_back(' ');
        // High nibble first: 0x3A gives "3A".
        s.push_back(kHex[p[i] >> 4]);
        s.push_back(kHex[p[i] & 0xF]);
    }
    return s;
}

} // namespace tn6200::cli
