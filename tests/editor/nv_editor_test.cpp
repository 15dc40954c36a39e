// The NV editor against the in-process virtual handset, on the memory grid: opening and the
// header band, settings flag C, Restore, collecting and writing with the item statuses, the
// checks that stop a write, a handset that refuses or is gone, the profile index, and how the
// export's flow ends. Also the page's request parsing and its guards.
#include "sim/nv_items.h"
#include "support/rig.h"
#include "editor/nv_edit_values.h"
#include "editor/nv_edit_web.h"
#include "editor/nv_editor.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using nvedit::EditPage;

// Records each call the editor makes on its view so tests can check the text, the cell it was
// attached to, and the order the calls came in.
struct RecordingView : nvedit::NvEditView {
    struct Located {
        int page, row, column;
        std::string text;
    };
    std::vector<std::string> messages;
    std::vector<Located> located;
    std::vector<std::string> progress;
    std::vector<std::pair<int, std::string>> errors;
    void Message(const std::string& t) override { messages.push_back(t); }
    // A located message is also appended to messages, so messages.back() shows the latest text
    // whether or not it names a cell; the check tests rely on this.
    void FieldMessage(int page, int row, int column, const std::string& t) override
    {
        located.push_back({page, row, column, t});
        messages.push_back(t);
    }
    void Progress(const std::string& s) override { progress.push_back(s); }
    void Error(int n, const std::string& t) override { errors.emplace_back(n, t); }
};

// Each rig has its own in-process handset and context, so a test's NV changes, faults and writes
// never reach another test.
struct EditorRig : test::ContextRig {
    RecordingOperator op;
    nvedit::MemoryGrid grid;
    RecordingView view;

    // Points the environment's operator at the recording operator, so prompts made while opening
    // are recorded and not shown.
    explicit EditorRig(sim::HandsetConfig cfg = {}) : test::ContextRig(std::move(cfg)) { p.env.op = &op; }
    CNVedit& Ed() { return ctx.nvEdit; }
    // Opens as caller mode 2. The grid and view are attached and the dialog filled only when Open
    // returns 1, so a test must check for 1 before reading any cell or header. An empty code
    // leaves the SPC header to show the handset's own value.
    int Open(const std::string& code = "")
    {
        CallerInfo c;
        c.mode = 2;
        const int r = Ed().Open(c, code);
        if (r == 1) {
            Ed().Attach(&grid, &view);
            Ed().InitDialog();
        }
        return r;
    }
    // Grid pages are numbered by the EditPage value, and the header band is addressed as page -1.
    static int Page(EditPage p) { return static_cast<int>(p); }
    int Row(EditPage p, const char* label) { return CNVedit::RowNumber(p, label); }
    std::string Text(EditPage p, const char* label, int col = 1) { return grid.CellText(Page(p), Row(p, label), col); }
    bool Type(EditPage p, const char* label, const std::string& text, int col = 1)
    {
        return grid.Type(Page(p), Row(p, label), col, text);
    }
    // Returns a pointer that tests dereference without a check, so the label must name a row that
    // exists on that page.
    const nvedit::GridCell* Cell(EditPage p, const char* label, int col = 1)
    {
        return grid.Cell(Page(p), Row(p, label), col);
    }
    sim::NvStore& Store() { return Handset().State().nv; }
    // Writes straight into the handset's NV store. Index -1 is used for items with no NAM index,
    // and 0 or 1 for per-NAM items.
    sim::NvStore::Field& SimItem(int item, int index) { return Store().items[sim::NvStore::Key(item, index)]; }
    // Counts entries in the handset's NV log whose code is 0x27. Tests take this count before
    // OnWrite and compare it afterwards, so only the change matters and entries logged while
    // opening do not.
    int Writes()
    {
        int n = 0;
        for (const auto& a : h.handset.State().nv.log)
            n += a.code == 0x27;
        return n;
    }
};

