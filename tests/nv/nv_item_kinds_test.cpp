// The item layouts: every item of the name table but nine has one, it fits the data field,
// it takes the values the table says, and the items that carry a NAM or profile index agree
// with the record.
#include "nv/nv_item_kinds.h"
#include "nv/nv_item_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tn6200 {
namespace {

// Counts the script tokens a layout reads: one for the NAM or profile index when the item has one,
// plus FieldTokens of each field. For example, a kNam layout with two one-token fields gives 3,
// and this is compared with the table's count.
int LayoutTokens(const ItemLayout& l)
{
    int n = l.index == NvIndexKind::kNone ? 0 : 1;
    for (const auto& f : l.fields)
        n += FieldTokens(f);
    return n;
}

// Counts bytes the same way as LayoutTokens: one byte for an index, plus FieldBytes of each field.
// The sum must not exceed kNvDataSize.
int LayoutBytes(const ItemLayout& l)
{
    int n = l.index == NvIndexKind::kNone ? 0 : 1;
    for (const auto& f : l.fields)
        n += FieldBytes(f);
    return n;
}

TEST(ItemLayouts, EveryItemButNineHasOneThatFits)
{
    // Exactly these nine names must have no layout; every other distinct item must have one.
    const std::set<std::string> none = {"STACK",   "A_KEY_CHKSUM", "SSD_A_CHKSUM", "SSD_B_CHKSUM", "HOME_PCS_FREQ_BLOCK",
                                        "BACK_LIGHT_HFK", "KEY_SOUND", "PRL_VERSION", "ERI_VERSION"};
    // Lines whose values the layout does not all read (the table's count is what a line must
    // carry), and FACTORY_INFO, whose one value fills the first of its two fields.
    const std::map<std::string, int> readsOther = {
        {"SID_NID", 1}, {"MRU2_TABLE", 1}, {"MRU3_TABLE", 1}, {"TOUCHPAD_VER", 1}, {"FACTORY_INFO", 2}};
    // Several rows share an item number, so only the first row of each number is checked.
    std::set<int> items;
    for (const auto& row : NvItemTable()) {
        // insert reports false for a number already seen, so the later row is skipped.
        if (!items.insert(row.item).second)
            continue;
        const ItemLayout* l = FindItemLayout(row.item);
        if (none.count(row.name) != 0) {
            EXPECT_EQ(l, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(l, nullptr) << row.name;
        EXPECT_TRUE(l->wellFormed) << row.name;
        EXPECT_EQ(l->item, row.item);
        // The index byte counts toward the size, so an indexed layout has one byte less for its
        // fields.
        EXPECT_LE(LayoutBytes(*l), static_cast<int>(kNvDataSize)) << row.name;
        auto odd = readsOther.find(row.name);
        // A line must normally carry as many tokens as the table's count. For the names in
        // readsOther, the layout reads the mapped number instead; for example, SID_NID reads 1
        // token whatever its row says.
        EXPECT_EQ(LayoutTokens(*l), odd == readsOther.end() ? row.count : odd->second) << row.name;
    }
    // 324 agrees with the 333 distinct item numbers of the table, less the nine without a layout.
    EXPECT_EQ(ItemLayouts().size(), 324u);
}

TEST(ItemLayouts, IndexedItemsAreTheNamAndProfileItemsOfTheScript)
{
    const std::set<std::string> nam = {
        "PRL_ENABLED", "OTAPA_ENABLED", "NAM_LOCK", "MOB_TERM_HOME", "MOB_TERM_FOR_SID", "MOB_TERM_FOR_NID", "ACCOLC",
        "PCDMACH", "SCDMACH", "COUNT", "NAM_CHKSUM", "MIN_CHKSUM", "ANALOG_FIRSTCHP", "ANALOG_HOME_SID",
        "IMSI_ADDR_NUM", "IMSI_T_ADDR_NUM", "CALL_TIMER", "AIR_TIMER", "ROAM_TIMER", "AIR_CNT", "ROAM_CNT",
        "PREF_MODE", "SYSTEM_PREF", "BAND_PREF", "ROAM_PREF", "ANALOG_REG", "CDMA_SID_LOCK", "CDMA_SID_ACQ",
        "ANALOG_SID_LOCK", "ANALOG_SID_ACQ", "SID_NID_LOCK", "HOME_SID_NID", "MRU2_TABLE", "MRU3_TABLE", "MIN1",
        "IMSI_T_S1", "MIN2", "IMSI_T_S2", "IMSI_MCC", "IMSI_T_MCC", "IMSI_11_12", "IMSI_T_11_12", "A_KEY", "SSD_A",
        "SSD_B", "NAME_NAM", "DIR_NUMBER", "DIR_NUMBER_PCS", "PREF_VOICE_SO"};
    const std::set<std::string> profile = {"DS_MIP_GEN_USER_PROF", "DS_MIP_SS_USER_PROF", "DS_MIP_DMU_PKOID",
                                           "DS_MIP_DMU_MN_AUTH", "DS_MIP_RM_NAI"};
    // The NAM set is tested before the profile set, and a name in neither must carry kNone. So an
    // index kind given to any other layout fails here.
    for (const auto& l : ItemLayouts()) {
        const NvIndexKind want = nam.count(l.name) ? NvIndexKind::kNam
                                 : profile.count(l.name) ? NvIndexKind::kProfile
                                                         : NvIndexKind::kNone;
        EXPECT_EQ(l.index, want) << l.name;
    }
}

TEST(ItemLayouts, WidthsOfSomeItems)
{
    struct Case {
        const char* name;
        std::vector<std::pair<FieldRule, int>> fields;
    } const cases[] = {
        {"CALL_BEEP", {{FieldRule::kNumber, 1}}},
        {"ESN", {{FieldRule::kDecimal, 4}}},
        {"LANGUAGE_SELECTION", {{FieldRule::kNumber, 2}}},
        {"AUTO_LOCK", {{FieldRule::kSwitch, 1}}},
        {"SMS_EMS_SEG_NUM", {{FieldRule::kNumber, 4}}},
        {"ALARM_SOUNDS", {{FieldRule::kNumber, 2}, {FieldRule::kNumber, 1}}},
        {"PREF_MODE", {{FieldRule::kWord, 2}}},
        {"BANNER", {{FieldRule::kText, 24}}},
        {"MMS_MMSC_URL", {{FieldRule::kLengthText, 127}}},
        {"GPS1_PDE_PORT", {{FieldRule::kGeneral, 4}}},
        {"ZK_WDC", {{FieldRule::kPackedDate, 4}}},
    };
    for (const auto& c : cases) {
        // The name goes through the table lookup to its item number, and the layout is then found
        // by that number.
        const ItemLayout* l = FindItemLayout(FindNvItem(c.name)->item);
        ASSERT_NE(l, nullptr) << c.name;
        ASSERT_EQ(l->fields.size(), c.fields.size()) << c.name;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(l->fields[i].rule, c.fields[i].first) << c.name << " field " << i;
            EXPECT_EQ(l->fields[i].size, c.fields[i].second) << c.name << " field " << i;
        }
    }
    // Word table 441 holds nine words and uses 0xFFFF as its not-found value. Table 19 uses -1, so
    // each table keeps its own not-found value.
    const WordTable* band = FindWordTable(441);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->words.size(), 9u);
    EXPECT_EQ(band->notFound, 0xFFFF);
    EXPECT_EQ(FindWordTable(19)->notFound, -1);
}

} // namespace
} // namespace tn6200
