// The category choice of the EFS copy jobs: the rows of each mode, the partners of the voice
// memo and T9 folders, the empty choice asked again, names an operator may give, and the
// category write that takes only whole folder names.
#include "efs/category_choice.h"
#include "efs_rig.h"

#include <gtest/gtest.h>

namespace tn6200 {
namespace {

using test::EfsRig;
using Kind = RecordingOperator::Kind;

TEST(CategoryChoice, RowsOfEachMode)
{
    EfsRig r;
    // The read rows are the same fixed list of ten categories in every case. The write rows follow
    // the order of the write candidates, one row per category found among them.
    const auto read = CategoryRows(kCategoryRead, r.Download());
    EXPECT_EQ(read, (std::vector<std::string>{"Phone Book", "SMS/EMS message", "MMS message", "My Pix(Non-DRM)",
                                              "My Flix(Non-DRM)", "My Sound(Non-DRM)", "Schedule (Calendar)", "Alarm",
                                              "Voice Memo", "T9 User Data"}));
    r.Download().m_WriteCandidates = {"sch", "VoiceDB", "t9mdb", "brew/16452/ms", "pim"};
    EXPECT_EQ(CategoryRows(kCategoryWrite, r.Download()),
              (std::vector<std::string>{"Schedule(Calendar)", "Voice Memo", "T9 User Data", "My Sound(Non-DRM)",
                                        "Phone Book"}));

    // Each entry in choices answers one checklist: a list of ticked rows, or nullopt for cancel.
    // The same rig's second checklist uses the write title and button.
    r.op.choices = {std::vector<int>{1}};
    ASSERT_EQ(ChooseCategories(kCategoryRead, r.Download(), r.op), kCategoryConfirmed);
    const auto call = r.op.Of(Kind::Checklist).at(0).checklist;
    EXPECT_EQ(call.title, "Select Reading Folder");
    EXPECT_EQ(call.confirm, "READ");
    EXPECT_EQ(call.columns, (std::vector<std::string>{"Folder Name", "Select"}));
    r.op.choices = {std::nullopt};
    ChooseCategories(kCategoryWrite, r.Download(), r.op);
    EXPECT_EQ(r.op.Of(Kind::Checklist).at(1).checklist.title, "Select Writing Folder");
    EXPECT_EQ(r.op.Of(Kind::Checklist).at(1).checklist.confirm, "WRITE");
}

TEST(CategoryChoice, AnswersAndWhatTheyChoose)
{
    struct Case {
        const char* what;
        int mode;
        std::vector<std::optional<std::vector<int>>> answers;
        int result;
        int asked;
        int mustChoose; // "You must choose Item." shown
        std::vector<std::string> selection; // write mode
        std::vector<bool> chosen;           // read mode, per category
    };
    // Row 0 is mVoice, row 1 is t9udb, and row 2 is pim.
    const std::vector<std::string> candidates = {"mVoice", "t9udb", "pim", "sch"};
    const std::vector<bool> none(10, false);
    std::vector<bool> pimAndAlarm = none;
    pimAndAlarm[0] = pimAndAlarm[7] = true;
    const Case cases[] = {
        {"cancelled", kCategoryRead, {std::nullopt}, kCategoryCancelled, 1, 0, {}, none},
        {"nothing ticked is asked again", kCategoryRead, {std::vector<int>{}, std::vector<int>{7, 0}}, kCategoryConfirmed, 2, 1, {}, pimAndAlarm},
        {"rows that are not there tick nothing", kCategoryRead, {std::vector<int>{10, -1}, std::nullopt}, kCategoryCancelled, 2, 1, {}, none},
        {"voice memo writes both folders", kCategoryWrite, {std::vector<int>{0}}, kCategoryConfirmed, 1, 0, {"mVoice", "VoiceDB"}, none},
        {"T9 writes both folders", kCategoryWrite, {std::vector<int>{1, 2, 1}}, kCategoryConfirmed, 1, 0, {"t9udb", "t9mdb", "pim"}, none},
    };
    for (const auto& c : cases) {
        EfsRig r;
        CEfsDownload& d = r.Download();
        d.m_WriteCandidates = candidates;
        // The stale selection and the read category chosen in advance must both be replaced by the
        // answer, or cleared when the answer is cancel.
        d.m_WriteSelection = {"stale"};
        d.m_ReadCategories[3].chosen = true;
        r.op.choices.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(ChooseCategories(c.mode, d, r.op), c.result) << c.what;
        EXPECT_EQ(static_cast<int>(r.op.Of(Kind::Checklist).size()), c.asked) << c.what;
        int shown = 0;
        for (const auto& m : r.MessageBoxes())
            shown += m.text == "You must choose Item." ? 1 : 0;
        EXPECT_EQ(shown, c.mustChoose) << c.what;
        EXPECT_EQ(d.m_WriteSelection, c.selection) << c.what;
        for (std::size_t i = 0; i < c.chosen.size(); ++i) {
            EXPECT_EQ(d.m_ReadCategories[i].chosen, c.chosen[i]) << c.what << " " << i;
            if (c.chosen[i]) {
                // A chosen read category takes its folders from the category table.
                EXPECT_EQ(d.m_ReadCategories[i].folders, CEfsDownload::Categories()[i].readFolders);
            }
        }
    }
}

TEST(CategoryChoice, NamesOfTheCategories)
{
    struct Case {
        const char* name;
        std::optional<std::size_t> category;
    };
    // Matching ignores case and a leading slash, and accepts a category name, a row label, or a
    // folder path under brew/16452. Partial names such as "spim", "brew" or "16452" match nothing.
    const Case cases[] = {
        {"pim", 0},   {"Phone Book", 0},         {"phonebook", 0},     {"/sms", 1},  {"MMS", 2},
        {"mp", 3},    {"brew/16452/mp", 3},      {"My Flix(Non-DRM)", 4},            {"ms", 5},
        {"sch", 6},   {"Schedule (Calendar)", 6}, {"schedule(calendar)", 6},         {"alarm", 7},
        {"mVoice", 8}, {"VoiceDB", 8},           {"t9mdb", 9},         {"t9udb", 9}, {"T9 User Data", 9},
        {"spim", std::nullopt}, {"", std::nullopt}, {"brew", std::nullopt}, {"16452", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindCategory(c.name), c.category) << c.name;
    EXPECT_EQ(CategoryNames(), "pim,sms,mms,mp,mf,ms,sch,alarm,mVoice,VoiceDB,t9mdb,t9udb");
}

TEST(CategoryChoice, APresetTicksTheRowsOfItsCategories)
{
    EfsRig r;
    CEfsDownload& d = r.Download();
    d.m_WriteCandidates = {"VoiceDB", "pim", "sms"};
    // A preset ticks rows without asking. Category 8 adds VoiceDB and its partner mVoice, and
    // category 1 adds sms.
    EXPECT_EQ(ChooseCategories(kCategoryWrite, d, r.op, std::vector<std::size_t>{8, 1}), kCategoryConfirmed);
    EXPECT_EQ(d.m_WriteSelection, (std::vector<std::string>{"VoiceDB", "mVoice", "sms"}));
    EXPECT_TRUE(r.op.Of(Kind::Checklist).empty());
    // A preset with no row in this copy is not asked again.
    EXPECT_EQ(ChooseCategories(kCategoryWrite, d, r.op, std::vector<std::size_t>{7}), kCategoryCancelled);
    EXPECT_EQ(r.MessageBoxes().size(), 1u);
}

TEST(CategoryChoice, TheCategoryWriteTakesWholeFolderNames)
{
    struct Case {
        const char* path;
        bool written;
    };
    // A path is written only when its first folder, or its brew/16452 prefix plus one more folder,
    // is a whole category folder name. A name that only starts or ends like one, a bare
    // brew/16452, or "Root" is refused.
    const Case cases[] = {
        {"pim", true},      {"pim/grp", true},  {"/pim/grp", true}, {"spim", false},           {"pimx", false},
        {"x/pim", false},   {"schedule", false}, {"sch/ev", true},  {"brew/16452/mp/a", true}, {"brew/16452", false},
        {"VoiceDB", true},  {"alarms", false},   {"t9udb", true},   {"Root", false},
    };
    EfsRig r;
    // The check is made in selective mode.
    r.Download().m_bSelective = true;
    for (const auto& c : cases)
        EXPECT_EQ(r.Download().IsWritableFolder(c.path), c.written) << c.path;
}

} // namespace
} // namespace tn6200
