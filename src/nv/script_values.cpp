/*
 * Turns script value tokens into the bytes of an NV data field. FillItemValues walks an item's
 * layout fields in order, taking each field's token count and byte width and encoding its tokens
 * by the field's rule. The encoding uses the number parsers, which clamp at 32 bits and then apply
 * the sign, and the digit encoders, which count a 0 digit as 10. The returned FillNotes tell the
 * caller when a coded digit string was cut.
 */
#include "nv/script_values.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace tn6200 {

namespace {

// Values accumulate up to kSaturate + 1 and are then clamped, so the 64-bit total never overflows.
constexpr std::uint64_t kSaturate = 0xFFFFFFFFull;
// Only the first 20 characters are scanned, so the 20-entry digit arrays cannot overflow.
constexpr std::size_t kDigitScanLimit = 20;


// Leading blanks and sign; returns the position of the first digit and whether negative.
std::size_t SkipSign(std::string_view t, bool& negative)
{
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    return i;
}

std::uint32_t Signed(std::uint64_t magnitude, bool negative)
{
    const auto v = static_cast<std::uint32_t>(std::min(magnitude, kSaturate));
    // For example, "-5" becomes 0xFFFFFFFB, and an oversized negative number clamps to 0xFFFFFFFF
    // and then negates to 1.
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

std::uint32_t ParseHex(std::string_view t)
{
    bool negative = false;
    std::size_t i = SkipSign(t, negative);
    // An optional "0x" may follow the sign, so "-0x10" gives -16 as an unsigned value.
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X'))
        i += 2;
    std::uint64_t v = 0;
    for (; i < t.size(); ++i) {
        const int d = platform::HexDigitValue(t[i]);
        // Parsing stops at the first non-hex character, so "0x1G" gives 1.
        if (d < 0)
            break;
        v = std::min<std::uint64_t>(v * 16 + static_cast<std::uint64_t>(d), kSaturate + 1);
    }
    return Signed(v, negative);
}

// Only a lower-case "0x" anywhere in the token selects hex. "0X10" goes to the decimal parser,
// which stops at X and gives 0.
bool HasHexMark(std::string_view t) { return t.find("0x") != std::string_view::npos; }

// Digit values of the first 20 characters, non-digits left out; 0 counts as 10.
int CollectDigits(std::string_view t, int (&digits)[kDigitScanLimit])
{
    int n = 0;
    for (std::size_t i = 0; i < t.size() && i < kDigitScanLimit; ++i)
        if (t[i] >= '0' && t[i] <= '9')
            digits[n++] = t[i] == '0' ? 10 : t[i] - '0';
    return n;
}

// For example, "123" gives 123 - 111 = 12, "111" gives 0, and "000" gives 1110 - 111 = 999.
std::uint32_t ThreeDigitCode(const int* d) { return static_cast<std::uint32_t>(100 * d[0] + 10 * d[1] + d[2] - 111); }

void Store(NvDataField& field, std::size_t offset, std::size_t width, std::uint32_t value)
{
    // Bytes are written least significant first, and bytes that would fall past the field's end
    // are dropped.
    for (std::size_t i = 0; i < width && offset + i < field.size(); ++i)
        field[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Load32(const NvDataField& field, std::size_t offset)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && offset + i < field.size(); ++i)
        v |= static_cast<std::uint32_t>(field[offset + i]) << (8 * i);
    return v;
}

void CopyText(NvDataField& field, std::size_t offset, std::size_t size, std::string_view text, std::size_t limit)
{
    std::memset(field.data() + offset, 0, size);
    // The whole area is zeroed first, so text shorter than the area is zero-padded.
    const std::size_t n = std::min({text.size(), size, limit});
    std::memcpy(field.data() + offset, text.data(), n);
}

} // namespace

std::uint32_t ParseDecimal(std::string_view t)
{
    bool negative = false;
    std::size_t i = SkipSign(t, negative);
    std::uint64_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(t[i] - '0'), kSaturate + 1);
    return Signed(v, negative);
}

std::uint32_t ParseNumber(std::string_view t) { return HasHexMark(t) ? ParseHex(t) : ParseDecimal(t); }

// Only an exact "1" counts as a number, so "01" is false.
bool ParseSwitch(std::string_view t) { return platform::EqualsNoCase(t, "ON") || platform::EqualsNoCase(t, "TRUE") || t == "1"; }

std::uint32_t ParseGeneral(std::string_view t)
{
    if (HasHexMark(t))
        return ParseHex(t);
    if (platform::EqualsNoCase(t, "ON") || platform::EqualsNoCase(t, "TRUE"))
        return 1;
    if (platform::EqualsNoCase(t, "OFF") || platform::EqualsNoCase(t, "FALSE"))
        return 0;
    // An unrecognised word reaches the decimal parser and gives 0.
    return ParseDecimal(t);
}

bool EncodeMin1(std::string_view t, std::uint32_t& out)
{
    int d[kDigitScanLimit];
    if (CollectDigits(t, d) != 7)
        return false;
    // For example, "1234567" gives (12 << 14) + (4 << 10) + 456 = 196608 + 4096 + 456 = 201160.
    out = ThreeDigitCode(d) << 14 | static_cast<std::uint32_t>(d[3]) << 10 | ThreeDigitCode(d + 4);
    return true;
}

bool EncodeMin2(std::string_view t, std::uint32_t& out)
{
    int d[kDigitScanLimit];
    // A wrong digit count returns false, and the caller then leaves the field's bytes unchanged.
    if (CollectDigits(t, d) != 3)
        return false;
    out = ThreeDigitCode(d);
    return true;
}

bool EncodeMcc(std::string_view t, std::uint32_t& out) { return EncodeMin2(t, out); }

