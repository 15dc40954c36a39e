// The NV script language end to end against a fake handset: file format, commands, values,
// protected items, failures and the checks that need no handset.
#include "nv/script_parser.h"
#include "support/rig.h"
#include "ui/common_process.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records every handset action; answers as the test sets it up.
struct FakeHandset : ScriptActions {
    // One NV write as it reached the handset: the item, the index, the name and the data field
    // packed from the script record at the moment of the call.
    struct NvWrite {
        int item;
        int index;
        std::string name;
        NvDataField data;
    };
    // Each handset action in call order, as text. Tests compare whole sequences, so an extra or a
    // missing call fails them.
    std::vector<std::string> calls;
    std::vector<NvWrite> writes;
    // These are the answers the fake gives, and the defaults make every action succeed. listing is
    // the text EfsListDir returns; with "NULL" the EfsCopies cases still copy the marker file.
    bool spcAccepted = true;
    std::string listing = "NULL";
    int efsWriteResult = 0;
    int removeResult = 0;
    bool nvWriteOk = true;
    bool callHistoryReadOk = true;
    // Set by the fixture so that a failing NV write can report into the same error list and flag
    // that the tests read.
    SharedState* shared = nullptr;

    void GoOffline() override { calls.push_back("GoOffline"); }
    void ResetPhone() override { calls.push_back("ResetPhone"); }
    bool SendSpcCode(std::string_view code) override
    {
        calls.push_back("SPC " + std::string(code));
        return spcAccepted;
    }
    std::string EfsListDir(const std::string& folder) override
    {
        calls.push_back("List " + folder);
        return listing;
    }
    int EfsWriteFile(const std::string& pc, const std::string& handset) override
    {
        calls.push_back("Write " + pc + " -> " + handset);
        return efsWriteResult;
    }
    int EfsRemove(const std::string& handset) override
    {
        calls.push_back("Remove " + handset);
        return removeResult;
    }
    bool WriteNvItem(const NvRecord& record, int item, int index, const std::string& name) override
    {
        // The record is packed here into this write's own field, so a later line that changes the
        // record cannot alter what this write captured.
        NvWrite w{item, index, name, {}};
        record.Pack(item, index, w.data);
        writes.push_back(w);
        calls.push_back("NV " + std::to_string(item));
        // Only this writer reports its own failure. NvWriteFailuresAndTheirMessages expects
        // exactly this one message, so the parser adds none of its own.
        if (!nvWriteOk && shared != nullptr) {
            shared->scriptErrors.push_back(name + " : No response from the Phone");
            shared->scriptErrorFlag = true;
        }
        return nvWriteOk;
    }
    bool ReadCallHistory() override
    {
        calls.push_back("ReadCallHistory");
        return callHistoryReadOk;
    }
    bool RestoreCallHistory() override
    {
        calls.push_back("RestoreCallHistory");
        return true;
    }
};

// Returns a zeroed field whose first bytes are head, so comparing against it also checks that
// every byte past head is zero.
NvDataField Field(const Bytes& head)
{
    NvDataField f{};
    std::copy(head.begin(), head.end(), f.begin());
    return f;
}

class Script : public ::testing::Test {
protected:
    Script()
    {
        // Message boxes go to the recording operator, which Boxes reads back.
        p.env.op = &op;
        fake.shared = &shared;
        parser.SetActions(&fake);
        // In mode 4 every protected item in ProtectedItems is written, so tests about other
        // matters are not held up by protection.
        parser.SetCallerMode(4);
    }
    int Run(const std::string& text)
    {
        // A script path under /scripts makes EFS sources resolve under /scripts/efs_scr.
        parser.LoadText(text, "/scripts/carrier.scr");
        return parser.RunScript();
    }
    // One line, CR LF terminated.
    int RunLine(const std::string& line) { return Run(line + "\r\n"); }
    // Returns the texts of the message boxes shown so far, in order, leaving out other operator
    // calls.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& c : op.Of(RecordingOperator::Kind::MessageBox))
            texts.push_back(c.text);
        return texts;
    }

    // Members are built in declaration order, and progress and parser take p.env and shared, so
    // those must be declared first.
    test::TestPlatform p;
    RecordingOperator op;
    SharedState shared;
    CCommonProcess progress{p.env, shared};
    CScriptParser parser{p.env, shared, progress};
    FakeHandset fake;
};

