#pragma once
// The value rules of NV write lines (Number, Decimal-only, Switch, General, the digit codes)
// and the filling of an item's data field from its value tokens by the item's layout.
#include "nv/nv_item_kinds.h"
#include "nv/nv_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tn6200 {

// "0x" anywhere in the token: hexadecimal from its start; else decimal (sign allowed, stops at
// the first non-digit, no digits give 0). Values beyond 32 bits saturate.
std::uint32_t ParseNumber(std::string_view token);
std::uint32_t ParseDecimal(std::string_view token);
bool ParseSwitch(std::string_view token);  // ON, TRUE or 1, any case
std::uint32_t ParseGeneral(std::string_view token);

// Digit encodings: false (nothing stored) when the token does not hold exactly the digits
// the code needs. Up to 20 characters are scanned; other characters are ignored.
bool EncodeMin1(std::string_view token, std::uint32_t& out); // 7 digits -> 24 bits
bool EncodeMin2(std::string_view token, std::uint32_t& out); // 3 digits -> 10 bits
bool EncodeMcc(std::string_view token, std::uint32_t& out);  // 3 digits -> 10 bits
bool EncodeMnc(std::string_view token, std::uint32_t& out);  // 2 digits -> 8 bits

inline constexpr int kMaxCodedDigits = 15;

// What filling a field noticed that the operator must hear about.
struct FillNotes {
    bool digitsCut = false; // a coded-digit field got more than 15 digits
    int digitCount = 0;     // how many it got
    std::string keptDigits; // the 15 that were kept
};

// Fill `field` from the value tokens that follow the index value (if the item has one). The
// field holds the slot's current value: fields whose tokens are missing stay as they were,
// so a line never reads past its tokens. Fields never write past the 128 bytes.
FillNotes FillItemValues(const ItemLayout& layout, std::span<const std::string_view> values, NvDataField& field);

} // namespace tn6200