bool EncodeMnc(std::string_view t, std::uint32_t& out)
{
    int d[kDigitScanLimit];
    if (CollectDigits(t, d) != 2)
        return false;
    // For example, "12" gives 1 and "00" gives 99.
    out = static_cast<std::uint32_t>(10 * d[0] + d[1] - 11);
    return true;
}

FillNotes FillItemValues(const ItemLayout& layout, std::span<const std::string_view> values, NvDataField& field)
{
    FillNotes notes;
    // For indexed items, byte 0 is kept for the index.
    std::size_t offset = layout.index == NvIndexKind::kNone ? 0 : 1;
    std::size_t next = 0; // next value token
    for (const ValueField& f : layout.fields) {
        const auto bytes = static_cast<std::size_t>(FieldBytes(f));
        const auto tokens = static_cast<std::size_t>(FieldTokens(f));
        // The walk stops at the first field that does not fit; the remaining fields are not
        // touched.
        if (offset + bytes > field.size())
            break;
        // Once a field's tokens run short, next passes the end of the list, so no later field is
        // filled either.
        const bool present = next + tokens <= values.size();
        const std::string_view tok = present && tokens > 0 ? values[next] : std::string_view();
        if (present) {
            std::uint32_t code = 0;
            switch (f.rule) {
            case FieldRule::kNumber:
                Store(field, offset, f.size, ParseNumber(tok));
                break;
            case FieldRule::kDecimal:
                Store(field, offset, f.size, ParseDecimal(tok));
                break;
            case FieldRule::kGeneral:
                Store(field, offset, f.size, ParseGeneral(tok));
                break;
            case FieldRule::kSwitch:
                // These two rules write a single byte whatever the field's size.
                field[offset] = ParseSwitch(tok) ? 1 : 0;
                break;
            case FieldRule::kTrueWord:
                field[offset] = platform::EqualsNoCase(tok, "TRUE") ? 1 : 0;
                break;
            case FieldRule::kWord:
                if (const WordTable* table = FindWordTable(layout.item)) {
                    // A negative notFound leaves an unknown word's field unchanged; a non-negative
                    // one is stored as the default. With no word table, the field is left as well.
                    int value = table->notFound;
                    for (const auto& w : table->words)
                        if (platform::EqualsNoCase(tok, w.word)) {
                            value = w.code;
                            break;
                        }
                    if (value >= 0)
                        Store(field, offset, f.size, static_cast<std::uint32_t>(value));
                }
                break;
            case FieldRule::kMin1:
                if (EncodeMin1(tok, code))
                    Store(field, offset, f.size, code);
                break;
            case FieldRule::kMin2:
                if (EncodeMin2(tok, code))
                    Store(field, offset, f.size, code);
                break;
            case FieldRule::kMcc:
                if (EncodeMcc(tok, code))
                    Store(field, offset, f.size, code);
                break;
            case FieldRule::kMnc:
                if (EncodeMnc(tok, code))
                    Store(field, offset, f.size, code);
                break;
            case FieldRule::kText:
                CopyText(field, offset, f.size, tok, f.size);
                break;
            case FieldRule::kLengthText: {
                const auto length = static_cast<std::uint8_t>(ParseGeneral(tok) & 0xFF);
                field[offset] = length;
                // The first token gives the length (its low byte) and the second the text, copied
                // after the length byte. For example, {3, "abcdef"} stores 3 followed by "abc" and
                // zeros.
                CopyText(field, offset + 1, f.size, values[next + 1], length);
                break;
            }
            case FieldRule::kCodedDigits: {
                std::memset(field.data() + offset, 0, bytes);
                int count = 0;
                for (char c : tok) {
                    if (c < '0' || c > '9')
                        continue;
                    if (count < kMaxCodedDigits) {
                        // The count byte comes first and the digits follow, with 0 stored as 10.
                        // Digits beyond the limit are still counted but not stored.
                        field[offset + 1 + static_cast<std::size_t>(count)] = static_cast<std::uint8_t>(c == '0' ? 10 : c - '0');
                        notes.keptDigits.push_back(c);
                    }
                    ++count;
                }
                // The byte keeps the capped count, while the notes keep the full count so the
                // caller can report it.
                if (count > kMaxCodedDigits) {
                    notes.digitsCut = true;
                    notes.digitCount = count;
                    count = kMaxCodedDigits;
                }
                field[offset] = static_cast<std::uint8_t>(count);
                break;
            }
            case FieldRule::kAddress: {
                std::uint32_t v = 0;
                for (std::size_t i = 0; i < 4; ++i)
                    v = v << 8 | (ParseGeneral(values[next + i]) & 0xFF);
                Store(field, offset, 4, v);
                break;
            }
            case FieldRule::kPackedDate: {
                static constexpr int kShift[5] = {0, 6, 11, 16, 20};
                static constexpr int kBits[5] = {6, 5, 5, 4, 12};
                std::uint32_t word = Load32(field, offset);
                for (std::size_t i = 0; i < 5; ++i) {
                    const std::uint32_t mask = ((1u << kBits[i]) - 1u) << kShift[i];
                    // Each part is masked to its width within the word read from the field, so a
                    // value of 70 in the 6-bit part keeps 6. Bits outside the five masks keep
                    // their earlier values.
                    word = (word & ~mask) | ((ParseDecimal(values[next + i]) << kShift[i]) & mask);
                }
                Store(field, offset, 4, word);
                break;
            }
            case FieldRule::kClear:
                std::memset(field.data() + offset, 0, bytes);
                break;
            }
        }
        // Skipped fields still advance offset and next, so the next field is placed after this
        // one's bytes and reads the token after this one's.
        offset += bytes;
        next += tokens;
    }
    return notes;
}

} // namespace tn6200
