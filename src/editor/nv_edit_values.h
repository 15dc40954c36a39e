#pragma once
// The NV editor's cell texts: how a value of the NV value record shows in a cell and how a cell's
// text goes back, and the checks a text must pass before it is taken. Pure functions; the rows
// that use them are nv_edit_rows.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tn6200::nvedit {

// ---- digits ----
// The directory number: stored digit codes 1..9 show as themselves and 10 as "0"; at most
// `count` codes and at most 10 digits; the text ends at the first code outside 1..10.
std::string MdnText(std::span<const std::uint8_t> codes, std::size_t count);
// Up to 10 (and at least 1) decimal digits into codes; nothing for any other text.
std::optional<std::array<std::uint8_t, 10>> MdnCodes(std::string_view text, std::size_t& count);

// The digit encoding of the mobile identity: a 3-digit group is the number its digits form with
// 0 counted as 10, less 111 (0..999, above is invalid); a 2-digit group the same less 11.
std::string ThreeDigitText(std::uint32_t value); // "" when the value is invalid
std::string TwoDigitText(std::uint32_t value);
std::optional<std::uint16_t> ThreeDigitValue(std::string_view digits);
std::optional<std::uint8_t> TwoDigitValue(std::string_view digits);
// MIN1 (24 bits: 10-bit group, 4-bit thousands digit with 10 for 0, 10-bit group) as
// "###-####"; "" when a part is invalid. The text may be given with or without the hyphen.
std::string Min1Text(std::uint32_t value);
std::optional<std::uint32_t> Min1Value(std::string_view text);

// ---- options ----
// The preferred voice service options: 0 "Wildcard", 3 "EVRC", 0x8000 "QCELP", else "EVRC".
inline constexpr const char* kVoiceOptions = "Wildcard|EVRC|QCELP";
std::string VoiceOptionText(std::uint32_t value);
std::optional<std::uint16_t> VoiceOptionValue(std::string_view text);
// The registration flags: 1 "True ", 0 "False" (any other value shows as "True ").
inline constexpr const char* kTrueFalseOptions = "True |False";
// The n-th option of a "|" list, or nothing past its end; the index of an option's text.
std::optional<std::string> OptionAt(std::string_view options, std::size_t n);
std::optional<std::size_t> OptionIndex(std::string_view options, std::string_view text);

// ---- addresses ----
struct Checked {
    bool ok = false;
    std::uint32_t value = 0; // the address or number taken
    std::string message;     // why not
};
// The addresses with a name of their own ("BREW DNS IP 1", "BREW DNS IP 2", "IP Address",
// "DMU Primary", "DMU Secondary"): four checks in order, each with its message.
Checked CheckNamedAddress(std::string_view text, std::string_view name);
// The Mobile IP addresses ("%.3d.%.3d.%.3d.%.3d"): the same rule with the two generic messages.
Checked CheckProfileAddress(std::string_view text, std::string_view name);
// The PDE address, shown as "%d.%d.%d.%d": four groups of one to three digits, with the two
// generic messages.
Checked CheckPdeAddress(std::string_view text, std::string_view name);
// "%.3d.%.3d.%.3d.%.3d" and "%d.%d.%d.%d" of an address stored most significant octet first.
std::string PaddedAddressText(std::uint32_t address);
std::string PlainAddressText(std::uint32_t address);

// ---- numbers and characters ----
// A decimal number within 0..max; the message otherwise.
Checked CheckRange(std::string_view text, std::uint32_t max, std::string_view message);
// Characters of a server name: digits, letters, '.', '_', '-'.
bool ServerCharacters(std::string_view text);
bool HexDigits(std::string_view text);
// 16 bytes written as two hex digits each, separated by single blanks.
std::optional<std::array<std::uint8_t, 16>> HexSecretBytes(std::string_view text);
std::string HexSecretText(std::span<const std::uint8_t> bytes);
// The A-key written like "0xFFFFFFFF" (one to sixteen hex digits after "0x").
std::optional<std::uint64_t> AKeyValue(std::string_view text);
std::string AKeyText(std::uint64_t value);

// ---- the header band ----
// The date word: month bits 16-19, day 11-15, year 20-31, hour 6-10, minute 0-5, as
// "%02d/%02d/%04d %02d:%02d"; "Not Set" when month and day are both zero.
std::string DateWordText(std::uint32_t word);

// ---- messages ----
inline constexpr const char* kMsgBrewServer =
    "Nv Item : BREW SERVER \n Those letters are not allowed \n only following letters are allowed => '0' ~ '9', "
    "'a' ~ 'z', 'A' ~ 'Z', '.', '_' , '-') ";
inline constexpr const char* kMsgBKey = " Item : BKey \n You must input all of 32 letters \n (only following letters "
                                        "are allowed => '0' ~ '9', 'A' ~ 'F' or 'a' ~ 'f')";
inline constexpr const char* kMsgSubscriberId = " Item : Subscriber_id \n You must input all of 16 letters \n (only "
                                                "following letters are allowed => '0' ~ '9', 'A' ~ 'F' or 'a' ~ 'f')";
inline constexpr const char* kMsgHexSecret =
    "Input the value like \"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\" ";
inline constexpr const char* kMsgAKey = "AKey value should be like \"0xFFFFFFFF\" ";
inline constexpr const char* kMsgActiveProfile = "Please make a choice of Active MIP Profile !!!";
inline constexpr const char* kIpTrace = "IP check FAIL!\n";
// "To use this HEX type PASSWORD (<what>),\n please let above row be blank!"
std::string HexBesideTextMessage(std::string_view what);

} // namespace tn6200::nvedit