TEST_F(Script, ValuesOfEachKind)
{
    // Each row is one NV_WRITE line with the item, index and data it must send. Indexed items put
    // the index in the first byte, and the others use kNvNoIndex. Numbers are stored little-endian
    // and cut to the field: CALL_BEEP 0x1234 keeps 0x34, LANGUAGE_SELECTION keeps 0x34 0x12, and
    // ESN 2415919104 (0x90000000) gives 0, 0, 0, 0x90. ESN reads decimals only, so 0x1 leaves it
    // zero. GPS1_PDE_ADDRESS 192 168 0 1 comes out reversed as 1, 0, 168, 192, and PREF_VOICE_SO
    // mixes one byte with 16-bit values.
    struct Case {
        // Texts are cut to their field or to a count the line gives. BANNER keeps 24 characters
        // and NAME_NAM keeps 12 ("Carrier Name"). MMS_MMSC_URL takes its first value as the count,
        // so 4 keeps "http", and on, read as 1, keeps "a". DS_MIP_SS_USER_PROF pads "abc" to 16
        // bytes before the next count and its text.
        const char* line;
        // Digit rows, traced. MIN1 5551234 gives 0x006F047B, which is 444 shifted left 14, plus 1
        // shifted left 10, plus 123; it is sent as 7B 04 6F 00. 5550000 gives 0x006F2BE7, since
        // each 0 counts as 10. A number that is not 7 digits, such as 6195551234, leaves its field
        // zero. MIN2 619 gives 508 (0x01FC), IMSI_MCC 310 gives 209 and IMSI_11_12 00 gives 99.
        // DIR_NUMBER_PCS 0123 stores the count 4, then 10, 1, 2, 3.
        int item;
        // Words and switches: AUTO_LOCK takes on as 1 but yes as 0, and SMS_MO_SO takes off as 0
        // or a plain number. Word values such as "automatic a" match in lower case. As the last
        // row shows, commands and item names also match in lower case, with commas and braces as
        // separators.
        int index;
        Bytes head; // the data field starts so and is zero after
    } const cases[] = {
        {"NV_WRITE PREF_MODE 0 \"DIGITAL ONLY\"", 10, 0, {0, 1, 0}},
        {"NV_WRITE PREF_MODE 1 bogus", 10, 1, {1, 4, 0}},
        {"NV_WRITE BAND_PREF 1 PREF_BC1", 441, 1, {1, 4, 0}},
        {"NV_WRITE BAND_PREF 0 nope", 441, 0, {0, 0xFF, 0xFF}},
        {"NV_WRITE SYSTEM_PREF 0 \"automatic a\"", 258, 0, {0, 4, 0}},
        {"NV_WRITE ROAM_PREF 2 x", 442, 2, {2, 255, 0}},
        {"NV_WRITE CALL_BEEP 0x1", 66, kNvNoIndex, {1}},
        {"NV_WRITE CALL_BEEP 0x1234", 66, kNvNoIndex, {0x34}},
        {"NV_WRITE LANGUAGE_SELECTION 0x1234", 227, kNvNoIndex, {0x34, 0x12}},
        {"NV_WRITE ESN 0x1", 0, kNvNoIndex, {}},
        {"NV_WRITE ESN 2415919104", 0, kNvNoIndex, {0, 0, 0, 0x90}},
        {"NV_WRITE AUTO_LOCK on", 83, kNvNoIndex, {1}},
        {"NV_WRITE AUTO_LOCK yes", 83, kNvNoIndex, {0}},
        {"NV_WRITE ZK_WDC 1 2 3 4 5", 5063, kNvNoIndex, {0x81, 0x18, 0x54, 0x00}},
        {"NV_WRITE ZK_WDC 64 0 0 0 4096", 5063, kNvNoIndex, {}}, // each value kept to its bits
        {"NV_WRITE GPS1_PDE_ADDRESS 192 168 0 1", 401, kNvNoIndex, {1, 0, 168, 192}},
        {"NV_WRITE GPS1_PDE_PORT 0x1F90", 426, kNvNoIndex, {0x90, 0x1F, 0, 0}},
        {"NV_WRITE MMS_MMSC_URL 4 \"http://mms\"", 5307, kNvNoIndex, {4, 'h', 't', 't', 'p'}},
        {"NV_WRITE MMS_MMSC_URL on abc", 5307, kNvNoIndex, {1, 'a'}},
        {"NV_WRITE BANNER \"A banner of more than 24 characters\"", 71, kNvNoIndex,
         Bytes{'A', ' ', 'b', 'a', 'n', 'n', 'e', 'r', ' ', 'o', 'f', ' ', 'm', 'o', 'r', 'e', ' ', 't', 'h', 'a', 'n', ' ', '2', '4'}},
        {"NV_WRITE ACCOLC 1 5 6", 37, 1, {1, 5, 6}},
        {"NV_WRITE MIN1 0 5551234 5550000", 32, 0, {0, 0x7B, 0x04, 0x6F, 0x00, 0xE7, 0x2B, 0x6F, 0x00}},
        {"NV_WRITE MIN1 1 6195551234 555-1234", 32, 1, {1, 0, 0, 0, 0, 0x7B, 0x04, 0x6F, 0x00}},
        {"NV_WRITE MIN2 0 619 12", 33, 0, {0, 0xFC, 0x01, 0, 0}},
        {"NV_WRITE IMSI_MCC 0 310", 176, 0, {0, 209, 0}},
        {"NV_WRITE IMSI_11_12 3 00", 177, 3, {3, 99}},
        {"NV_WRITE A_KEY 0 0x11223344 0x55667788", 25, 0, {0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
        {"NV_WRITE DIR_NUMBER_PCS 1 0123", 215, 1, {1, 4, 10, 1, 2, 3}},
        {"NV_WRITE NAME_NAM 0 \"Carrier Name Long\"", 43, 0, {0, 'C', 'a', 'r', 'r', 'i', 'e', 'r', ' ', 'N', 'a', 'm', 'e'}},
        {"NV_WRITE MOB_TERM_HOME 0 true FALSE", 34, 0, {0, 1, 0}},
        {"NV_WRITE SMS_MO_SO off", 5212, kNvNoIndex, {0}},
        {"NV_WRITE SMS_MO_SO 6", 5212, kNvNoIndex, {6}},
        {"NV_WRITE PREF_VOICE_SO 1 on 3 0x8000 17", 285, 1, {1, 1, 3, 0, 0, 0x80, 17, 0}},
        {"NV_WRITE DS_MIP_SS_USER_PROF 2 3 abc 2 xy", 466, 2,
         {2, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'x', 'y'}},
        {"NV_WRITE CALL_SOUNDS 1 2 3 4 5", 5006, kNvNoIndex, {1, 0, 2, 0, 3, 0, 4, 0, 5}},
        {"NV_WRITE SID_NID 1 2 3 4", 38, kNvNoIndex, {1}},
        {"NV_WRITE TOUCHPAD_VER 12 34", 5133, kNvNoIndex, {12, 0}},
        {"NV_WRITE FACTORY_INFO 5", 114, kNvNoIndex, {5}},
        {"nv_write,call_beep,{3}", 66, kNvNoIndex, {3}},
    };
    // Each line must succeed on its own, send exactly one write and match the item, the index and
    // the whole data field. The line's text is printed with any mismatch.
    for (const auto& c : cases) {
        fake.writes.clear();
        ASSERT_EQ(RunLine(c.line), 1) << c.line;
        ASSERT_EQ(fake.writes.size(), 1u) << c.line;
        EXPECT_EQ(fake.writes[0].item, c.item) << c.line;
        EXPECT_EQ(fake.writes[0].index, c.index) << c.line;
        EXPECT_EQ(fake.writes[0].data, Field(c.head)) << c.line;
    }
    // Unmatched words and over-long values in the rows are not errors: nothing is listed and no
    // box is shown.
    EXPECT_TRUE(shared.scriptErrors.empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Script, LaterLinesChangeOnlyTheFieldsTheySet)
{
    // Lines in one run share the script record. A later line for the same item and index changes
    // only the fields its values set, and each write sends the record as it then stands.
    ASSERT_EQ(Run("NV_WRITE ANALOG_REG 0 \"WHEREABOUTS KNOWN\"\r\n"
                  "NV_WRITE ANALOG_REG 0 nope\r\n"
                  "NV_WRITE MIN2 1 619 212\r\n"
                  "NV_WRITE MIN2 1 55 999\r\n"
                  "NV_WRITE ACCOLC 0 1 2\r\n"
                  "NV_WRITE ACCOLC 1 3 4\r\n"
                  "NV_WRITE FM_RSSI 7 8\r\n"
                  "NV_WRITE FACTORY_INFO 9\r\n"),
              1);
    // Tracing the fourth write: 55 is not 3 digits, so the first MIN2 field keeps 508 (FC 01) from
    // the line before. 999 encodes to 888, stored as 78 03.
    ASSERT_EQ(fake.writes.size(), 8u);
    EXPECT_EQ(fake.writes[1].data, Field({0, 1, 0}));                   // word not found: kept
    EXPECT_EQ(fake.writes[3].data, Field({1, 0xFC, 0x01, 0x78, 0x03})); // 55: not 3 digits, kept
    // The record can still be packed after the run; ACCOLC indexes 0 and 1 keep their own values.
    NvDataField f{};
    parser.ScriptRecord().Pack(37, 0, f);
    EXPECT_EQ(f, Field({0, 1, 2}));
    parser.ScriptRecord().Pack(37, 1, f);
    EXPECT_EQ(f, Field({1, 3, 4}));
    // FACTORY_INFO shares FM_RSSI's layout but is its own item: its one value fills the first field.
    EXPECT_EQ(fake.writes[7].data, Field({9}));
}

TEST_F(Script, FileFormat)
{
    // Comments, blank lines, separators, an unknown command and a last line without a line feed.
    ASSERT_EQ(Run("; a remark\r\n"
                  "   ; an indented remark\r\n"
                  "\r\n"
                  "NV_WRITE CALL_BEEP 1 ; a remark after the line\r\n"
                  "FOO 1 2\r\n"
                  "{ } ,\r\n"
                  "NV_WRITE BEEP_LVL 2"),
              1);
    // Only CALL_BEEP is written. Remarks, blank lines, separator-only lines and the unknown FOO
    // are passed over without failing the run, and BEEP_LVL, which follows the last line feed, is
    // never run.
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].item, 66);
    EXPECT_EQ(fake.writes[0].data, Field({1}));

    // LF-only lines keep their last character.
    fake.writes.clear();
    ASSERT_EQ(Run("NV_WRITE CALL_BEEP 10\nNV_WRITE BANNER Hello\n"), 1);
    ASSERT_EQ(fake.writes.size(), 2u);
    // The value 10 rather than 1 shows that the 0 was not taken for a line end.
    EXPECT_EQ(fake.writes[0].data, Field({10}));
    EXPECT_EQ(fake.writes[1].data, Field({'H', 'e', 'l', 'l', 'o'}));
}

TEST_F(Script, ProtectedItems)
{
    // Each row gives the caller mode, the two flags, one line, and whether the item reaches the
    // handset. From the rows: mode 2 never writes ESN and needs scriptDownload for ACCOLC. Mode 3
    // refuses PPP_PASSWORD and needs scriptDownload for DIR_NUMBER_PCS. Mode 0 refuses ESN with
    // flagA but writes it without, and still refuses STACK_IDX. Mode 4 writes all of these, and
    // mode 7 writes A_KEY without scriptDownload.
    struct Case {
        int mode;
        bool flagA;
        bool scriptDownload;
        const char* line;
        bool written;
    } const cases[] = {
        {2, true, true, "NV_WRITE ESN 123", false},
        {2, true, true, "NV_WRITE ACCOLC 0 1 2", true},
        {2, true, false, "NV_WRITE ACCOLC 0 1 2", false},
        {2, false, false, "NV_WRITE CALL_BEEP 1", true},
        {3, true, true, "NV_WRITE PPP_PASSWORD 3 abc", false},
        {3, true, true, "NV_WRITE DIR_NUMBER_PCS 0 123", true},
        {3, true, false, "NV_WRITE DIR_NUMBER_PCS 0 123", false},
        {3, true, false, "NV_WRITE SSD_A 0 1 2", false},
        {0, true, true, "NV_WRITE ESN 123", false},
        {0, true, true, "NV_WRITE SEC_CODE 123456", true},
        {0, true, false, "NV_WRITE SEC_CODE 123456", false},
        {0, true, false, "NV_WRITE OTKSL 123456", false},
        {1, true, true, "NV_WRITE LIFE_CNT 5", false},
        {1, true, true, "NV_WRITE ACCOLC 0 1 2", true},
        {0, false, true, "NV_WRITE ESN 123", true},
        {0, false, true, "NV_WRITE STACK_IDX 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", false},
        {4, true, true, "NV_WRITE ESN 123", true},
        {4, true, true, "NV_WRITE STACK_IDX 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", true},
        {7, true, false, "NV_WRITE A_KEY 0 1 2", true},
    };
    for (const auto& c : cases) {
        parser.SetCallerMode(c.mode);
        shared.flagA = c.flagA;
        shared.scriptDownload = c.scriptDownload;
        fake.writes.clear();
        fake.calls.clear();
        // A refused item is skipped silently: the line still returns 1.
        EXPECT_EQ(RunLine(c.line), 1) << c.mode << " " << c.line;
        EXPECT_EQ(fake.writes.size(), c.written ? 1u : 0u) << c.mode << " " << c.line;
        // Checking the call count as well shows that a refused item makes no handset call of any
        // kind, not only no NV write.
        EXPECT_EQ(fake.calls.size(), c.written ? 1u : 0u) << c.mode << " " << c.line;
    }
}

TEST_F(Script, StackIdxKeepsTheCallTotalsInsteadInModesZeroAndOneWithFlagA)
{
    const std::string line = "NV_WRITE STACK_IDX 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20";
    // In mode 1 with flagA, a STACK_IDX line becomes a read of the call history followed by its
    // restore, with no NV write.
    parser.SetCallerMode(1);
    shared.flagA = true;
    ASSERT_EQ(RunLine(line), 1);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ReadCallHistory", "RestoreCallHistory"}));

    // No restore after a failed read: it would write no data from this handset.
    fake.calls.clear();
    fake.callHistoryReadOk = false;
    // A failed read still lets the line return 1.
    ASSERT_EQ(RunLine(line), 1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"ReadCallHistory"});

    // The count is checked first.
    fake.calls.clear();
    // Two values are too few, so the line fails before any handset call.
    EXPECT_EQ(RunLine("NV_WRITE STACK_IDX 1 2"), 0);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Script, ModeAndSpc)
{
    // From the rows: MODE reset is skipped in mode 0 with flagA and in mode 1 with flagB, and sent
    // in the other rows. The word matches in any case. offline-d sends GoOffline, while Offline-A
    // in mode 0 sends nothing. An unknown word, a missing word or an extra value fails the line.
    // SPC passes at most 6 characters of its code, so 1234567890 goes out as 123456, and a shorter
    // code is passed as it is.
    struct Case {
        int mode;
        bool flagA, flagB;
        const char* line;
        int result;
        std::vector<std::string> calls;
    } const cases[] = {
        {0, true, false, "MODE reset", 1, {}},
        {1, false, true, "MODE reset", 1, {}},
        {0, false, false, "MODE reset", 1, {"ResetPhone"}},
        {2, true, true, "MODE RESET", 1, {"ResetPhone"}},
        {2, true, true, "MODE offline-d", 1, {"GoOffline"}},
        {0, true, true, "MODE Offline-A", 1, {}},
        {2, true, true, "MODE bogus", 0, {}},
        {2, true, true, "MODE", 0, {}},
        {2, true, true, "MODE reset now", 0, {}},
        {2, true, true, "SPC 123456", 1, {"SPC 123456"}},
        {2, true, true, "spc 1234567890", 1, {"SPC 123456"}},
        {2, true, true, "SPC 12", 1, {"SPC 12"}},
        {2, true, true, "SPC", 0, {}},
    };
    for (const auto& c : cases) {
        parser.SetCallerMode(c.mode);
        shared.flagA = c.flagA;
        shared.flagB = c.flagB;
        fake.calls.clear();
        EXPECT_EQ(RunLine(c.line), c.result) << c.line;
        EXPECT_EQ(fake.calls, c.calls) << c.line;
    }
    fake.spcAccepted = false;
    // A code the handset rejects fails the line.
    EXPECT_EQ(RunLine("SPC 000000"), 0);
    // These failures show nothing and list nothing.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(shared.scriptErrors.empty());
    EXPECT_FALSE(shared.scriptErrorFlag);
}

