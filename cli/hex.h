#pragma once
// Hexadecimal text to bytes and back, for packets given and shown on the command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tn6200::cli {

// Pairs of hex digits, optionally separated by blanks, ':', ',' or '-', with an optional 0x
// before each pair; std::nullopt for anything else (an odd digit, a stray character).
std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text);
// "0C 14 3A": upper-case pairs separated by blanks.
std::string ToHex(const std::uint8_t* p, std::size_t n);

} // namespace tn6200::cli
