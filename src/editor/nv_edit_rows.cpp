/*
 * Holds the constant table of rows the NV editor shows, page by page, with the lookups built on
 * it. Small constexpr builders fill EditRow aggregates by position, so their argument order must
 * follow EditRow's field order. Each row places a value at a byte offset and width inside one NV
 * item, with a codec, mask, options and check. CaptionOf and ValueExtent derive per-row column
 * captions and value size from those fields. KeyOf, Listed and ValueStart classify an item by the
 * backup lists first and then by its index kind, and three fixed status tables are exposed as
 * spans.
 */
#include "editor/nv_edit_rows.h"

#include "nv/nv_backup_lists.h"
#include "nv/nv_record.h"
#include "editor/nv_edit_values.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tn6200::nvedit {

namespace {

using P = EditPage;
using C = Codec;

// Option lists are single strings with choices separated by "|". kLevels offers eight choices, 0
// through 7.
constexpr const char* kOffOn = "Off|On";
constexpr const char* kLevels = "0|1|2|3|4|5|6|7";

// Row builders: one line per row in the table below.
constexpr EditRow None(P p, const char* label) { return {p, label, -1, 0, 0, C::None}; }
// A plain numeric row. The offset and width are narrowed to std::uint8_t, so each must fit in
// 0..255; the widest width in the table is 127.
constexpr EditRow Num(P p, const char* label, int item, int off, int width, const char* mask = "")
{
    return {p, label, item, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(width), C::Number, mask};
}
// A one-byte numeric row limited to the kLevels choices, at offset 0 unless given.
constexpr EditRow Levels(P p, const char* label, int item, int off = 0)
{
    return {p, label, item, static_cast<std::uint8_t>(off), 1, C::Number, "", kLevels};
}
// A row chosen from a "|" list. The stored value follows the Option codec, not the text of the
// choice.
constexpr EditRow Opt(P p, const char* label, int item, int off, int width, const char* options)
{
    return {p, label, item, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(width), C::Option, "", options};
}
// Off/On as a one-byte option. Offset 1 is used where two flags share one item, as the two sound
// rows do.
constexpr EditRow OnOff(P p, const char* label, int item, int off = 0) { return Opt(p, label, item, off, 1, kOffOn); }
// A one-byte row using the TrueFalse codec and the kTrueFalseOptions list.
constexpr EditRow TrueFalse(P p, const char* label, int item, int off)
{
    return {p, label, item, static_cast<std::uint8_t>(off), 1, C::TrueFalse, "", kTrueFalseOptions};
}
// Always two bytes wide. The three voice rows read offsets 1, 3 and 5 of the same item.
constexpr EditRow Voice(P p, const char* label, int item, int off)
{
    return {p, label, item, static_cast<std::uint8_t>(off), 2, C::Voice, "", kVoiceOptions};
}
// Fixed-width text. The optional check is the only validation a text row gets.
constexpr EditRow Txt(P p, const char* label, int item, int off, int width, Check check = Check::None)
{
    return {p, label, item, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(width), C::Text, "", "", check};
}
// A text row whose stored extent is one more than its width (see ValueExtent). The message is
// shown for the check.
constexpr EditRow LenTxt(P p, const char* label, int item, int off, int width, Check check = Check::None,
                         const char* message = "")
{
    return {p,  label, item, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(width), C::LengthText, "",
            "", check, 0,    message};
}
// Always width 16, with a mask of sixteen "##" groups and the HexSecret check. The secret's name
// goes into the position LenTxt uses for its message. These rows share their item and offset with
// a LenTxt row, so the two view the same bytes.
constexpr EditRow HexSecret(P p, const char* label, int item, int off, const char* secret)
{
    return {p, label, item, static_cast<std::uint8_t>(off), 16, C::HexSecret, "## ## ## ## ## ## ## ## ## ## ## ## ## ## ## ##", "",
            Check::HexSecret, 0, secret};
}
// A numeric row checked against max, with message as the range text. For example, a max of 9999
// over width 2 keeps the value inside what two bytes hold.
constexpr EditRow Range(P p, const char* label, int item, int off, int width, std::uint32_t max, const char* message)
{
    return {p, label, item, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(width), C::Number, "", "",
            Check::Range, max, message};
}
// A row repeated over columns, each of width bytes; width is also passed in the later position.
// Captions are assigned after construction because they follow fields the positional list does not
// reach. For example, "SID|NID" over 20 columns gives captions "SID 1" through "NID 10".
constexpr EditRow Pairs(P p, const char* label, int item, int off, int width, int columns, const char* captions,
                        Codec codec = C::Number, const char* mask = "")
{
    EditRow r{p,      label, item, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(width), codec, mask, "",
              Check::None, 0, "", static_cast<std::uint8_t>(columns), static_cast<std::uint8_t>(width)};
    r.captions = captions;
    return r;
}
// Always four bytes. Only PaddedAddress gets the dotted mask, and PlainAddress rows have none.
constexpr EditRow Address(P p, const char* label, int item, int off, Codec codec, Check check, const char* name)
{
    return {p, label, item, static_cast<std::uint8_t>(off), 4, codec, codec == C::PaddedAddress ? "###.###.###.###" : "",
            "", check, 0, name};
}
// Takes the row by value and returns a changed copy, so it can wrap any builder inside the
// constant table.
constexpr EditRow ReadOnly(EditRow r)
{
    r.readOnly = true;
    return r;
}

// The rows, page by page, in the order the pages are filled.
constexpr EditRow kRows[] = {
    // ---- NAM settings (per NAM) ----
    Txt(P::Nam, "NAM NAME", 43, 0, 12),
    {P::Nam, "Mobile Directory Number (MDN)", 215, 0, 16, C::Mdn, "##########"},
    Pairs(P::Nam, "CDMA Home SID/NID", 259, 0, 2, 20, "SID|NID"),
    Pairs(P::Nam, "CDMA Negative SID/NID", 255, 0, 2, 20, "SID|NID"),
    Pairs(P::Nam, "MIN1 (7 digit phone number)", 32, 0, 4, 2, "1|2", C::Min1, "###-####"),
    Pairs(P::Nam, "MIN2 (3 digit Area Code)", 33, 0, 2, 2, "1|2", C::Min2, "###"),
    {P::Nam, "MCC (Mobile Country Code)", 176, 0, 2, C::Min2, "###"},
    {P::Nam, "MNC (Mobile Network Code)", 177, 0, 1, C::Mnc, "##"},
    Pairs(P::Nam, "Primary CDMA Channel", 20, 0, 2, 2, "A|B", C::Number, "####"),
    Pairs(P::Nam, "Secondary CDMA Channel", 21, 0, 2, 2, "A|B", C::Number, "####"),
    {P::Nam, "ACCOLC", 37, 0, 1, C::Number, "", kAccolcOptions, Check::None, 0, "", 1, 0, false, true},
    Levels(P::Nam, "Slot Cycle Index", 5),
    None(P::Nam, "Vocoder Selection"),
    Voice(P::Nam, "Preferred voice service option for Home Page", 285, 1),
    Voice(P::Nam, "Preferred voice service option for Home Origin.", 285, 3),
    Voice(P::Nam, "Preferred voice service option for Roam Origin.", 285, 5),
    TrueFalse(P::Nam, "Register - Home SID", 34, 0),
    TrueFalse(P::Nam, "Register - Foreign SID", 35, 0),
    TrueFalse(P::Nam, "Register - Foreign NID", 36, 0),
    OnOff(P::Nam, "Service Programming Code Change Enabled", 296),
    Txt(P::Nam, "OTKSL (One-Time Subsidy Lock)", 219, 0, 6),
    Opt(P::Nam, "CURRENT NAM", 40, 0, 1, "0|1"),
    Num(P::Nam, "CDMA SID LOCK", 13, 0, 2),
    Txt(P::Nam, "LOCK CODE", 82, 0, 4),

    // ---- call timers, sound and display ----
    Num(P::Timers, "HOME TIMER", 53, 0, 4),
    Num(P::Timers, "HOME COUNT", 168, 0, 4),
    Num(P::Timers, "ROAM TIMER", 54, 0, 4),
    Num(P::Timers, "ROAM COUNT", 169, 0, 4),
    Num(P::Timers, "LAST TIMER", 192, 0, 4),
    Levels(P::Timers, "Master Volume", 64),
    Levels(P::Timers, "Master Volume-Carkit", 63),
    Levels(P::Timers, "Keypad Volume", 65),
    Levels(P::Timers, "Keypad Volume-Carkit", 164),
    Levels(P::Timers, "Keypad Volume-Earjack", 230),
    Levels(P::Timers, "Earpiece Volume", 62),
    Levels(P::Timers, "Earpiece Volume-Carkit", 165),
    Levels(P::Timers, "Earpiece Volume-Earjack", 229),
    OnOff(P::Timers, "Call Connect Alert", 70),
    Txt(P::Timers, "Idle screen banner", 71, 0, 24),
    OnOff(P::Timers, "One-Touch Dial", 145),
    OnOff(P::Timers, "Auto Volume", 301),
    OnOff(P::Timers, "Power On Sound", 5009, 0),
    OnOff(P::Timers, "Power Off Sound", 5009, 1),
    ReadOnly(Num(P::Timers, "All HW Versions numbers", 5110, 0, 1)),
    ReadOnly(Num(P::Timers, "Display Phone type", 8, 0, 1)),

    // ---- data settings ----
    Num(P::Data, "PPP CARRIER", 5432, 0, 1),
    OnOff(P::Data, "QNC_ENABLED", 240),
    Opt(P::Data, "MDR_MODE", 297, 0, 1, "0|1|2|3"),
    Opt(P::Data, "MIP_MODE", 459, 0, 1, "0|1|2"),
    Range(P::Data, "MIP Registration Retries", 460, 0, 1, 255,
          "NV Item : MIP REGISTRATION RETRIES \n  the range of this number is from  0  to 255. "),
    Num(P::Data, "MIP Registration Retry Timeout", 461, 0, 1),
    Num(P::Data, "MIP Pre-Reregistration Timeout", 462, 0, 1),
    OnOff(P::Data, "Mobile Node-HA Authentication", 546),
    OnOff(P::Data, "Dormant Handoff Optimization", 495),
    LenTxt(P::Data, "SIP NAI", 910, 0, 127),
    LenTxt(P::Data, "DUN SIP NAI", 2953, 0, 72),
    LenTxt(P::Data, "SIP PASSWORD", 906, 0, 127),
    HexSecret(P::Data, "SIP PASSWORD(HEX)", 906, 0, "SIP PASSWORD"),
    LenTxt(P::Data, "AN NAI (A12 Testing)", 1194, 0, 127),
    LenTxt(P::Data, "AN Password (A12 Testing)", 1192, 0, 127),
    HexSecret(P::Data, "AN Password (A12 Testing) (HEX)", 1192, 0, "AN Password"),
    LenTxt(P::Data, "DATA_PKT_ORIG_STR", 298, 0, 16),
    OnOff(P::Data, "DATA_SCRM_ENABLED", 429),
    OnOff(P::Data, "DATA_TRTL_ENABLED", 450),
    Num(P::Data, "DATA_AUTO_PACKET_DETECTION", 300, 0, 1),
    Num(P::Data, "PREF_FOR_RC", 405, 0, 2),
    Num(P::Data, "DATA_SO_SET", 241, 0, 1),
    Opt(P::Data, "HYBRID_PREF (1xEV-DO)", 562, 0, 1, "0|1"),
    Num(P::Data, "PREF_MODE (1xEV-DO)", 10, 0, 2),
    Num(P::Data, "DUN_CABLE_MODE", 5433, 0, 1),
    Num(P::Data, "BT_DUN_MODE", 5434, 0, 1),

    // ---- feature settings ----
    OnOff(P::Feature, "Use My MP3", 5050),
    None(P::Feature, "MP3 Player"),
    None(P::Feature, "MOD Player"),
    None(P::Feature, "SPASM"),
    Opt(P::Feature, "DTMF, Key Beep Length", 67, 0, 1, "Normal|Long"),
    OnOff(P::Feature, "OTAPA Enabled", 260),
    OnOff(P::Feature, "Auto Retry(auto re-dial)", 75),
    OnOff(P::Feature, "Auto System/Auto NAM", 42),
    Num(P::Feature, "Answer Options", 74, 0, 1),
    Opt(P::Feature, "System Select Preference", 258, 0, 2, "A ONLY|B ONLY|HOME ONLY|STANDARD|AUTOMATIC A|AUTOMATIC B"),
    Opt(P::Feature, "Voice Privacy", 179, 0, 1, "Standard|Enhanced"),
    Opt(P::Feature, "Language", 227, 0, 2, "English|Spanish"),
    OnOff(P::Feature, "Auto Lock", 83),
    Num(P::Feature, "Main Backlight", 77, 0, 1),
    Num(P::Feature, "Front Backlight", 5014, 0, 1),
    OnOff(P::Feature, "PRL Disable menu", 256),

    // ---- MMS ----
    LenTxt(P::Mms, "MMSC Server Name", 5307, 0, 127),
    LenTxt(P::Mms, "Address for Upload to Pix Place", 5308, 0, 127),
    Num(P::Mms, "Default Alert Mechanism(Ring)", 5304, 0, 2),
    OnOff(P::Mms, "Default Alert Mechanism(Vibrate)", 5305),
    OnOff(P::Mms, "Default Alert Mechanism(Reminder)", 5306),
    Opt(P::Mms, "Authorization mode(Commercial/Lab)", 5316, 0, 1, "Commercial|Lab"),
    OnOff(P::Mms, "Auto Receive", 5301),
    Num(P::Mms, "Number of retries to send/retrieve MM", 5310, 0, 1),
    LenTxt(P::Mms, "User Agent", 5313, 0, 127),
    LenTxt(P::Mms, "UAProf URL in User Agent", 5309, 0, 127),
    OnOff(P::Mms, "Delivery Ack", 5303),
    Num(P::Mms, "MMS Sending From Field Type", 5311, 0, 1),
    Num(P::Mms, "Default Resolution(Camera)", 5035, 0, 4),
    Num(P::Mms, "Flash", 5038, 0, 1),
    Num(P::Mms, "Shutter Sound", 5035, 4, 4),
    Num(P::Mms, "Color Effects", 5035, 8, 4),
    Num(P::Mms, "Color Brightness", 5035, 12, 4),
    Num(P::Mms, "White Balance", 5035, 16, 4),

    // ---- ESMS and phone directory ----
    Num(P::Esms, "MO-SMS SO", 5212, 0, 1),
    Num(P::Esms, "SMS Max Submit Message Size", 5209, 0, 4),
    OnOff(P::Esms, "Auto Delete", 5207),
    Num(P::Esms, "Auto Save", 5208, 0, 1),
    LenTxt(P::Esms, "Voice Mail Call Back #", 5227, 0, 32),
    Txt(P::Esms, "Emergency Number 1", 5028, 0, 49),
    Txt(P::Esms, "Emergency Number 2", 5029, 0, 49),
    Txt(P::Esms, "Emergency Number 3", 5030, 0, 49),

    // ---- WAP browser ----
    Txt(P::Wap, "Primary Server URL", 5163, 0, 64),
    Txt(P::Wap, "Secondary Server URL", 5164, 0, 64),
    Range(P::Wap, "Gateway Port Number(Primary)", 5161, 0, 2, 9999,
          "NV Item : Gateway Port Number(Primary)  \n  the range of this number is from  0  to 9999. "),
    Range(P::Wap, "Gateway Port Number(Secondary)", 5162, 0, 2, 9999,
          "NV Item : Gateway Port Number(Secondary)  \n  the range of this number is from  0  to 9999. "),
    Txt(P::Wap, "User Name", 5165, 0, 32),
    Txt(P::Wap, "Password", 5166, 0, 32),
    Txt(P::Wap, "Homepage", 5167, 0, 64),

    // ---- Brew ----
    Txt(P::Brew, "BREW ADS IP/URL", 1980, 0, 64, Check::BrewServer),
    Range(P::Brew, "Platform ID", 1978, 0, 4, 9999,
          "NV Item : BREW Platform ID \n  the range of this number is from  0  to 9999. "),
    Range(P::Brew, "Carrier ID", 1977, 0, 4, 255,
          "NV Item : BREW CARRIER ID \n  the range of this number is from  0  to 255. "),
    {P::Brew, "BKEY", 1979, 0, 16, C::HexKey, "################################", "", Check::BKey},
    None(P::Brew, "AKEY / BKEY specifier"),
    Num(P::Brew, "User Authentication Flag", 1982, 0, 4),
    Num(P::Brew, "Application Execution Policy", 1983, 0, 4),
    None(P::Brew, "Test Enable Policy"),
    Txt(P::Brew, "Subscriber ID", 1984, 0, 32, Check::SubscriberId),
    None(P::Brew, "MIN for SID"),
    None(P::Brew, "Prepay"),
    None(P::Brew, "No Auto ACK"),
    OnOff(P::Brew, "Disallow Dormancy", 5402),
    Num(P::Brew, "SubscriberID_LEN", 5401, 0, 1),
    Range(P::Brew, "CFGI_BREWDir_SMS_Teleservice", 5403, 0, 2, 9999,
          "NV Item : BREWDIR SMS Teleservice \n  the range of this number is from  0  to 9999. "),

    // ---- GPS PDE ----
    Address(P::Pde, "PDE IP Address", 401, 0, C::PlainAddress, Check::PdeAddress, "PDE IP Address"),
    Range(P::Pde, "PDE Port Number", 426, 0, 4, 65535,
          "NV Item : PDE Port  \n  the range of this number is from  0  to 65535. "),

    // ---- Mobile IP profile (per profile) ----
    Range(P::MobileIp, "DMU RSA Public Key", 854, 0, 1, 255,
          "NV Item : DMU Public Key \n  the range of this number is from  0  to 255."),
    LenTxt(P::MobileIp, "MIP NAI", 465, 0, 72),
    LenTxt(P::MobileIp, "DUN MIP NAI ", 2825, 0, 72),
    Range(P::MobileIp, "MN_Authenticator", 889, 0, 3, 16777215,
          "NV Item : MN Authenticator \n  the range of this number is from  0  to 16777215."),
    TrueFalse(P::MobileIp, "MN HA SPI Set", 465, 73),
    Range(P::MobileIp, "MN HA SPI Value", 465, 74, 4, 65535,
          "NV Item : MA HA SPI Value \n  the range of this number is from  0  to 65535."),
    LenTxt(P::MobileIp, "MIP MN-HA Shared Secret", 466, 0, 16, Check::SecretText,
           "MN HA Shared Secret \n the length of this value is under 16"),
    HexSecret(P::MobileIp, "MIP MN-HA Shared Secret (HEX)", 466, 0, "MIP:MN HA Shared Secret"),
    TrueFalse(P::MobileIp, "MN AAA SPI Set", 465, 78),
    Range(P::MobileIp, "MN AAA SPI Value", 465, 79, 4, 65535,
          "NV Item : MN AAA SPI Value \n  the range of this number is from  0  to 65535."),
    LenTxt(P::MobileIp, "MIP MN-AAA Shared Secret", 466, 17, 16, Check::SecretText,
           "MN AAA Shared Secret \n the length of this value is under 16"),
    HexSecret(P::MobileIp, "MIP MN-AAA Shared Secret (HEX)", 466, 17, "MIP:MN AAA Shared Secret"),
    TrueFalse(P::MobileIp, "Reverse Tunneling", 465, 83),
    Address(P::MobileIp, "Home IP Address", 465, 84, C::PaddedAddress, Check::ProfileAddress, "Home IP Address"),
    Address(P::MobileIp, "Primary Home Agent IP Address ", 465, 88, C::PaddedAddress, Check::ProfileAddress,
            "Primary Home Agent IP Address"),
    Address(P::MobileIp, "Secondary Home Agent IP Address ", 465, 92, C::PaddedAddress, Check::ProfileAddress,
            "Secondary Home Agent IP Address"),
    {P::MobileIp, "Enable MIP User Profile", 714, 0, 1, C::Option, "", kOffOn, Check::None, 0, "", 1, 0, false, false,
     true},
};

// Indexed by the EditPage value, so the order here must match the enum's order.
constexpr const char* kTitles[kPageCount] = {
    "NAM", "Call Timers/Sound/Display", "Data", "Feature", "MMS", "ESMS", "WAP", "Brew", "GPS PDE", "Calibration",
    "Mobile IP Profile",
};

// Pairs of an item and a second value, listed as given. Items 10 and 562 also appear in
// kPlainStatuses.
constexpr ItemStatus kNamStatuses[] = {
    {26, 0},   {28, 0},   {30, 0},   {176, 1},  {177, 1},  {33, 1},   {32, 1},  {178, 1},  {18, 1},  {17, 1},
    {37, 1},   {43, 1},   {20, 1},   {21, 1},   {10, 1},   {562, 1},  {258, 1}, {38, 1},   {13, 1},  {34, 1},
    {36, 1},   {35, 1},   {15, 1},   {19, 1},   {590, 1},  {600, 1},  {598, 1}, {599, 1},  {586, 1}, {715, 1},
    {604, 1},  {602, 1},  {603, 1},  {716, 1},  {687, 1},  {688, 1},  {690, 1}, {837, 1},  {838, 1}, {143, 1},
    {144, 1},  {139, 1},  {335, 1},  {336, 1},  {334, 1},  {736, 1},  {1879, 1}, {1880, 1}, {1890, 1}, {53, 1},
    {168, 1},  {54, 1},   {169, 1},  {64, 1},   {65, 1},   {62, 1},   {5432, 1},
};
constexpr ItemStatus kPlainStatuses[] = {
    {191, 0},  {170, 0},  {426, 1},  {5161, 1}, {5162, 1}, {5163, 1}, {5164, 1}, {85, 1},   {82, 1},   {40, 1},
    {5, 1},    {192, 1},  {221, 1},  {67, 1},   {70, 1},   {77, 1},   {71, 1},   {5227, 1}, {74, 1},   {75, 1},
    {145, 1},  {301, 1},  {83, 1},   {81, 1},   {84, 1},   {42, 1},   {1192, 1}, {240, 1},  {297, 1},  {459, 1},
    {460, 1},  {461, 1},  {546, 1},  {495, 1},  {707, 1},  {910, 1},  {2953, 1}, {906, 1},  {1194, 1}, {298, 1},
    {429, 1},  {450, 1},  {300, 1},  {405, 1},  {241, 1},  {562, 1},  {10, 1},   {5433, 1}, {1979, 1}, {1977, 1},
    {1978, 1}, {1984, 1}, {5403, 1}, {229, 1},  {164, 1},  {230, 1},  {165, 1},  {63, 1},   {401, 1},  {5166, 1},
    {5167, 1}, {5165, 1}, {464, 1},  {463, 1},
};
// Only the per-profile items. Each one also appears in a MobileIp row above.
constexpr ItemStatus kProfileStatuses[] = {{465, 1}, {466, 1}, {854, 1}, {889, 1}, {2825, 1}};

// A linear scan of one backup list's entries for the item.
bool InList(NvList list, int item)
{
    const auto e = NvListEntries(list);
    return std::any_of(e.begin(), e.end(), [item](const NvListEntry& x) { return x.item == item; });
}

} // namespace