TEST_F(Script, EfsCopies)
{
    // The source is the script's folder, then efs_scr, then the given path. The handset path is
    // the given path with a leading slash.
    ASSERT_EQ(RunLine("EFS X dload/a.bin"), 1);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"Write /scripts/efs_scr/dload/a.bin -> /dload/a.bin"});

    // Any non-zero result from the handset write fails the line. It is reset afterwards so the
    // cases below can succeed.
    fake.efsWriteResult = 5;
    EXPECT_EQ(RunLine("EFS X dload/a.bin"), 0);
    fake.efsWriteResult = 0;

    // The dload marker files are left out of a script download when the handset has them.
    struct Case {
        bool scriptDownload;
        const char* listing;
        const char* line;
        std::vector<std::string> calls;
    } const cases[] = {
        {true, "a.txt|opening1.bit", "EFS X dload/opening1.bit2", {"List dload"}},
        {true, "opening1.bit2", "EFS X dload/opening1.bit2", {"List dload"}},
        {true, "x|closing1.bit|y", "EFS X dload/closing1.bit2", {"List dload"}},
        {true, "opening1.bit", "EFS X dload/closing1.bit2",
         {"List dload", "Write /scripts/efs_scr/dload/closing1.bit2 -> /dload/closing1.bit2"}},
        {true, "NULL", "EFS X dload/opening1.bit2",
         {"List dload", "Write /scripts/efs_scr/dload/opening1.bit2 -> /dload/opening1.bit2"}},
        {false, "opening1.bit", "EFS X dload/opening1.bit2",
         {"Write /scripts/efs_scr/dload/opening1.bit2 -> /dload/opening1.bit2"}},
    };
    for (const auto& c : cases) {
        shared.scriptDownload = c.scriptDownload;
        fake.listing = c.listing;
        fake.calls.clear();
        EXPECT_EQ(RunLine(c.line), 1) << c.line << " / " << c.listing;
        EXPECT_EQ(fake.calls, c.calls) << c.line << " / " << c.listing;
    }

    // A path that climbs out of the file-copy folder is refused.
    fake.calls.clear();
    // The refusal makes no handset call and sets the error flag.
    EXPECT_EQ(RunLine("EFS X ../../etc/passwd"), 0);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(shared.scriptErrorFlag);
}