TEST(NvEditor, OpensAndFillsTheHeaderBandAndPages)
{
    EditorRig r;
    // A date word with month and day zero but a year shows "Not Set".
    r.SimItem(5063, -1)[0] = 0;
    r.SimItem(5063, -1)[1] = 0;
    r.SimItem(5063, -1)[2] = 0x80;
    r.SimItem(5063, -1)[3] = 0x7D;
    ASSERT_EQ(r.Open(), 1);
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrEsn), "9f3a2c41");
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrMeid), "Not Set"); // the handset holds no MEID
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrDate), "Not Set");
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrSpc), "482913"); // no code given
    // The call-history file's lifetime totals (values 4 and 10 of the handset's file).
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrCounter1), "18234");
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrCounter2), "5120");
    // With the call-history file present, opening shows no message.
    EXPECT_TRUE(r.view.messages.empty());

    EXPECT_EQ(r.Text(EditPage::Nam, "NAM NAME"), "Home NAM");
    EXPECT_EQ(r.Text(EditPage::Nam, "Mobile Directory Number (MDN)"), "2125551234");
    EXPECT_EQ(r.Cell(EditPage::Nam, "Mobile Directory Number (MDN)")->mask, "##########");
    EXPECT_EQ(r.Text(EditPage::Nam, "MCC (Mobile Country Code)"), nvedit::ThreeDigitText(0x135));
    EXPECT_EQ(r.Text(EditPage::Timers, "Master Volume"), "3");
    EXPECT_EQ(r.Text(EditPage::Timers, "Idle screen banner"), "TN6200 Carrier");
    EXPECT_EQ(r.Cell(EditPage::Nam, "ACCOLC")->options, nvedit::kAccolcOptions);
    // A row with no item behind it, and one whose item the handset does not hold, cannot be edited.
    EXPECT_FALSE(r.Cell(EditPage::Nam, "Vocoder Selection")->editable);
    // Flag C is off by default, so every page is shown.
    EXPECT_FALSE(r.grid.Pages()[EditorRig::Page(EditPage::Mms)].hidden);
    EXPECT_FALSE(r.grid.Pages()[EditorRig::Page(EditPage::Calibration)].rows.empty());
    // The key emulation was ended and the port closed before the dialog.
    EXPECT_FALSE(r.Link().m_Comm.IsOpen());

    // Opening again with a code puts the given code in the SPC header in place of the handset's
    // value.
    ASSERT_EQ(r.Open("123456"), 1);
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrSpc), "123456");
}

TEST(NvEditor, HeaderBandShowsNotSetForWhatTheHandsetDoesNotHold)
{
    struct Case {
        std::uint32_t date;
        const char* lock;
        const char* dateText;
        const char* lockText;
    };
    const Case cases[] = {
        {(2026u << 20) | (3u << 16) | (14u << 11) | (9u << 6) | 30u, "1234", "03/14/2026 09:30", "1234"},
        {0x541881, "\x01", "Not Set", "Not Set"},       // year 5: the word was never stamped
        {(2026u << 20) | (13u << 16) | (1u << 11), "", "Not Set", "Not Set"}, // month 13
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dateText);
        EditorRig r;
        auto& date = r.SimItem(5063, -1);
        // Stores the word low byte first into the date item's first four bytes.
        for (int i = 0; i < 4; ++i)
            date[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.date >> (8 * i));
        auto& lock = r.SimItem(82, -1);
        // Zeroes the lock item before copying the case's text, so no bytes from the handset's own
        // value remain behind it. An empty text leaves the item all zero.
        std::fill(lock.begin(), lock.end(), std::uint8_t{0});
        std::copy_n(c.lock, std::strlen(c.lock), lock.begin());
        ASSERT_EQ(r.Open(), 1);
        EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrDate), c.dateText);
        EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrLock), c.lockText);
    }
    // Items the handset does not hold at all.
    sim::HandsetConfig cfg;
    // Listing an item as absent makes the handset not hold it at all. The header band then shows
    // "Not Set" for it instead of failing the open.
    cfg.absentNvItems = {1943, 5063, 82};
    EditorRig r(cfg);
    ASSERT_EQ(r.Open(), 1);
    for (int f : {nvedit::kHdrMeid, nvedit::kHdrDate, nvedit::kHdrLock})
        EXPECT_EQ(r.grid.HeaderText(f), "Not Set") << f;
}

TEST(NvEditor, SecretsAndPairsAreMarkedForThePage)
{
    EditorRig r;
    // A lock code is stored before opening so the lock header has a value whose secret mark can be
    // checked.
    std::copy_n("4321", 4, r.SimItem(82, -1).begin());
    ASSERT_EQ(r.Open(), 1);
    const auto& h = r.grid.Header();
    EXPECT_TRUE(h[nvedit::kHdrSpc].secret);
    EXPECT_TRUE(h[nvedit::kHdrAKey].secret);
    EXPECT_TRUE(h[nvedit::kHdrLock].secret);
    EXPECT_FALSE(h[nvedit::kHdrEsn].secret);
    // Secret marks tell the page which values to hide. The ESN and the WAP user name are not
    // marked.
    for (const char* label : {"MIP MN-HA Shared Secret", "MIP MN-AAA Shared Secret (HEX)"})
        EXPECT_TRUE(r.Cell(EditPage::MobileIp, label)->secret) << label;
    EXPECT_TRUE(r.Cell(EditPage::Data, "SIP PASSWORD")->secret);
    EXPECT_TRUE(r.Cell(EditPage::Wap, "Password")->secret);
    EXPECT_FALSE(r.Cell(EditPage::Wap, "User Name")->secret);
    // Lists of pairs are numbered pairs; a pair names its two values.
    EXPECT_EQ(r.Cell(EditPage::Nam, "CDMA Negative SID/NID", 3)->caption, "SID 2");
    EXPECT_EQ(r.Cell(EditPage::Nam, "CDMA Negative SID/NID", 20)->caption, "NID 10");
    EXPECT_EQ(r.Cell(EditPage::Nam, "Primary CDMA Channel", 2)->caption, "B");
    EXPECT_EQ(r.Cell(EditPage::Nam, "NAM NAME")->caption, "");
    // A value its encoding cannot show says what the handset holds.
    r.SimItem(32, 0)[1] = 0xFF;
    r.SimItem(32, 0)[2] = 0x03;
    r.SimItem(32, 0)[3] = 0x00;
    r.SimItem(32, 0)[4] = 0x00;
    // OnRead reads the handset again, so changes made in the store after opening reach the grid.
    r.Ed().OnRead();
    EXPECT_EQ(r.Text(EditPage::Nam, "MIN1 (7 digit phone number)"), "");
    EXPECT_NE(r.Cell(EditPage::Nam, "MIN1 (7 digit phone number)")->note.find("0x3FF"), std::string::npos);
}

