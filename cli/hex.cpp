#include "cli/hex.h"

#include <cctype>

namespace tn6200::cli {

namespace {
int Digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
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
        if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
            continue;
        }
        // Digits run in pairs up to the next separator.
        std::size_t j = i;
        while (j < text.size() && !IsSeparator(text[j])) {
            if (Digit(text[j]) < 0)
                return std::nullopt;
            ++j;
        }
        if ((j - i) % 2 != 0)
            return std::nullopt;
        for (std::size_t k = i; k < j; k += 2)
            out.push_back(static_cast<std::uint8_t>(Digit(text[k]) * 16 + Digit(text[k + 1])));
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
        s.push_back(kHex[p[i] >> 4]);
        s.push_back(kHex[p[i] & 0xF]);
    }
    return s;
}

} // namespace tn6200::cli