TEST_F(Script, WrongArityShowsTheMessageAndStopsTheRun)
{
    // Each line has one value too few or too many for its command, whichever case the command is
    // written in.
    for (const char* line : {"EFS dload/a.bin", "EFS X a b", "WAIT", "WAIT 1 2", "EFS_REMOVE", "efs_remove a b"}) {
        op.calls.clear();
        shared.failedLines.clear();
        // A valid line follows each bad one, so the test can see the run stop before it.
        EXPECT_EQ(Run(std::string(line) + "\r\nNV_WRITE CALL_BEEP 1\r\n"), 0) << line;
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Number Of Parameter is incorrect!!!"}) << line;
        // failedLines holds the bad line as written, without its CR LF.
        EXPECT_EQ(shared.failedLines, std::vector<std::string>{line});
    }
    EXPECT_TRUE(fake.writes.empty()); // the lines after were not run
}

TEST_F(Script, WaitAndRemove)
{
    // WAIT 3 must move the platform clock by exactly 3000 ms.
    const auto t0 = p.clock.NowMs();
    ASSERT_EQ(RunLine("WAIT 3"), 1);
    EXPECT_EQ(p.clock.NowMs() - t0, 3000u);
    // A hexadecimal, negative or non-numeric count waits for nothing, yet the line succeeds.
    for (const char* line : {"WAIT x", "WAIT -5", "WAIT 0x10"})
        ASSERT_EQ(RunLine(line), 1);
    EXPECT_EQ(p.clock.NowMs() - t0, 3000u);

    struct Case {
        int removeResult;
        int lineResult;
    } const cases[] = {{0, 1}, {2, 1}, {-1, 0}};
    for (const auto& c : cases) {
        fake.removeResult = c.removeResult;
        fake.calls.clear();
        EXPECT_EQ(RunLine("EFS_REMOVE brew/x.dat"), c.lineResult) << c.removeResult;
        EXPECT_EQ(fake.calls, std::vector<std::string>{"Remove brew/x.dat"});
    }
}