TEST(NvEditor, ChangesStayMarkedUntilWrittenOrReverted)
{
    // Pending and Typed take page, row and column numbers, so these are worked out once from the
    // labels.
    const int timers = EditorRig::Page(EditPage::Timers);
    const int volume = CNVedit::RowNumber(EditPage::Timers, "Master Volume");
    {
        // Written: the mark goes.
        EditorRig r;
        ASSERT_EQ(r.Open(), 1);
        EXPECT_FALSE(r.Ed().Pending(timers, volume, 1));
        r.Type(EditPage::Timers, "Master Volume", "6");
        EXPECT_TRUE(r.Ed().Pending(timers, volume, 1));
        EXPECT_TRUE(r.Ed().Typed(timers, volume, 1));
        // A successful write clears the pending mark. A typed value stays marked until then.
        r.Ed().OnWrite();
        ASSERT_EQ(r.view.messages.back(), CNVedit::kWriteCompleted);
        EXPECT_FALSE(r.Ed().Pending(timers, volume, 1));
    }
    // Refused by the handset: the value is taken but not written, so the mark stays, through a
    // NAM change too, and the row says why; revert puts the handset's value back.
    sim::HandsetConfig cfg;
    // The fault makes every write of item 64 fail. The text below is what the editor reports for
    // this fault.
    cfg.nvFaults.push_back({64, sim::NvFault::Op::Write, 7, false});
    EditorRig r(cfg);
    ASSERT_EQ(r.Open(), 1);
    r.Type(EditPage::Timers, "Master Volume", "6");
    r.Ed().OnWrite();
    ASSERT_EQ(r.view.errors.size(), 1u);
    // After the failed write the cell is no longer counted as typed, but it is still pending
    // because the handset never took the value.
    EXPECT_FALSE(r.Ed().Typed(timers, volume, 1));
    EXPECT_TRUE(r.Ed().Pending(timers, volume, 1));
    // The pending value and its mark outlast a change of NAM, so switching NAM does not drop what
    // the handset refused.
    r.Ed().OnNamChange(1);
    EXPECT_EQ(r.Text(EditPage::Timers, "Master Volume"), "6");
    EXPECT_TRUE(r.Ed().Pending(timers, volume, 1));
    const auto named = std::find_if(r.view.located.begin(), r.view.located.end(), [&](const auto& m) {
        // Column 0 holds the row's own message, which is separate from its value columns.
        return m.page == timers && m.row == volume && m.column == 0;
    });
    ASSERT_NE(named, r.view.located.end());
    EXPECT_NE(named->text.find("Parameter is Read-Only"), std::string::npos);
    // The error keeps the item's NV name for the error list and the login file, once though the
    // item was refused for each NAM.
    const std::string& text = r.view.errors[0].second;
    const auto first = text.find("NV_RINGER_LVL_I : ");
    ASSERT_NE(first, std::string::npos);
    // The item is refused for each NAM it is written under, but its NV name must still appear only
    // once in the error text.
    EXPECT_EQ(text.find("NV_RINGER_LVL_I : ", first + 1), std::string::npos) << text;

    // Revert puts back the value the handset holds and clears the mark.
    r.Ed().OnRevert(timers, volume, 1);
    EXPECT_EQ(r.Text(EditPage::Timers, "Master Volume"), "3");
    EXPECT_FALSE(r.Ed().Pending(timers, volume, 1));
    // A typed A-key is pending until reverted.
    ASSERT_TRUE(r.grid.TypeHeader(nvedit::kHdrAKey, "0x1234"));
    EXPECT_TRUE(r.Ed().Pending(-1, nvedit::kHdrAKey, 0));
    r.Ed().OnRevert(-1, nvedit::kHdrAKey, 0);
    EXPECT_FALSE(r.Ed().Pending(-1, nvedit::kHdrAKey, 0));
}

