// The NV editor's cell encodings and checks, as tables: the addresses with their four checks and
// messages, the digit encodings of the mobile identity, the voice options, the date word, the
// ranges and character rules, and the row table's own consistency.
#include "nv/nv_backup_lists.h"
#include "editor/nv_edit_rows.h"
#include "editor/nv_edit_values.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tn6200::nvedit {
namespace {

// Message endings appended after "NV ITEM : " and the item's name; each step of the address check
// has its own ending.
const std::string kPosition =
    " \n the Format of this item should be 'XXX.XXX.XXX.XXX'  \n And 'X' should be digit.";
const std::string kLetters = " \n Only following letters are allowed => digit or dot character.";
const std::string kDots = " \n the Format of this item should be 'XXX.XXX.XXX.XXX'  . \n ('X' should be a digit ).";
const std::string kExceed = " \n the Format of this item should be 'XXX.XXX.XXX.XXX' \n And Each XXX can't exceed 255";
const std::string kNumeric = " \n the Format of this item should be 'XXX.XXX.XXX.XXX' \n And Each XXX should be Numeric ";

TEST(NvEditValues, NamedAddressChecksInOrder)
{
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
        std::string ending;
    };
    const Case cases[] = {
        {"192.168.001.001", true, 0xC0A80101, ""},
        {"000.000.000.000", true, 0, ""},
        {"255.255.255.255", true, 0xFFFFFFFF, ""},
        {"192.168.1.1", false, 0, kPosition},       // the position test
        {"192.168.001.0011", false, 0, kPosition},  // one character too many
        {"", false, 0, kPosition},
        {"19x.168.001.001", false, 0, kLetters},    // positions right, a letter
        {"192.168.001.0.1", false, 0, kDots},       // a fourth dot
        {"256.000.000.000", false, 0, kExceed},     // the range test
        {"001.002.003.999", false, 0, kExceed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The second argument is the item name that appears in the message.
        const Checked r = CheckNamedAddress(c.text, "BREW DNS IP 1");
        EXPECT_EQ(r.ok, c.ok);
        // The value is compared only when the check passes, and the message only when it fails.
        if (c.ok)
            EXPECT_EQ(r.value, c.value);
        else
            EXPECT_EQ(r.message, "NV ITEM : BREW DNS IP 1" + c.ending);
    }
}

// For profile addresses, a layout or character problem gives the kNumeric ending, while a group
// above 255 gives kExceed.
TEST(NvEditValues, ProfileAndPdeAddressesUseTheGenericMessages)
{
    EXPECT_TRUE(CheckProfileAddress("010.000.000.001", "Home IP Address").ok);
    EXPECT_EQ(CheckProfileAddress("192.168.1.1", "Home IP Address").message, "NV ITEM : Home IP Address" + kNumeric);
    EXPECT_EQ(CheckProfileAddress("19x.168.001.001", "Home IP Address").message,
              "NV ITEM : Home IP Address" + kNumeric);
    EXPECT_EQ(CheckProfileAddress("300.168.001.001", "Home IP Address").message,
              "NV ITEM : Home IP Address" + kExceed);
    // The PDE address is shown without padding, so the text it shows is taken back.
    const Checked pde = CheckPdeAddress(PlainAddressText(0x0A000001), "PDE IP Address");
    ASSERT_TRUE(pde.ok);
    EXPECT_EQ(pde.value, 0x0A000001u);
    // A short, long, empty or lettered group, or a group of four digits, all give kNumeric; only
    // 256 gets kExceed.
    for (const char* bad : {"10.0.0", "10.0.0.1.", "10..0.1", "a.b.c.d", "1000.0.0.1"})
        EXPECT_EQ(CheckPdeAddress(bad, "PDE IP Address").message, "NV ITEM : PDE IP Address" + kNumeric) << bad;
    EXPECT_EQ(CheckPdeAddress("10.0.0.256", "PDE IP Address").message, "NV ITEM : PDE IP Address" + kExceed);
    EXPECT_EQ(PaddedAddressText(0xC0A80101), "192.168.001.001");
}

// Min1Value packs the three-digit group from bit 14 upward and the last four digits below it, with
// the thousands digit in bits 10 to 13, so every value fits in 24 bits and Min1Text gives back the
// same text.
TEST(NvEditValues, MobileIdentityDigitsRoundTrip)
{
    for (const char* text : {"555-1234", "000-0000", "999-9999", "123-4567", "210-0987"}) {
        const auto v = Min1Value(text);
        ASSERT_TRUE(v) << text;
        EXPECT_LE(*v, 0xFFFFFFu);
        EXPECT_EQ(Min1Text(*v), text);
    }
    // The hyphen is optional on input, and Min1Text always puts it back.
    EXPECT_EQ(Min1Text(*Min1Value("5551234")), "555-1234"); // typed without the hyphen
    // Stored values the encoding cannot show: a thousands digit of 11..15 (or 0), a group above 999.
    EXPECT_EQ(Min1Text((12u << 14) | (11u << 10) | 5u), "");
    EXPECT_EQ(Min1Text((12u << 14) | (0u << 10) | 5u), "");
    EXPECT_EQ(Min1Text((1000u << 14) | (1u << 10) | 5u), "");
    EXPECT_FALSE(Min1Value("555-12x4"));
    EXPECT_FALSE(Min1Value("55-51234"));

    struct Three {
        const char* digits;
        std::uint16_t value;
    };
    // Each digit is shifted down by one, with 0 standing for 9: "123" becomes 012 = 12, "310"
    // becomes 209, "000" becomes 999 and "111" becomes 0.
    for (const Three& t : {Three{"000", 999}, Three{"123", 12}, Three{"310", 209}, Three{"111", 0}}) {
        EXPECT_EQ(ThreeDigitValue(t.digits), t.value) << t.digits;
        EXPECT_EQ(ThreeDigitText(t.value), t.digits);
    }
    // Values beyond what the digits can show give empty text; the two-digit form follows the same
    // rule, so "00" is 99.
    EXPECT_EQ(ThreeDigitText(1000), "");
    EXPECT_EQ(TwoDigitValue("00"), 99);
    EXPECT_EQ(TwoDigitValue("11"), 0);
    EXPECT_EQ(TwoDigitText(99), "00");
    EXPECT_EQ(TwoDigitText(100), "");
}

TEST(NvEditValues, DirectoryNumberDigits)
{
    // Code 10 stands for the digit 0, so {2,1,2,5,5,5,10,1,2,3} reads "2125550123"; MdnText stops
    // at a code of 0, so {4,0,7} gives "4".
    const std::uint8_t codes[] = {2, 1, 2, 5, 5, 5, 10, 1, 2, 3, 4, 5};
    EXPECT_EQ(MdnText(codes, 10), "2125550123");
    EXPECT_EQ(MdnText(codes, 3), "212");
    EXPECT_EQ(MdnText(codes, 15), "2125550123"); // at most 10 digits
    const std::uint8_t broken[] = {4, 0, 7};
    EXPECT_EQ(MdnText(broken, 3), "4");
    std::size_t n = 0;
    const auto back = MdnCodes("9085550000", n);
    ASSERT_TRUE(back);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ((*back)[0], 9);
    EXPECT_EQ((*back)[1], 10);
    // More than 10 digits, or any character that is not a digit, makes MdnCodes fail.
    EXPECT_FALSE(MdnCodes("12345678901", n));
    EXPECT_FALSE(MdnCodes("555-1234", n));
}

TEST(NvEditValues, OptionsAndVoiceServiceOptions)
{
    // 3 and 17 both show as EVRC and 0x8000 shows as QCELP; a name not in the list has no value.
    EXPECT_EQ(VoiceOptionText(0), "Wildcard");
    EXPECT_EQ(VoiceOptionText(3), "EVRC");
    EXPECT_EQ(VoiceOptionText(0x8000), "QCELP");
    EXPECT_EQ(VoiceOptionText(17), "EVRC");
    EXPECT_EQ(VoiceOptionValue("QCELP"), 0x8000);
    EXPECT_FALSE(VoiceOptionValue("AMR"));
    // kTrueFalseOptions holds "True " with a trailing space, and an index past the end gives
    // nothing.
    EXPECT_EQ(OptionAt(kTrueFalseOptions, 0), "True ");
    EXPECT_EQ(OptionAt(kTrueFalseOptions, 1), "False");
    EXPECT_FALSE(OptionAt(kTrueFalseOptions, 2));
    // OptionIndex splits the list at '|' and compares names case-sensitively.
    EXPECT_EQ(OptionIndex("Off|On", "On"), 1u);
    EXPECT_FALSE(OptionIndex("Off|On", "on"));
}

TEST(NvEditValues, DateWord)
{
    // month 3, day 14, year 2008, 09:05
    const std::uint32_t word = (2008u << 20) | (3u << 16) | (14u << 11) | (9u << 6) | 5u;
    // Year from bit 20, month in bits 16 to 19, day in 11 to 15, hour in 6 to 10, minute in 0 to
    // 5.
    EXPECT_EQ(DateWordText(word), "03/14/2008 09:05");
    // When every bit below the year is zero the word shows Not Set, whatever the year; a day of 1
    // alone is enough to show a date.
    EXPECT_EQ(DateWordText(2008u << 20), "Not Set"); // year bits alone
    EXPECT_EQ(DateWordText(0), "Not Set");
    EXPECT_EQ(DateWordText(1u << 11), "00/01/0000 00:00");
}

TEST(NvEditValues, RangesCharactersAndKeys)
{
    const char* msg = "NV Item : BREW CARRIER ID \n  the range of this number is from  0  to 255. ";
    // CheckRange accepts decimal text from 0 up to the given maximum; empty, negative, non-numeric
    // and overflowing text all return the caller's message unchanged.
    EXPECT_TRUE(CheckRange("255", 255, msg).ok);
    for (const char* bad : {"256", "", "-1", "1a", "99999999999"})
        EXPECT_EQ(CheckRange(bad, 255, msg).message, msg) << bad;
    // Host names with letters, digits, '-', '_' and '.' pass; ':' or '/' make the text fail.
    EXPECT_TRUE(ServerCharacters("brew-ads_1.example.net"));
    EXPECT_FALSE(ServerCharacters("http://x"));
    // Exactly 16 space-separated hex pairs are needed, in either case; 15 pairs or another
    // separator fail.
    EXPECT_TRUE(HexSecretBytes("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE ff"));
    EXPECT_FALSE(HexSecretBytes("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE"));
    EXPECT_FALSE(HexSecretBytes("00-11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"));
    // A leading 0x and 1 to 16 hex digits are needed; AKeyText pads to at least 8 digits, so 0x1F
    // shows as 0x0000001F.
    EXPECT_EQ(AKeyValue("0xFFFFFFFF"), 0xFFFFFFFFull);
    EXPECT_EQ(AKeyValue("0x0123456789abcdef"), 0x0123456789ABCDEFull);
    EXPECT_FALSE(AKeyValue("FFFFFFFF"));
    EXPECT_FALSE(AKeyValue("0x"));
    EXPECT_FALSE(AKeyValue("0x0123456789abcdef0"));
    EXPECT_EQ(AKeyText(0x1F), "0x0000001F");
    EXPECT_EQ(HexBesideTextMessage("MIP:MN HA Shared Secret"),
              "To use this HEX type PASSWORD (MIP:MN HA Shared Secret),\n please let above row be blank!");
}

// The table itself: the labels of every page in order and spelling as the operator knows them,
// and every item it names either kept by a backup list or read by the editor with its own index.
TEST(NvEditRows, PagesHoldTheirLabelsInOrder)
{
    // Collects the labels of one page in table order.
    auto labels = [](EditPage page) {
        std::vector<std::string> out;
        for (const auto& r : EditRows())
            if (r.page == page)
                out.push_back(r.label);
        return out;
    };
    EXPECT_EQ(labels(EditPage::Nam).size(), 24u);
    EXPECT_EQ(labels(EditPage::Nam).front(), "NAM NAME");
    EXPECT_EQ(labels(EditPage::Nam).back(), "LOCK CODE");
    EXPECT_EQ(labels(EditPage::Timers).size(), 21u);
    EXPECT_EQ(labels(EditPage::Data).size(), 26u);
    EXPECT_EQ(labels(EditPage::Feature).size(), 16u);
    EXPECT_EQ(labels(EditPage::Mms).size(), 18u);
    EXPECT_EQ(labels(EditPage::Esms).size(), 8u);
    EXPECT_EQ(labels(EditPage::Wap).size(), 7u);
    EXPECT_EQ(labels(EditPage::Brew).size(), 15u);
    EXPECT_EQ(labels(EditPage::Pde).size(), 2u);
    EXPECT_EQ(labels(EditPage::MobileIp).size(), 17u);
    // Some labels end in a space and are compared exactly as spelled.
    EXPECT_EQ(labels(EditPage::MobileIp)[2], "DUN MIP NAI ");
    EXPECT_EQ(labels(EditPage::MobileIp)[14], "Primary Home Agent IP Address ");

    for (const auto& r : EditRows()) {
        SCOPED_TRACE(r.label);
        // Every value, with its columns, lies inside the item's 128-byte data field.
        const std::size_t end = static_cast<std::size_t>(ValueStart(r.item < 0 ? 0 : r.item)) + r.offset +
                                (r.columns - 1u) * r.stride + r.width + (r.codec == Codec::LengthText ? 1u : 0u) +
                                (r.codec == Codec::HexSecret ? 1u : 0u) + (r.profileByte ? kMaxProfile : 0);
        EXPECT_LE(end, 128u);
        // A row without a codec must name no item (-1).
        if (r.codec == Codec::None) {
            EXPECT_EQ(r.item, -1);
        }
    }
}

} // namespace
} // namespace tn6200::nvedit
