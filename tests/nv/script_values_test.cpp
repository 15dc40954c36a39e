// The value rules of NV write lines and the digit encodings.
#include "nv/script_values.h"

#include <gtest/gtest.h>

namespace tn6200 {
namespace {

TEST(ScriptValues, NumbersDecimalsAndGeneralValues)
{
    // ParseNumber reads decimal or 0x hexadecimal and saturates at 0xFFFFFFFF. ParseDecimal reads
    // any 0x value as 0, and ParseGeneral also takes on and true as 1. All three read leading
    // digits and stop there, accept a sign, give 0xFFFFFFFF for -1 and give 0 when there are no
    // leading digits.
    struct Case {
        const char* token;
        std::uint32_t number, decimal, general;
    } const cases[] = {
        {"1", 1, 1, 1},
        {"0x1", 1, 0, 1},
        {"0x1F", 31, 0, 31},
        {"0xffffffff", 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {"0x123456789", 0xFFFFFFFF, 0, 0xFFFFFFFF}, // beyond 32 bits: saturates
        {"3000000000", 3000000000u, 3000000000u, 3000000000u},
        {"99999999999", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"-1", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"+7", 7, 7, 7},
        {"12abc", 12, 12, 12},
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
        {"ff", 0, 0, 0},
        {"0X10", 0, 0, 0}, // only "0x" marks hexadecimal
        {"ON", 0, 0, 1},
        {"true", 0, 0, 1},
        {"Off", 0, 0, 0},
        {"FALSE", 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNumber(c.token), c.number) << c.token;
        EXPECT_EQ(ParseDecimal(c.token), c.decimal) << c.token;
        EXPECT_EQ(ParseGeneral(c.token), c.general) << c.token;
    }
}

TEST(ScriptValues, Switches)
{
    // Only on or true in any case, or exactly 1, switch on; 01, yes and onn do not.
    for (const char* on : {"ON", "on", "True", "TRUE", "1"})
        EXPECT_TRUE(ParseSwitch(on)) << on;
    for (const char* off : {"OFF", "yes", "0", "2", "", "01", "onn"})
        EXPECT_FALSE(ParseSwitch(off)) << off;
}

TEST(ScriptValues, DigitEncodings)
{
    // MIN1 packs a 7-digit number in three groups. 5551234 gives 444 in bits 14 and up, 1 in bits
    // 10 to 13 and 123 below. 0000000 gives 999, 10 and 999.
    std::uint32_t v = 0;
    ASSERT_TRUE(EncodeMin1("5551234", v));
    EXPECT_EQ(v, (444u << 14) | (1u << 10) | 123u);
    ASSERT_TRUE(EncodeMin1("555-1234", v)); // non-digits ignored
    EXPECT_EQ(v, (444u << 14) | (1u << 10) | 123u);
    ASSERT_TRUE(EncodeMin1("0000000", v)); // 0 counts as 10
    EXPECT_EQ(v, (999u << 14) | (10u << 10) | 999u);
    EXPECT_FALSE(EncodeMin1("555123", v));
    EXPECT_FALSE(EncodeMin1("55512345", v));
    EXPECT_FALSE(EncodeMin1("...................5551234", v)); // only 20 characters are scanned
    // MIN2 takes exactly 3 digits and MNC exactly 2. 619 gives 508, 00 gives 99 and 12 gives 1.
    ASSERT_TRUE(EncodeMin2("619", v));
    EXPECT_EQ(v, 508u);
    EXPECT_FALSE(EncodeMin2("61", v));
    ASSERT_TRUE(EncodeMcc("310", v));
    EXPECT_EQ(v, 209u);
    ASSERT_TRUE(EncodeMnc("00", v));
    EXPECT_EQ(v, 99u);
    ASSERT_TRUE(EncodeMnc("12", v));
    EXPECT_EQ(v, 1u);
    EXPECT_FALSE(EncodeMnc("123", v));
}

} // namespace
} // namespace tn6200