TEST(NvEditor, EveryRefusedTextShowsItsMessageBesideItsField)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    // The count is taken before the write so that any writes already logged do not count against
    // the check.
    const int writesBefore = r.Writes();
    r.Type(EditPage::Wap, "Gateway Port Number(Primary)", "10000");
    r.Type(EditPage::Brew, "Subscriber ID", "12345");
    // The valid value is not written either, because one refused field stops the whole write.
    r.Type(EditPage::Timers, "Master Volume", "5"); // a good value beside them
    r.Ed().OnWrite();
    EXPECT_TRUE(r.Ed().ValidationFailed());
    EXPECT_EQ(r.Writes(), writesBefore);
    // Exactly one located message comes for each refused field and none for the valid one. They
    // arrive in page order, Wap before Brew.
    ASSERT_EQ(r.view.located.size(), 2u);
    EXPECT_EQ(r.view.located[0].page, EditorRig::Page(EditPage::Wap));
    EXPECT_EQ(r.view.located[0].row, r.Row(EditPage::Wap, "Gateway Port Number(Primary)"));
    EXPECT_EQ(r.view.located[0].column, 1);
    EXPECT_EQ(r.view.located[1].page, EditorRig::Page(EditPage::Brew));
    EXPECT_EQ(r.view.located[1].text, nvedit::kMsgSubscriberId);
    // Both refused texts stay as typed, marked.
    EXPECT_EQ(r.Text(EditPage::Brew, "Subscriber ID"), "12345");
    // A refused text keeps what the operator typed and stays marked as typed, so it can be
    // corrected in place.
    EXPECT_TRUE(r.Ed().Typed(EditorRig::Page(EditPage::Brew), r.Row(EditPage::Brew, "Subscriber ID"), 1));
}

TEST(NvEditor, WithoutTheCallHistoryFileTheCountersAreZero)
{
    sim::HandsetConfig cfg;
    // Without the default EFS tree the handset has no call-history file. Opening still succeeds,
    // with zero counters and one message.
    cfg.efs.defaultTree = false;
    EditorRig r(cfg);
    ASSERT_EQ(r.Open(), 1);
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrCounter1), "0");
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrCounter2), "0");
    EXPECT_EQ(r.view.messages, std::vector<std::string>{CNVedit::kCallHistoryMessage});
}

TEST(NvEditor, MeidInTheHeaderBand)
{
    sim::HandsetConfig cfg;
    // Clearing the absent list lets the handset hold item 1943, the MEID item.
    cfg.absentNvItems.clear();
    EditorRig r(cfg);
    const auto& meid = r.SimItem(1943, -1);
    char expected[24];
    // The expected text is built from the handset's own bytes. Bytes 4 to 6, low byte first, give
    // six hex digits, and bytes 0 to 3 give eight more. The test therefore does not depend on any
    // fixed value.
    std::snprintf(expected, sizeof expected, "%06x%08x", meid[4] | (meid[5] << 8) | (meid[6] << 16),
                  static_cast<unsigned>(meid[0] | (meid[1] << 8) | (meid[2] << 16) | (meid[3] << 24)));
    ASSERT_EQ(r.Open(), 1);
    EXPECT_EQ(r.grid.HeaderText(nvedit::kHdrMeid), expected);
}

TEST(NvEditor, FlagCHidesPagesAndNarrowsAccolc)
{
    EditorRig r;
    // Flag C is set before Open, so the dialog is built with it in effect.
    r.ctx.shared.flagC = true;
    ASSERT_EQ(r.Open(), 1);
    for (EditPage p : {EditPage::Mms, EditPage::Esms, EditPage::Calibration})
        EXPECT_TRUE(r.grid.Pages()[EditorRig::Page(p)].hidden);
    // Flag C hides only some pages; the WAP page stays visible.
    EXPECT_FALSE(r.grid.Pages()[EditorRig::Page(EditPage::Wap)].hidden);
    EXPECT_EQ(r.Cell(EditPage::Nam, "ACCOLC")->options, nvedit::kAccolcOptionsFlagC);
}