TEST_F(Script, NvWriteFailuresAndTheirMessages)
{
    // Each bad line must fail the run with exactly one listed message, set the error flag and be
    // listed as the failed line. An unknown item is quoted with a space on each side, so an empty
    // item shows two spaces. The accolc row shows that item names match in any case and are
    // reported in capitals.
    struct Case {
        std::string line;
        const char* message;
    } const cases[] = {
        {"NV_WRITE FOO 1", "\" FOO \" is not the supported item."},
        {"NV_WRITE accolc 0 1", "ACCOLC has a wrong item count in the script file."},
        {"NV_WRITE ACCOLC 0 1 2 3", "ACCOLC has a wrong item count in the script file."},
        {"NV_WRITE STACK 1 2 3", "STACK : Not Supported Item"},
        {"NV_WRITE", "\"  \" is not the supported item."},
        {"NV_WRITE BANNER " + std::string(1000, 'x'), "Token longer than 999 characters"},
        // An index the handset has not: never sent as some other NAM or profile.
        {"NV_WRITE PREF_MODE 200 AUTOMATIC", "PREF_MODE : NAM index 200 is out of range (0 to 3)"},
        {"NV_WRITE PREF_MODE 4 AUTOMATIC", "PREF_MODE : NAM index 4 is out of range (0 to 3)"},
        {"NV_WRITE PREF_MODE -1 AUTOMATIC", "PREF_MODE : NAM index -1 is out of range (0 to 3)"},
    };
    for (const auto& c : cases) {
        shared.scriptErrors.clear();
        shared.failedLines.clear();
        shared.scriptErrorFlag = false;
        EXPECT_EQ(Run(c.line + "\r\n"), 0) << c.line;
        EXPECT_EQ(shared.scriptErrors, std::vector<std::string>{c.message}) << c.line;
        EXPECT_TRUE(shared.scriptErrorFlag) << c.line;
        EXPECT_EQ(shared.failedLines, std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(fake.writes.empty());

    // The writer's own failure ends the run; its message is the writer's.
    shared.scriptErrors.clear();
    // Here the fake lists the message and sets the flag itself. The run stops after the first
    // write, so BEEP_LVL is never sent.
    fake.nvWriteOk = false;
    EXPECT_EQ(Run("NV_WRITE CALL_BEEP 1\r\nNV_WRITE BEEP_LVL 1\r\n"), 0);
    EXPECT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(shared.scriptErrors, std::vector<std::string>{"CALL_BEEP : No response from the Phone"});
}

TEST_F(Script, AFullRecordFailsTheLineInsteadOfLosingTheValue)
{
    // The text is loaded before the record is filled, and RunScript is called directly, so nothing
    // between the filling and the run can empty the record.
    parser.LoadText("NV_WRITE BANNER Hello\r\n", "/scripts/carrier.scr");
    NvDataField big{};
    big.fill(1);
    // Fill the record to the bound of its overflow area, down to the last byte.
    const NvDataField one{1};
    int item = 3000;
    // Unpack returns false once the record has no room, so new items from 3000 up are added until
    // it refuses.
    while (parser.ScriptRecord().Unpack(item, kNvNoIndex, big))
        ++item;
    while (parser.ScriptRecord().Unpack(item, kNvNoIndex, one))
        ++item;
    // BANNER needs room the record no longer has, so the line fails with its message and nothing
    // goes to the handset.
    EXPECT_EQ(parser.RunScript(), 0);
    EXPECT_EQ(shared.scriptErrors, std::vector<std::string>{"BANNER : Write build fail"});
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(Script, OpenPointsNeitherHangNorReadPastTheTokens)
{
    // More than 15 PCS digits: the operator is told, the first 15 are kept, the write goes on.
    ASSERT_EQ(RunLine("NV_WRITE DIR_NUMBER_PCS 1 12345678901234567890"), 1);
    // The box names the NAM, the count of digits given and the 15 digits kept.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"NV_DIR_NUMBER_PCS_I count ERROR (Script)\n NAM : 1\n COUNT : 20\n "
                                                 "DIGITS:123456789012345"});
    ASSERT_EQ(fake.writes.size(), 1u);
    // The count is 15, followed by the kept digits with each 0 stored as 10.
    EXPECT_EQ(fake.writes[0].data, Field({1, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5}));

    // A quote without its closing quote runs to the end of the line.
    fake.writes.clear();
    ASSERT_EQ(RunLine("NV_WRITE BANNER \"abc def"), 1);
    EXPECT_EQ(fake.writes.at(0).data, Field({'a', 'b', 'c', ' ', 'd', 'e', 'f'}));

    // A line of separators only does nothing.
    fake.calls.clear();
    EXPECT_EQ(RunLine("{{}} ,, {}"), 1);
    // An empty quoted value is no command either.
    EXPECT_EQ(RunLine("\"\""), 1);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Script, RunShowsProgressAndTheBuiltInLine)
{
    // The window is opened first so the run's updates to it can be read back.
    progress.OpenProgress();
    ASSERT_EQ(Run("NV_WRITE CALL_BEEP 1\r\n; x\r\nFOO\r\n"), 1);
    const auto& w = progress.Window();
    EXPECT_EQ(w.Field(kFieldStatus), "Script Writing...");
    EXPECT_EQ(w.Field(kFieldDetail), " ");
    // upper and position are both 3, one for each line, with the remark and the unknown command
    // included.
    EXPECT_EQ(w.upper, 3);
    EXPECT_EQ(w.position, 3);

    fake.writes.clear();
    const auto t0 = p.clock.NowMs();
    // The built-in line replaces the loaded lines, takes 100 ms on the platform clock and writes 1
    // to item 5134.
    ASSERT_EQ(parser.RunBuiltInLine(), 1);
    EXPECT_EQ(p.clock.NowMs() - t0, 100u);
    EXPECT_EQ(parser.Lines(), std::vector<std::string>{"nv_write touchpad_down {1}"});
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].item, 5134);
    EXPECT_EQ(fake.writes[0].data, Field({1}));
}

