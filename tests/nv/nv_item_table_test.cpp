// The NV item name table: its rows as declared, case-insensitive first-match lookup, the
// count check and its messages.
#include "nv/nv_item_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace tn6200 {
namespace {

TEST(NvItemTable, RowsAsDeclared)
{
    // The table is fixed data, so the row count, ranges and extremes checked here pin it exactly.
    const auto rows = NvItemTable();
    EXPECT_EQ(rows.size(), 343u);
    std::set<int> items;
    int maker = 0;
    const NvItemRow* largest = &rows[0];
    for (const auto& r : rows) {
        items.insert(r.item);
        // Counts the rows whose numbers fall in the upper range 5001..5434; 156 are expected.
        maker += (r.item >= 5001 && r.item <= 5434) ? 1 : 0;
        // Every item number lies in one of two ranges, 0..2953 or 5001..5434.
        EXPECT_TRUE((r.item >= 0 && r.item <= 2953) || (r.item >= 5001 && r.item <= 5434)) << r.name;
        EXPECT_GE(r.count, 1) << r.name;
        // Names hold no lower-case letters, so a lower-cased token can find a row only through
        // case-insensitive comparison.
        for (const char* c = r.name; *c != '\0'; ++c)
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(*c))) << r.name;
        // The strict comparison keeps the earliest row when counts tie.
        if (r.count > largest->count)
            largest = &r;
    }
    // The 343 rows hold only 333 distinct numbers, so ten rows reuse a number.
    EXPECT_EQ(items.size(), 333u);
    EXPECT_EQ(maker, 156);
    EXPECT_STREQ(largest->name, "WCLOCK_CHOICE");
    EXPECT_EQ(largest->count, 56);
    EXPECT_STREQ(rows.front().name, "ACCOLC");
    EXPECT_STREQ(rows.back().name, "TOUCHKEY_ACTIVATE_OPTION");
}

// Different names may share a number (SIDEKEY_GUIDE and SLIDEKEY_GUIDE are both 5072). A match
// must be the whole name: a trailing space, an added prefix or suffix, or a longer string finds
// nothing.
TEST(NvItemTable, LookupCases)
{
    struct Case {
        const char* token;
        const char* name; // nullptr: not found
        int item;
    } const cases[] = {
        {"call_beep", "CALL_BEEP", 66},
        {"Call_Beep", "CALL_BEEP", 66},
        {"CALL_BEEP", "CALL_BEEP", 66},
        {"SIDEKEY_GUIDE", "SIDEKEY_GUIDE", 5072},
        {"slidekey_guide", "SLIDEKEY_GUIDE", 5072},
        {"URGENT_VOICE_RECORD", "URGENT_VOICE_RECORD", 5234},
        {"SMS_URGENT_VOICE_RECORD", "SMS_URGENT_VOICE_RECORD", 5234},
        {"sms_settings_voicemail_alert", "SMS_SETTINGS_VOICEMAIL_ALERT", 5219},
        {"touchpad_down", "TOUCHPAD_DOWN", 5134},
        {"FOO", nullptr, 0},
        {"", nullptr, 0},
        {"CALL_BEEP ", nullptr, 0},
        {"NV_CALL_BEEP_I", nullptr, 0},
        {"TOUCHKEY_ACTIVATE_OPTION_AND_A_MUCH_LONGER_TAIL", nullptr, 0},
    };
    for (const auto& c : cases) {
        const NvItemRow* row = FindNvItem(c.token);
        if (c.name == nullptr) {
            EXPECT_EQ(row, nullptr) << c.token;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.token;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->item, c.item);
    }
}

TEST(NvItemTable, LookupIsTheFirstMatchOfAScanInTableOrder)
{
    // For every row, its name lower-cased must find the earliest row with exactly that name. Rows
    // that repeat a name are therefore never returned.
    const auto rows = NvItemTable();
    for (const auto& r : rows) {
        std::string lower(r.name);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const NvItemRow* first = nullptr;
        for (const auto& s : rows)
            if (std::strcmp(s.name, r.name) == 0) {
                first = &s;
                break;
            }
        EXPECT_EQ(FindNvItem(lower), first) << r.name;
    }
    // The names that repeat keep their number and count.
    for (const char* name : {"RINGER_SPKR_LVL", "SMS_SETTINGS_AUTO_PLAY", "SMS_URGENT_VOICE_RECORD"}) {
        int seen = 0;
        for (const auto& r : rows)
            if (std::strcmp(r.name, name) == 0) {
                ++seen;
                EXPECT_EQ(r.item, FindNvItem(name)->item);
                EXPECT_EQ(r.count, FindNvItem(name)->count);
            }
        EXPECT_GE(seen, 2) << name;
    }
}

TEST(NvItemTable, CountCheckAndMessages)
{
    const NvItemRow* accolc = FindNvItem("accolc");
    ASSERT_NE(accolc, nullptr);
    // ACCOLC takes exactly 5 tokens. Any other count, above or below, fails.
    EXPECT_TRUE(NvItemCountMatches(*accolc, 5));  // NV_WRITE ACCOLC nam a b
    EXPECT_FALSE(NvItemCountMatches(*accolc, 4)); // one value short
    EXPECT_FALSE(NvItemCountMatches(*accolc, 6)); // one too many
    EXPECT_FALSE(NvItemCountMatches(*accolc, 1));
    // The wrong-count message puts the row's upper-case name first; the unknown-item message
    // quotes the token as given, with spaces inside the quotes.
    EXPECT_EQ(WrongCountMessage(*accolc), "ACCOLC has a wrong item count in the script file.");
    EXPECT_EQ(UnknownItemMessage("Foo"), "\" Foo \" is not the supported item.");
}

} // namespace
} // namespace tn6200