TEST(NvEditor, RestoreRefillsOnlyTheFirstTwoPages)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    struct Case {
        EditPage page;
        const char* label;
        bool restored;
    };
    // Only the NAM and Timers pages go back to what was read; the Data page keeps the typed "7".
    // Each page is selected before Restore, which shows that Restore does not act on the selected
    // page alone.
    for (const Case c : {Case{EditPage::Nam, "NAM NAME", true}, Case{EditPage::Timers, "HOME TIMER", true},
                         Case{EditPage::Data, "PPP CARRIER", false}}) {
        SCOPED_TRACE(c.label);
        const std::string before = r.Text(c.page, c.label);
        ASSERT_TRUE(r.Type(c.page, c.label, "7"));
        r.grid.SelectPage(EditorRig::Page(c.page));
        r.Ed().OnRestore();
        EXPECT_EQ(r.Text(c.page, c.label), c.restored ? before : "7");
    }
}

TEST(NvEditor, WriteCollectsSetsStatusesAndTheHandsetHoldsTheValues)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    ASSERT_TRUE(r.Type(EditPage::Nam, "Mobile Directory Number (MDN)", "9085550100"));
    ASSERT_TRUE(r.Type(EditPage::Timers, "Master Volume", "6"));
    // MIN1 is typed in column 2 of its row.
    ASSERT_TRUE(r.Type(EditPage::Nam, "MIN1 (7 digit phone number)", "555-0100", 2));
    ASSERT_TRUE(r.Type(EditPage::Nam, "Register - Home SID", "False"));
    ASSERT_TRUE(r.Type(EditPage::Pde, "PDE IP Address", "10.1.2.3"));
    r.Ed().OnWrite();
    ASSERT_TRUE(r.view.errors.empty()) << r.view.errors.front().second;
    EXPECT_EQ(r.view.messages.back(), CNVedit::kWriteCompleted);
    // A completed write ends editing.
    EXPECT_FALSE(r.Ed().Editing());

    // The handset's NV items as the operator set them.
    const auto& mdn = r.SimItem(215, 0);
    EXPECT_EQ(mdn[0], 0); // NAM 0
    // The MDN item holds the NAM in byte 0, the digit count in byte 1, then one byte per digit,
    // with a 0 digit stored as 10. So 9085550100 becomes 9,10,8,5,5,5,10,1,10,10, followed by a
    // zero byte.
    EXPECT_EQ(mdn[1], 10);
    const std::vector<std::uint8_t> codes(mdn.begin() + 2, mdn.begin() + 12);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{9, 10, 8, 5, 5, 5, 10, 1, 10, 10}));
    EXPECT_EQ(mdn[12], 0);
    EXPECT_EQ(r.SimItem(64, -1)[0], 6);
    const auto& min1 = r.SimItem(32, 0);
    // MIN1 is read from bytes 5 to 8, low byte first, and turned back into text to compare with
    // what was typed.
    const std::uint32_t v = min1[5] | (min1[6] << 8) | (min1[7] << 16) | (static_cast<std::uint32_t>(min1[8]) << 24);
    EXPECT_EQ(nvedit::Min1Text(v), "555-0100");
    // Typing "False" stores 0 in byte 1 of the NAM 0 item 34.
    EXPECT_EQ(r.SimItem(34, 0)[1], 0);
    const auto& pde = r.SimItem(401, -1);
    EXPECT_EQ(pde[3], 10);
    EXPECT_EQ(pde[0], 3);
    // Untouched items are written back as they were read.
    EXPECT_EQ(r.SimItem(43, 0)[1], 'H');

    // The editor's own item statuses: its NAM items for the selected NAM, the others alone.
    EXPECT_EQ(r.ctx.nvBackup.ItemStatus(64, 0), 1);
    EXPECT_EQ(r.ctx.nvBackup.ItemStatus(43, 0), 1);
    EXPECT_EQ(r.ctx.nvBackup.ItemStatus(5161, kNvNoIndex), 1);
    EXPECT_EQ(r.ctx.nvBackup.ItemStatus(465, r.Ed().Profile()), 1);
    EXPECT_EQ(r.Text(EditPage::Nam, "Mobile Directory Number (MDN)"), "9085550100");
}