TEST_F(Script, LoadingAFile)
{
    // A file that cannot be opened makes LoadScript return 0.
    EXPECT_EQ(parser.LoadScript("/nonexistent/tn6200/x.scr"), 0);

    // A folder named with the process id keeps test runs that overlap from sharing the file.
    const auto dir = std::filesystem::temp_directory_path() / ("tn6200-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "carrier.scr").string();
    // Binary mode writes the CR LF bytes exactly as given.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("NV_WRITE CALL_BEEP 1\r\nEFS X dload/a.bin\r\n", f);
    std::fclose(f);

    // A slot is put into the record before the load to show that the load empties it.
    NvDataField one{};
    one[0] = 1;
    ASSERT_TRUE(parser.ScriptRecord().Unpack(66, kNvNoIndex, one));
    progress.OpenProgress();
    ASSERT_EQ(parser.LoadScript(path), 1);
    EXPECT_EQ(progress.Window().Field(kFieldDetail), "carrier.scr");
    EXPECT_EQ(parser.FileName(), "carrier.scr");
    // The EFS copy folder is the script's own folder plus efs_scr.
    EXPECT_EQ(parser.CopyFolder(), (dir / "efs_scr").string());
    EXPECT_EQ(parser.Lines().size(), 2u);
    EXPECT_EQ(parser.ScriptRecord().SlotCount(), 0u); // emptied by the load
    std::filesystem::remove_all(dir);
}

TEST_F(Script, CheckListsTheFailingLinesWithoutAHandset)
{
    // This earlier error must survive: Check reports only through its return value.
    shared.scriptErrors = {"earlier"};
    parser.LoadText("NV_WRITE CALL_BEEP 1\r\n"
                    "NV_WRITE FOO 1\r\n"
                    "WAIT 100000\r\n"
                    "NV_WRITE ACCOLC 0 1\r\n"
                    "EFS X dload/none.bin\r\n"
                    "NV_WRITE DIR_NUMBER_PCS 0 12345678901234567\r\n"
                    "MODE bogus\r\n"
                    "NV_WRITE STACK 1 2 3\r\n"
                    "SPC\r\n"
                    "tail",
                    "/nonexistent/carrier.scr");
    // Check must not wait; the clock stays still even though the script holds WAIT 100000.
    const auto t0 = p.clock.NowMs();
    const auto issues = parser.Check();
    EXPECT_EQ(p.clock.NowMs(), t0);
    // Issues come in script order, numbered from 1 for the first line. The WAIT line raises none.
    // fails is false for what a run would only warn about: the long PCS number, whose first 15
    // digits are kept, and the text after the last line feed. The EFS source folder comes from the
    // script path given to LoadText.
    struct Want {
        int line;
        bool fails;
        std::string reason;
    } const want[] = {
        {2, true, "\" FOO \" is not the supported item."},
        {4, true, "ACCOLC has a wrong item count in the script file."},
        {5, true, "the EFS source file /nonexistent/efs_scr/dload/none.bin cannot be read"},
        {6, false, "NV_DIR_NUMBER_PCS_I count ERROR (Script)\n NAM : 0\n COUNT : 17\n DIGITS:123456789012345"},
        {7, true, "unknown MODE word \"bogus\""},
        {8, true, "STACK : Not Supported Item"},
        {9, true, "SPC takes 1 value"},
        {10, false, "the text after the last line feed is not a line and is not run"},
    };
    ASSERT_EQ(issues.size(), std::size(want));
    for (std::size_t i = 0; i < issues.size(); ++i) {
        EXPECT_EQ(issues[i].line, want[i].line);
        EXPECT_EQ(issues[i].fails, want[i].fails) << want[i].line;
        EXPECT_EQ(issues[i].reason, want[i].reason);
    }
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(shared.scriptErrors, std::vector<std::string>{"earlier"});
    EXPECT_FALSE(shared.scriptErrorFlag);
    EXPECT_EQ(parser.ScriptRecord().SlotCount(), 0u);
}

} // namespace
} // namespace tn6200
