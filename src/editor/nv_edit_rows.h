#pragma once
// The NV editor's pages and rows, declared as data: for each row its page, its label, the NV item
// behind it, where its value lies in the item's data field, how the value shows in a cell and
// which check a new text must pass. The editor fills and collects every row from this one table;
// the item statuses a write sets are tables here too.
#include <cstdint>
#include <cstddef>
#include <span>
#include <string>

namespace tn6200::nvedit {

enum class EditPage : std::uint8_t { Nam, Timers, Data, Feature, Mms, Esms, Wap, Brew, Pde, Calibration, MobileIp };
inline constexpr int kPageCount = 11;
const char* PageTitle(EditPage page);

// How a value shows in its cell.
enum class Codec : std::uint8_t {
    None,          // no NV item behind the row: an empty cell that cannot be edited
    Number,        // little-endian unsigned of `width` bytes, in decimal
    Option,        // the value is the index of its text in the option list
    TrueFalse,     // 1 "True ", 0 "False"
    Voice,         // preferred voice service option (16 bits)
    Mdn,           // digit count byte, then digit codes 1..10
    Min1,          // 24 bits as "###-####"
    Min2,          // 10 bits as three digits
    Mnc,           // 8 bits as two digits
    Text,          // characters in a zero-filled field of `width` bytes
    LengthText,    // a length byte, then at most `width` characters
    HexSecret,     // the 16 bytes after the length byte, as "00 00 ..." (beside a LengthText row)
    PaddedAddress, // 32 bits, first octet most significant, "%.3d.%.3d.%.3d.%.3d"
    PlainAddress,  // the same as "%d.%d.%d.%d"
    HexKey,        // `width` bytes as two hex digits each, no blanks
    HexBytes,      // read-only: the data field's bytes in hex
};

// What a changed text must pass before it is taken.
enum class Check : std::uint8_t {
    None,
    Range,          // decimal, 0..max; `message` otherwise
    BrewServer,     // digits, letters, '.', '_', '-'
    BKey,           // exactly 32 hex digits
    SubscriberId,   // exactly 16 hex digits
    SecretText,     // fewer than 16 characters; `message` otherwise
    HexSecret,      // 16 hex bytes, and the text row above empty; `message` names the secret
    NamedAddress,   // the four checks with the row's own name (`message`)
    ProfileAddress, // the same rule with the generic messages
    PdeAddress,     // one to three digits a group, generic messages
};

struct EditRow {
    EditPage page;
    const char* label;
    int item;            // -1: none
    std::uint8_t offset; // of the value, after the NAM or profile byte the item may carry
    std::uint8_t width;  // bytes of one value (text: its field)
    Codec codec;
    const char* mask = "";
    const char* options = "";
    Check check = Check::None;
    std::uint32_t max = 0;    // Range
    const char* message = ""; // Range and SecretText: the message; addresses: the name; HexSecret: the secret
    std::uint8_t columns = 1; // paired values and lists of pairs: value n at offset + n * stride
    std::uint8_t stride = 0;
    bool readOnly = false;
    bool accolc = false;      // its options depend on settings flag C
    bool profileByte = false; // one byte per profile: the value lies at offset + profile index
    // Paired values: what each value of a pair is ("SID|NID": the pairs are numbered; "A|B": one
    // pair).
    const char* captions = "";
};

// The caption of value `column` (1-based) of a row: "SID 3" in a list of pairs, "B" in a pair,
// "" for a row with one value.
std::string CaptionOf(const EditRow& row, int column);
// The bytes of the item's data field that one value of the row takes, from its start.
std::size_t ValueExtent(const EditRow& row);

std::span<const EditRow> EditRows();

// The ACCOLC options without and with settings flag C.
inline constexpr const char* kAccolcOptions = "0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15";
inline constexpr const char* kAccolcOptionsFlagC = "0|1|2|3|4|5|6|7|8|9";

// How an item is keyed in the NV value record for a row: by NAM, by profile, or alone. Items the
// backup lists hold are keyed as the lists read them; other items by their own index kind.
enum class RowKey : std::uint8_t { None, Nam, Profile };
RowKey KeyOf(int item);
// Whether a backup list holds the item (a read all reads it and a write all writes it back).
bool Listed(int item);
// The first data byte of the value: 1 for items that carry their NAM or profile index there.
int ValueStart(int item);

// The item statuses a write sets: (item, value) for the selected NAM, without NAM, and for the
// selected Mobile IP profile.
struct ItemStatus {
    int item;
    int value;
};
std::span<const ItemStatus> NamStatuses();
std::span<const ItemStatus> PlainStatuses();
std::span<const ItemStatus> ProfileStatuses();

// Items read for the header band.
inline constexpr int kEsnItem = 0;
inline constexpr int kMeidItem = 1943;
inline constexpr int kDateItem = 5063;
inline constexpr int kLockCodeItem = 82;
inline constexpr int kAKeyItem = 25;
inline constexpr int kActiveProfileItem = 464;
inline constexpr int kMaxProfile = 6;

} // namespace tn6200::nvedit