TEST(NvEditor, ChecksStopTheWriteWithTheirMessage)
{
    struct Case {
        EditPage page;
        const char* label;
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {EditPage::MobileIp, "Home IP Address", "192.168.1.1",
         "NV ITEM : Home IP Address \n the Format of this item should be 'XXX.XXX.XXX.XXX' \n And Each XXX should be "
         "Numeric "},
        {EditPage::MobileIp, "Home IP Address", "256.000.000.000",
         "NV ITEM : Home IP Address \n the Format of this item should be 'XXX.XXX.XXX.XXX' \n And Each XXX can't "
         "exceed 255"},
        {EditPage::Wap, "Gateway Port Number(Primary)", "10000",
         "NV Item : Gateway Port Number(Primary)  \n  the range of this number is from  0  to 9999. "},
        {EditPage::MobileIp, "MIP MN-HA Shared Secret", "0123456789abcdef",
         "MN HA Shared Secret \n the length of this value is under 16"},
        {EditPage::Brew, "BREW ADS IP/URL", "http://ads", nvedit::kMsgBrewServer},
        {EditPage::Brew, "Subscriber ID", "12345", nvedit::kMsgSubscriberId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EditorRig r;
        ASSERT_EQ(r.Open(), 1);
        r.Ed().OnProfileChange(1); // the handset's active profile 2 holds no values
        const int writesBefore = r.Writes();
        ASSERT_TRUE(r.Type(c.page, c.label, c.text));
        r.Ed().OnWrite();
        EXPECT_TRUE(r.Ed().ValidationFailed());
        EXPECT_EQ(r.view.messages.back(), c.message);
        // A failed check stops the write before anything reaches the handset. It is not reported
        // as a handset error.
        EXPECT_EQ(r.Writes(), writesBefore); // nothing written
        EXPECT_TRUE(r.view.errors.empty());
    }
}

TEST(NvEditor, HexSecretNeedsTheTextRowEmpty)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    r.Ed().OnProfileChange(1);
    // The hex row can be edited only once profile 1 is selected.
    ASSERT_TRUE(r.Cell(EditPage::MobileIp, "MIP MN-HA Shared Secret (HEX)")->editable);
    r.Type(EditPage::MobileIp, "MIP MN-HA Shared Secret", "abc");
    // A hex secret beside a non-empty text secret is refused with a message naming the secret.
    // Emptying the text row lets the hex value be checked itself, and then three bytes are
    // refused.
    r.Type(EditPage::MobileIp, "MIP MN-HA Shared Secret (HEX)", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    r.Ed().OnWrite();
    EXPECT_EQ(r.view.messages.back(), nvedit::HexBesideTextMessage("MIP:MN HA Shared Secret"));
    r.Type(EditPage::MobileIp, "MIP MN-HA Shared Secret", "");
    r.Type(EditPage::MobileIp, "MIP MN-HA Shared Secret (HEX)", "00 11 22");
    r.Ed().OnWrite();
    EXPECT_EQ(r.view.messages.back(), nvedit::kMsgHexSecret);
}

TEST(NvEditor, RefusedWriteShowsTheErrorWithItsReason)
{
    sim::HandsetConfig cfg;
    cfg.nvFaults.push_back({43, sim::NvFault::Op::Write, 7, false});
    EditorRig r(cfg);
    ASSERT_EQ(r.Open(), 1);
    r.Type(EditPage::Nam, "NAM NAME", "Work");
    r.Ed().OnWrite();
    ASSERT_EQ(r.view.errors.size(), 1u);
    // A handset refusal is reported as kErrWrite plus 50, and its text carries the refusal reason.
    EXPECT_EQ(r.view.errors[0].first, CNVedit::kErrWrite + 50);
    EXPECT_NE(r.view.errors[0].second.find("Parameter is Read-Only"), std::string::npos);
    EXPECT_EQ(std::count(r.view.messages.begin(), r.view.messages.end(), CNVedit::kWriteCompleted), 0);
}

TEST(NvEditor, HandsetGoneAtReadOrWrite)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    // From now on the handset answers nothing at all.
    r.Handset().Config().faults.push_back({-1, 0, -1, sim::FaultRule::Action::Drop});
    r.Ed().OnRead();
    ASSERT_EQ(r.view.errors.size(), 1u);
    // Only the thousands are compared. They tell a read failure from a write failure, and the
    // remainders must match between the two, since both come from the same dropped link.
    EXPECT_EQ(r.view.errors[0].first / 1000, CNVedit::kErrReadDm / 1000);
    EXPECT_EQ(r.Text(EditPage::Nam, "NAM NAME"), "Home NAM"); // the page keeps what was read
    r.Type(EditPage::Nam, "NAM NAME", "Work");
    r.Ed().OnWrite();
    ASSERT_EQ(r.view.errors.size(), 2u);
    EXPECT_EQ(r.view.errors[1].first / 1000, CNVedit::kErrWriteDm / 1000);
    EXPECT_EQ(r.view.errors[1].first % 1000, r.view.errors[0].first % 1000);
}

TEST(NvEditor, ReadShowsTheHandsetAsItIsNow)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    // The store is changed after opening and a value is typed. A read must then show the handset's
    // 1 and discard the typed 7.
    r.SimItem(64, -1)[0] = 1;
    r.Type(EditPage::Timers, "Master Volume", "7");
    r.Ed().OnRead();
    EXPECT_TRUE(r.view.errors.empty());
    // Progress starts with the reading text and ends with an empty string, which clears it.
    EXPECT_EQ(r.view.progress.front(), "NV Reading...");
    EXPECT_EQ(r.view.progress.back(), "");
    EXPECT_EQ(r.Text(EditPage::Timers, "Master Volume"), "1");
    EXPECT_FALSE(r.Link().m_Comm.IsOpen());
}