// No bounds check is made, so page must be a real EditPage below kPageCount.
const char* PageTitle(EditPage page) { return kTitles[static_cast<int>(page)]; }

std::span<const EditRow> EditRows() { return kRows; }

// Columns count from 1. Odd columns take the text before the first bar and even columns the rest.
// When there are more than two columns, the pair number (column + 1) / 2 is appended, so for
// "SID|NID", column 3 gives "SID 2" and column 4 gives "NID 2". Empty captions, no bar, or a
// column below 1 give "".
std::string CaptionOf(const EditRow& row, int column)
{
    const std::string_view captions = row.captions;
    const auto bar = captions.find('|');
    if (captions.empty() || bar == std::string_view::npos || column < 1)
        return "";
    const bool first = column % 2 == 1;
    std::string c(first ? captions.substr(0, bar) : captions.substr(bar + 1));
    if (row.columns > 2)
        c += " " + std::to_string((column + 1) / 2);
    return c;
}

// The bytes a row's value spans. Mdn is always 16 and HexSecret always 17. LengthText is width +
// 1, so a width of 127 spans 128. Every other codec spans its width.
std::size_t ValueExtent(const EditRow& row)
{
    switch (row.codec) {
    case Codec::Mdn:
        return 16;
    case Codec::LengthText:
        return static_cast<std::size_t>(row.width) + 1;
    case Codec::HexSecret:
        return 17;
    default:
        return row.width;
    }
}

