#pragma once
// How the values of an NV write line fill an item's data field: per item, the fields in value
// order with their rule and width, and the word tables. Declared as data; the script parser
// reads them, and so can anything else that needs to know an item's layout.
#include "nv/nv_record.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tn6200 {

// How one field takes its value tokens and what it stores.
enum class FieldRule : std::uint8_t {
    kNumber,      // "0x" hexadecimal, else decimal; stored at the field's width
    kDecimal,     // decimal only ("0x1" gives 0)
    kGeneral,     // "0x" hexadecimal, ON/TRUE 1, OFF/FALSE 0, else decimal
    kSwitch,      // 1 for ON, TRUE or 1, else 0; one byte
    kTrueWord,    // 1 for TRUE, else 0; one byte
    kWord,        // a word of the item's word table; 16-bit code
    kMin1,        // seven digits as MIN1 (24 bits in a 32-bit field)
    kMin2,        // three digits as MIN2 (10 bits in a 16-bit field)
    kMcc,         // three digits as a country code (10 bits in a 16-bit field)
    kMnc,         // two digits as a network code (8 bits)
    kText,        // the token's characters in a zero-filled field, cut at its size
    kLengthText,  // two tokens: a General length byte, then at most that many characters
    kCodedDigits, // digit count byte and 15 digit codes ("0" is 10)
    kAddress,     // four General bytes, first most significant, as one 32-bit value
    kPackedDate,  // five decimals in bits 0-5, 6-10, 11-15, 16-19, 20-31 of one 32-bit word
    kClear,       // takes no token; zero-fills the field
};

struct ValueField {
    FieldRule rule;
    std::uint8_t size; // bytes of the field (for kLengthText the text part, after its length byte)
};

// Tokens a field takes from the line and bytes it occupies in the data field.
int FieldTokens(const ValueField& f);
int FieldBytes(const ValueField& f);

struct ItemLayout {
    int item;
    const char* name;       // the name table's spelling
    NvIndexKind index;      // NAM or profile index as the first value and first byte
    std::vector<ValueField> fields; // in value order, after the index
    bool wellFormed = true; // false when the declaration had a code this build does not know
};

// The layout of an item number, or nullptr for the items that have none.
const ItemLayout* FindItemLayout(int item);
std::span<const ItemLayout> ItemLayouts();

struct WordCode {
    const char* word;
    std::uint16_t code;
};
struct WordTable {
    int item;
    std::span<const WordCode> words;
    int notFound; // code stored for a word not in the table; -1 leaves the field as it was
};
const WordTable* FindWordTable(int item);

} // namespace tn6200