TEST(NvEditor, EachNamIsEditedOnItsOwn)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    r.Ed().OnNamChange(1);
    EXPECT_EQ(r.Ed().Nam(), 1);
    ASSERT_TRUE(r.Type(EditPage::Nam, "NAM NAME", "Roaming"));
    r.Ed().OnWrite();
    ASSERT_EQ(r.view.messages.back(), CNVedit::kWriteCompleted);
    // The name follows the NAM byte as a zero-ended string. NAM 1 takes the new name while NAM 0
    // keeps its own.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.SimItem(43, 1)[1])), "Roaming");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.SimItem(43, 0)[1])), "Home NAM");
    EXPECT_EQ(r.ctx.nvBackup.ItemStatus(43, 1), 1);
    r.Ed().OnNamChange(0);
    EXPECT_EQ(r.Text(EditPage::Nam, "NAM NAME"), "Home NAM");
}

TEST(NvEditor, KeysStayLockedThroughExit)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    // Opening ends key emulation once the read is done, and exit does not start it again.
    EXPECT_FALSE(r.Handset().State().keypad.emulation); // ended after the read
    EXPECT_EQ(r.Ed().OnExit(), nvedit::DialogEnd::Exit);
    EXPECT_FALSE(r.Handset().State().keypad.emulation);
    EXPECT_FALSE(r.Link().m_Comm.IsOpen());
}

TEST(NvEditor, ProfileIndexPastTheLastMeansProfileOne)
{
    for (int index : {7, 200}) {
        EditorRig r;
        // Byte 0 of item 464 holds the active profile index. Both 7 and 200 lie past the last
        // profile, so profile 1 is used and titles the Mobile IP page.
        r.SimItem(464, -1)[0] = static_cast<std::uint8_t>(index);
        ASSERT_EQ(r.Open(), 1);
        EXPECT_EQ(r.Ed().Profile(), 1) << index;
        EXPECT_EQ(r.grid.Pages()[EditorRig::Page(EditPage::MobileIp)].title, "Mobile IP Profile 1");
    }
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    EXPECT_EQ(r.Ed().Profile(), 2); // the handset's own active profile
}

TEST(NvEditor, ExportEndsWithOneOnlyAfterExit)
{
    struct Case {
        nvedit::DialogEnd end;
        int result;
    };
    // Edit returns 1 only when the dialog ends with Exit. Ending with Ok or Closed returns 707000.
    for (const Case c : {Case{nvedit::DialogEnd::Exit, 1}, Case{nvedit::DialogEnd::Ok, 707000},
                         Case{nvedit::DialogEnd::Closed, 707000}}) {
        EditorRig r;
        // The runner stands in for the dialog loop and ends it at once with the case's outcome.
        r.Ed().SetDialogRunner([&](CNVedit&) { return c.end; });
        CallerInfo caller;
        EXPECT_EQ(r.Ed().Edit(caller, ""), c.result);
    }
    // A handset that cannot be reached: the opening's error, and no dialog.
    sim::HandsetConfig cfg;
    // With every request dropped, Open fails. Edit returns the open error and never runs the
    // dialog runner, and the port is left closed.
    cfg.faults.push_back({-1, 0, -1, sim::FaultRule::Action::Drop});
    EditorRig r(cfg);
    bool ran = false;
    r.Ed().SetDialogRunner([&](CNVedit&) {
        ran = true;
        return nvedit::DialogEnd::Exit;
    });
    CallerInfo caller;
    EXPECT_EQ(r.Ed().Edit(caller, "") / 1000, CNVedit::kErrOpenDm / 1000);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(r.Link().m_Comm.IsOpen());
}