// List membership decides before the index kind does. An item in C is Nam and one in P is Profile,
// even if an earlier check would differ. An item in A or B is None whatever NvItemIndexKind says.
// Only items on no list fall through to the index kind.
RowKey KeyOf(int item)
{
    if (InList(NvList::C, item))
        return RowKey::Nam;
    if (InList(NvList::P, item))
        return RowKey::Profile;
    if (InList(NvList::A, item) || InList(NvList::B, item))
        return RowKey::None;
    switch (NvItemIndexKind(item)) {
    case NvIndexKind::kNam:
        return RowKey::Nam;
    case NvIndexKind::kProfile:
        return RowKey::Profile;
    case NvIndexKind::kNone:
        break;
    }
    return RowKey::None;
}

// True for an item on any of the four backup lists.
bool Listed(int item)
{
    return InList(NvList::A, item) || InList(NvList::B, item) || InList(NvList::C, item) || InList(NvList::P, item);
}

// 1 for items whose index kind is NAM or profile, 0 for items with no index.
int ValueStart(int item) { return NvItemIndexKind(item) == NvIndexKind::kNone ? 0 : 1; }

// Spans over the constant tables, valid for the whole run.
std::span<const ItemStatus> NamStatuses() { return kNamStatuses; }
std::span<const ItemStatus> PlainStatuses() { return kPlainStatuses; }
std::span<const ItemStatus> ProfileStatuses() { return kProfileStatuses; }

} // namespace tn6200::nvedit