TEST(NvEditPage, GuardsAndRequests)
{
    struct HostCase {
        const char* header;
        const char* served;
        bool allowed;
    };
    for (const HostCase c : {HostCase{"127.0.0.1:8080", "127.0.0.1", true}, {"localhost:8080", "127.0.0.1", true},
                             {"127.0.0.2:8080", "127.0.0.2", true}, {"localhost:8080", "127.0.0.2", false},
                             {"127.0.0.1:8080", "127.0.0.2", false}, {"[::1]:8080", "::1", true},
                             {"localhost:8080", "::1", true}, {"127.0.0.1:8081", "127.0.0.1", false},
                             {"evil.example:8080", "127.0.0.1", false}, {"", "127.0.0.1", false}})
        EXPECT_EQ(nvedit::HostAllowed(c.header, c.served, 8080), c.allowed) << c.header << " to " << c.served;
    EXPECT_TRUE(nvedit::SameToken("abc", "abc"));
    EXPECT_FALSE(nvedit::SameToken("abc", "abd"));
    // Tokens of different lengths never match, even when one is a prefix of the other.
    EXPECT_FALSE(nvedit::SameToken("abc", "abcd"));
    const std::string t = nvedit::NewToken();
    // Each new token is 32 characters long and differs from the next one made.
    EXPECT_EQ(t.size(), 32u);
    EXPECT_NE(t, nvedit::NewToken());

    std::string host, why;
    int port = -1;
    EXPECT_TRUE(nvedit::ParseListen("127.0.0.1:8080", host, port, why));
    EXPECT_EQ(port, 8080);
    EXPECT_TRUE(nvedit::ParseListen("localhost:0", host, port, why));
    EXPECT_EQ(host, "127.0.0.1");
    // Refused: a non-loopback address, a missing port, a port above 65535, a non-numeric port, an
    // out-of-range address part, and an empty host.
    for (const char* bad : {"0.0.0.0:8080", "192.168.1.2:80", "127.0.0.1", "127.0.0.1:99999", "127.0.0.1:x",
                            "127.0.0.256:80", ":80"})
        EXPECT_FALSE(nvedit::ParseListen(bad, host, port, why)) << bad;
    // An address the page can be served on; a port another program holds is refused at once.
    EXPECT_TRUE(nvedit::CheckListen("127.0.0.2:0", why)) << why;
    // Binding to port 0 lets the system pick a free port; getsockname then reads back which port
    // it is. That port is held open while CheckListen is asked to use it.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    EXPECT_FALSE(nvedit::CheckListen("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), why));
    EXPECT_NE(why.find("another port"), std::string::npos) << why;
    ::close(holder);

    nvedit::EditorPage::Command c;
    // A write command carries the NAM, the page and a list of edits, each giving a page, row,
    // column and text.
    EXPECT_TRUE(nvedit::EditorPage::ParseCommand(
        R"({"action":"write","nam":1,"page":2,"edits":[{"page":0,"row":1,"col":1,"text":"5"}]})", c));
    EXPECT_EQ(c.action, "write");
    EXPECT_EQ(c.nam, 1);
    ASSERT_EQ(c.edits.size(), 1u);
    // Refused: empty or broken JSON, a non-object, an unknown or non-string action, a NAM of 2, an
    // edit without text, a page out of range, edits that are not a list, and a revert with no cell
    // or a negative row.
    for (const char* bad : {"", "{", "[]", R"({"action":"format"})", R"({"action":"write","nam":2})",
                            R"({"action":"write","edits":[{"page":0,"row":1,"col":1}]})",
                            R"({"action":"write","edits":[{"page":99,"row":1,"col":1,"text":""}]})",
                            R"({"action":"write","edits":{"page":0}})", R"({"action":7})", R"({"action":"revert"})",
                            R"({"action":"revert","cell":{"page":0,"row":-1,"col":1}})"})
        EXPECT_FALSE(nvedit::EditorPage::ParseCommand(bad, c)) << bad;
}

TEST(NvEditPage, AppliesTheOperatorsEditsAndPublishes)
{
    EditorRig r;
    ASSERT_EQ(r.Open(), 1);
    // The page serves as both grid and view. Once attached, every cell and message the editor
    // writes goes into the page's snapshot.
    nvedit::EditorPage page(r.Ed(), r.p.env, {});
    r.Ed().Attach(&page, &page);
    r.Ed().InitDialog();
    nvedit::EditorPage::Command c;
    c.action = "write";
    c.edits.push_back({static_cast<int>(EditPage::Timers), CNVedit::RowNumber(EditPage::Timers, "Master Volume"), 1,
                       "2"});
    c.edits.push_back({static_cast<int>(EditPage::Nam), CNVedit::RowNumber(EditPage::Nam, "Vocoder Selection"), 1,
                       "x"}); // a cell that cannot be edited stays as it is
    // A write does not end the dialog, so Apply's result tests false. The edit of the cell that
    // cannot be edited is skipped, and the valid edit is still written.
    EXPECT_FALSE(page.Apply(c));
    EXPECT_EQ(r.SimItem(64, -1)[0], 2);
    const std::string snapshot = page.Snapshot();
    EXPECT_NE(snapshot.find(CNVedit::kWriteCompleted), std::string::npos);
    // The snapshot reports whether the dialog has ended. It stays false after a write and turns
    // true after exit.
    EXPECT_NE(snapshot.find("\"ended\":false"), std::string::npos);
    c = {};
    c.action = "exit";
    EXPECT_EQ(page.Apply(c), nvedit::DialogEnd::Exit);
    EXPECT_NE(page.Snapshot().find("\"ended\":true"), std::string::npos);
}

} // namespace
} // namespace tn6200
