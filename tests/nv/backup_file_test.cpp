// NV backup files: their layout, their names, the save and open choices, the backup saved by
// the error window, and the restore job against the virtual handset.
#include "nv/backup_file.h"
#include "nv/nv_backup.h"
#include "sim/efs.h"
#include "sim/efs_fs.h"
#include "sim/nv_items.h"
#include "support/rig.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test builds its own rig: a context whose operator records every dialog and message, a
// temporary folder that holds the library's module path, and a port opened under the caller mode
// given, which defaults to 2.
struct NvRig : test::ContextRig {
    RecordingOperator op;
    test::TempDir folder;

    // The module path is set inside the rig's folder, so backups named after the library's folder
    // (caller modes 0 and 1) land there. For example, port index 4 gives the COM5 name that
    // NamesAndChoices looks for. The caller info is set before the port is opened.
    explicit NvRig(int callerMode = 2, int portIndex = 0) : test::ContextRig({}, portIndex)
    {
        p.env.op = &op;
        p.env.modulePath = folder.File("TN6200.so");
        Link().SetCallerInfo(static_cast<std::uint16_t>(callerMode), portIndex, 0, 0, 0xFFFF);
        Link().OpenPort(portIndex);
    }
    CNVBackup& Nv() { return ctx.nvBackup; }
    sim::NvStore& Store() { return Handset().State().nv; }
    // Lists the items the handset logged under request code 0x27, the NV write, as the upgrade
    // tests' "NV write unanswered" fault shows. A set keeps an item written twice once, so tests
    // check which items were written, not how often.
    std::set<int> Written()
    {
        std::set<int> s;
        for (const auto& a : Store().log)
            if (a.code == 0x27)
                s.insert(a.item);
        return s;
    }
    // Gives the text of each message box the operator was shown, in the order shown, so a test can
    // require exactly one expected message.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const auto& c : op.Of(RecordingOperator::Kind::MessageBox))
            texts.push_back(c.text);
        return texts;
    }
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector rather than an
// error.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Reads a little-endian 32-bit value. The top byte is cast before the 24-bit shift so it is not
// shifted as a promoted signed int. For example, bytes 97 07 00 00 (hex) give 1943.
std::uint32_t Get32(const Bytes& b, std::size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}

using test::UseHandset;

bool InList(NvList list, int item) { return test::InNvList(list, item); }

// The full file is the record's bytes, then the status tables: list A at 20864, B at 22952 and C
// at 25544. Each entry is 12 bytes: the item, four zero bytes, two status bytes and two zero
// bytes. The sizes fit together: 174 A entries end at 22952, 216 B entries end at 25544, and 63 C
// entries end at 26300. The calibration file is the first 22952 bytes, the record plus list A.
TEST(BackupFile, LayoutOfTheFullAndTheCalibrationFile)
{
    NvRecord record;
    NvDataField f{};
    f[0] = 0x41;
    ASSERT_TRUE(record.Unpack(0, kNvNoIndex, f));
    NvListStatus status;
    status.a[0] = 1;
    status.a[173] = 1;
    status.b[215] = 1;
    // Each list C entry carries two statuses, one per NAM. This pair sets NAM 0 for the first
    // entry and NAM 1 for the last.
    status.c[0] = {1, 0};
    status.c[62] = {0, 1};

    const Bytes full = BuildBackupFile(record, status, BackupFileKind::Full);
    ASSERT_EQ(full.size(), 26300u);
    EXPECT_TRUE(std::equal(record.Bytes().begin(), record.Bytes().end(), full.begin()));
    struct Entry {
        std::size_t offset;
        std::uint32_t item;
        std::uint8_t s0, s1;
    };
    const Entry entries[] = {
        {20864, 0, 1, 0},                  // list A: ESN
        {20864 + 12, 1943, 0, 0},          // list A: MEID
        {20864 + 173 * 12, 5140, 1, 0},    // last of list A
        {22952, 423, 0, 0},                // list B: PRIMARY_DNS
        {22952 + 215 * 12, 5073, 1, 0},    // last of list B
        {25544, 5, 1, 0},                  // list C: SLOT_CYCLE_INDEX, NAM 0 and NAM 1
        {25544 + 62 * 12, 258, 0, 1},      // last of list C
    };
    for (const auto& e : entries) {
        EXPECT_EQ(Get32(full, e.offset), e.item) << e.offset;
        EXPECT_EQ(Get32(full, e.offset + 4), 0u) << e.offset;
        EXPECT_EQ(full[e.offset + 8], e.s0) << e.offset;
        EXPECT_EQ(full[e.offset + 9], e.s1) << e.offset;
        EXPECT_EQ(full[e.offset + 10] | full[e.offset + 11], 0) << e.offset;
    }
    const Bytes cal = BuildBackupFile(record, status, BackupFileKind::Calibration);
    ASSERT_EQ(cal.size(), 22952u);
    EXPECT_TRUE(std::equal(cal.begin(), cal.end(), full.begin()));

    // Reading gives back the record and the statuses; a calibration file leaves B and C alone.
    NvRecord back;
    NvListStatus got;
    // A value that no file holds, to show that parsing a calibration file leaves list B as it
    // found it.
    got.b[0] = 7;
    BackupFileKind kind;
    ASSERT_EQ(ParseBackupFile(cal, back, got, kind), BackupFileCheck::Ok);
    EXPECT_EQ(kind, BackupFileKind::Calibration);
    EXPECT_EQ(got.a, status.a);
    EXPECT_EQ(got.b[0], 7);
    ASSERT_EQ(ParseBackupFile(full, back, got, kind), BackupFileCheck::Ok);
    EXPECT_EQ(kind, BackupFileKind::Full);
    EXPECT_EQ(got.b, status.b);
    EXPECT_EQ(got.c, status.c);
    EXPECT_TRUE(std::equal(back.Bytes().begin(), back.Bytes().end(), record.Bytes().begin()));
}

// Every case parses into a fresh record and status. Although the good file marks all of list A, a
// refused file must leave zero slots and a[0] still 0, so nothing is half-loaded.
TEST(BackupFile, RefusedFilesChangeNothing)
{
    NvRecord record;
    NvDataField f{};
    f[0] = 9;
    record.Unpack(66, kNvNoIndex, f);
    NvListStatus status;
    status.a.fill(1);
    const Bytes good = BuildBackupFile(record, status, BackupFileKind::Full);

    struct Case {
        const char* what;
        Bytes bytes;
        BackupFileCheck check;
    };
    Bytes otherItems = good;
    // This is the low byte of the second list A entry's item (1943 in the layout test), so the
    // file's list no longer matches this build's list.
    otherItems[20864 + 12] = 0x42;
    Bytes otherC = good;
    // The first list C item is 5; changing it to 6 makes the lists another build's.
    otherC[25544] = 6;
    Bytes brokenRecord = good;
    brokenRecord[0] = 0xFF; // more bytes in use than the record has
    brokenRecord[1] = 0xFF;
    Bytes trailing = good;
    trailing[20000] = 1; // a byte after the last slot
    // Extensions that do not hold together: a wrong tag, a count that is not the rest of the
    // file, a slot cut short, a slot the block holds already.
    auto extended = [&](std::string tag, std::vector<std::uint8_t> slots, std::uint32_t count) {
        Bytes b = good;
        b.insert(b.end(), tag.begin(), tag.end());
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
        b.insert(b.end(), slots.begin(), slots.end());
        return b;
    };
    const std::vector<std::uint8_t> slot = {0x43, 0x00, 0xFF, 0x02, 0x05, 0x06}; // item 67, two bytes
    const std::vector<std::uint8_t> again = {0x42, 0x00, 0xFF, 0x01, 0x09};        // item 66 once more
    const Case cases[] = {
        {"an extension with another tag", extended("TN62NVX2", slot, 6), BackupFileCheck::WrongSize},
        {"an extension whose count is not the rest", extended("TN62NVX1", slot, 5), BackupFileCheck::WrongSize},
        {"an extension with a cut slot", extended("TN62NVX1", {0x43, 0x00, 0xFF, 0x09, 1}, 5), BackupFileCheck::BadRecord},
        {"an extension repeating a slot of the block", extended("TN62NVX1", again, 5), BackupFileCheck::BadRecord},
        {"empty", {}, BackupFileCheck::WrongSize},
        {"one byte short", Bytes(good.begin(), good.end() - 1), BackupFileCheck::WrongSize},
        {"one byte long", [&] { Bytes b = good; b.push_back(0); return b; }(), BackupFileCheck::WrongSize},
        {"list A of another build", otherItems, BackupFileCheck::OtherLists},
        {"list C of another build", otherC, BackupFileCheck::OtherLists},
        {"a broken record", brokenRecord, BackupFileCheck::BadRecord},
        {"bytes after the last slot", trailing, BackupFileCheck::BadRecord},
    };
    for (const auto& c : cases) {
        NvRecord into;
        NvListStatus st;
        BackupFileKind kind = BackupFileKind::Full;
        EXPECT_EQ(ParseBackupFile(c.bytes, into, st, kind), c.check) << c.what;
        EXPECT_EQ(into.SlotCount(), 0u) << c.what;
        EXPECT_EQ(st.a[0], 0) << c.what;
    }
}

// Fills the record with items from 2000 upward until one no longer fits and spills into the
// overflow. The file then grows by the extension header plus the overflow bytes.
TEST(BackupFile, AnExtendedFileRoundTripsAndPlainFilesStayPlain)
{
    NvRecord record;
    NvDataField full{};
    full.fill(0x5A);
    for (int item = 2000; record.Overflow().empty(); ++item)
        ASSERT_TRUE(record.Unpack(item, kNvNoIndex, full));
    NvListStatus status;
    status.a.fill(1);
    for (BackupFileKind kind : {BackupFileKind::Full, BackupFileKind::Calibration}) {
        const Bytes bytes = BuildBackupFile(record, status, kind);
        const std::size_t plain = kind == BackupFileKind::Full ? kFullBackupFileSize : kCalBackupFileSize;
        ASSERT_EQ(bytes.size(), plain + kBackupExtensionHeader + record.Overflow().size());
        NvRecord back;
        NvListStatus st;
        // The kind starts opposite to the one built, so the assertion proves that parsing sets it.
        BackupFileKind k = kind == BackupFileKind::Full ? BackupFileKind::Calibration : BackupFileKind::Full;
        ASSERT_EQ(ParseBackupFile(bytes, back, st, k), BackupFileCheck::Ok);
        EXPECT_EQ(k, kind);
        EXPECT_EQ(back.SlotCount(), record.SlotCount());
        EXPECT_TRUE(std::equal(back.Bytes().begin(), back.Bytes().end(), record.Bytes().begin()));
        EXPECT_TRUE(std::equal(back.Overflow().begin(), back.Overflow().end(), record.Overflow().begin(),
                               record.Overflow().end()));
    }
    // A record that fits writes the plain sizes.
    NvRecord small;
    small.Unpack(66, kNvNoIndex, full);
    EXPECT_EQ(BuildBackupFile(small, status, BackupFileKind::Full).size(), kFullBackupFileSize);
    EXPECT_EQ(BuildBackupFile(small, status, BackupFileKind::Calibration).size(), kCalBackupFileSize);
}

// Opening a FIFO for reading would block until a writer came. Both the FIFO and a folder must end
// the job with 0 and Unreadable, and no request may reach the handset.
TEST(BackupFile, ARestoreReadsOnlyAPlainFile)
{
    // A FIFO (or a device, a folder) named as the backup is refused without waiting on it.
    NvRig r;
    const std::string fifo = r.folder.File("pipe.bak");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r.Nv().SetFileChoice(fifo);
    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), 0);
    EXPECT_EQ(r.Nv().m_lastLoad, BackupFileCheck::Unreadable);
    r.Nv().SetFileChoice(r.folder.path);
    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), 0);
    EXPECT_EQ(r.Nv().m_lastLoad, BackupFileCheck::Unreadable);
    EXPECT_EQ(r.Handset().TotalRequests(), 0);
}

TEST(BackupFile, NamesAndChoices)
{
    // Caller modes 0 and 1: named by the port and the local time, in the library's folder.
    {
        // Port index 4 is named COM5, the index plus one. The time part expects the rig's clock to
        // give this same local time on every run.
        NvRig r(0, 4);
        ASSERT_EQ(r.Nv().SaveFullBackup(), 1);
        const std::string path = r.folder.File("COM5_0223090507.bak");
        EXPECT_EQ(r.Nv().m_strBackupPath, path);
        EXPECT_EQ(ReadFile(path).size(), 26300u);
        EXPECT_TRUE(r.op.Of(RecordingOperator::Kind::FileDialog).empty());
    }
    // Caller modes 2 and 3: the save dialog; cancelling saves nothing.
    {
        NvRig r(3);
        EXPECT_EQ(r.Nv().SaveFullBackup(), 0);
        const auto dialogs = r.op.Of(RecordingOperator::Kind::FileDialog);
        ASSERT_EQ(dialogs.size(), 1u);
        // Style 1 is the one every save dialog here is expected to use.
        EXPECT_EQ(dialogs[0].style, 1u);
        EXPECT_EQ(dialogs[0].caption, "DAT Files (*.bak) | *.bak | All Files (*.*) | *.* ||");
        // A queued path answers the next file dialog; with none queued, the dialog counts as
        // cancelled and SaveFullBackup returns 0.
        r.op.files.push_back(r.folder.File("chosen.bak"));
        EXPECT_EQ(r.Nv().SaveFullBackup(), 1);
        EXPECT_EQ(ReadFile(r.folder.File("chosen.bak")).size(), 26300u);
    }
    // A path given by the host or the command line takes the place of the dialog and the name.
    {
        NvRig r(0);
        r.Nv().SetFileChoice(r.folder.File("given.bak"));
        EXPECT_EQ(r.Nv().SaveFullBackup(), 1);
        EXPECT_EQ(ReadFile(r.folder.File("given.bak")).size(), 26300u);
        EXPECT_TRUE(r.op.Of(RecordingOperator::Kind::FileDialog).empty());
        // A folder that does not exist cannot take it.
        r.Nv().SetFileChoice(r.folder.File("missing/given.bak"));
        EXPECT_EQ(r.Nv().SaveFullBackup(), 0);
    }
    // The calibration backup.
    {
        NvRig r;
        ASSERT_EQ(r.Nv().SaveCalibrationBackup(), 1);
        EXPECT_EQ(ReadFile(r.folder.File("TN6200_CAL.BAK")).size(), 22952u);
    }
}

// Port index 1 names the file COM2. When the job flag is set, the error window writes the full
// backup before it waits. The onModal hook checks the file at the moment the window goes modal.
TEST(BackupFile, ErrorWindowDuringTheFlashSavesTheBackup)
{
    NvRig r(0, 1);
    ASSERT_EQ(r.Nv().ReadAll(true), 1);
    r.ctx.progress.m_bJobFlag1 = true;
    r.op.onModal = [&](const RecordingOperator::Call& c) {
        // Saved before the window waits on the operator.
        if (c.kind == RecordingOperator::Kind::ErrorWindow) {
            EXPECT_EQ(ReadFile(r.folder.File("COM2_0223090507.bak")).size(), 26300u);
        }
    };
    r.ctx.progress.ShowErrorDialog(103009);
    ASSERT_EQ(r.op.Of(RecordingOperator::Kind::ErrorWindow).size(), 1u);
    const Bytes saved = ReadFile(r.folder.File("COM2_0223090507.bak"));
    ASSERT_EQ(saved.size(), 26300u);
    // The saved file begins with the record that ReadAll(true) filled.
    EXPECT_TRUE(std::equal(r.Nv().Record().Bytes().begin(), r.Nv().Record().Bytes().end(), saved.begin()));

    // Without the flag nothing is saved.
    NvRig q(0, 2);
    q.ctx.progress.ShowErrorDialog(103009);
    EXPECT_FALSE(std::filesystem::exists(q.folder.File("COM3_0223090507.bak")));
}

TEST(BackupFile, ReadAllBackupRestoreLeavesTheHandsetAsItWas)
{
    NvRig r;
    UseHandset(r.Store());
    const auto used = r.Store().items;
    std::string usedCode;
    // The handset's code is item 85 up to its first NUL or six characters, whichever comes first.
    // A full restore must make it the handset's code again.
    for (std::uint8_t c : used.at(sim::NvStore::Key(85, sim::NvStore::kNoIndex))) {
        if (c == 0 || usedCode.size() == 6)
            break;
        usedCode.push_back(static_cast<char>(c));
    }
    ASSERT_EQ(r.Nv().ReadAll(true), 1);
    r.Nv().SetFileChoice(r.folder.File("used.bak"));
    ASSERT_EQ(r.Nv().SaveFullBackup(), 1);

    // The handset loses everything (a data-area erase); the library forgets its record.
    r.Handset().EraseDataArea();
    ASSERT_NE(r.Store().items, used);
    // Clearing the library's record, statuses and the handset's log makes the restore rely on the
    // file alone, and makes Written() show only the restore's writes.
    r.Nv().Record().Clear();
    r.Nv().ClearStatuses();
    r.Store().log.clear();

    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), 1);
    EXPECT_EQ(r.Nv().m_nRestoreMode, CNVBackup::kRestoreFull);
    EXPECT_EQ(r.Store().items, used);
    // The code written back is the handset's code again, and the handset was reset.
    EXPECT_EQ(r.Handset().State().security.spc, usedCode);
    EXPECT_EQ(r.Handset().State().resets, 1);
    // Item 0 (the ESN in list A) is written by a full restore. The calibration restore below must
    // not write it.
    EXPECT_TRUE(r.Written().count(0));
}

TEST(BackupFile, CalibrationFileRestoresListAWithoutTheEsn)
{
    NvRig r;
    UseHandset(r.Store());
    const auto used = r.Store().items;
    // ReadAll(false) is enough for a calibration file, which holds the record and list A only.
    ASSERT_EQ(r.Nv().ReadAll(false), 1);
    ASSERT_EQ(r.Nv().SaveCalibrationBackup(), 1);

    r.Handset().EraseDataArea();
    const auto factory = r.Store().items;
    r.Store().log.clear();
    r.Nv().SetFileChoice(r.folder.File("TN6200_CAL.BAK"));
    // Only the calibration file's name is given. The restore mode it reports must be the
    // calibration one, chosen from the file itself.
    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), 1);
    EXPECT_EQ(r.Nv().m_nRestoreMode, CNVBackup::kRestoreCalibration);

    const auto written = r.Written();
    EXPECT_EQ(written.count(0), 0u);
    for (int item : written)
        EXPECT_TRUE(InList(NvList::A, item) || item == kNvSharedSecretsItem) << item;
    for (const auto& e : NvListEntries(NvList::A)) {
        const auto key = sim::NvStore::Key(e.item, sim::NvStore::kNoIndex);
        // The ESN keeps its post-erase value. Other list A items the used handset held come back,
        // and items it lacked are not checked.
        if (e.item == 0) {
            EXPECT_EQ(r.Store().items.at(key), factory.at(key)) << e.name;
        } else if (used.count(key)) {
            EXPECT_EQ(r.Store().items.at(key), used.at(key)) << e.name;
        }
    }
    // Settings stay as the erase left them.
    const auto beep = sim::NvStore::Key(66, sim::NvStore::kNoIndex);
    // Item 66 is not in list A, so the calibration restore leaves it at its factory value.
    EXPECT_EQ(r.Store().items.at(beep), factory.at(beep));
}

TEST(BackupFile, RestoreJobRefusesBadFilesBeforeTouchingTheHandset)
{
    struct Case {
        const char* what;
        std::optional<Bytes> file; // nothing: the operator cancels the open dialog
        const char* message;       // nullptr: none
        int result;
    };
    NvRecord record;
    const Bytes good = BuildBackupFile(record, NvListStatus{}, BackupFileKind::Full);
    Bytes broken = good;
    broken[2] = 3; // three slots said, none there
    const Case cases[] = {
        {"the dialog cancelled", std::nullopt, nullptr, 1},
        {"a file of another size", Bytes(26299, 0), CNVBackup::kWrongSizeMessage, 0},
        {"a file with a broken record", broken, CNVBackup::kBadFileMessage, 0},
        {"a file that cannot be read", Bytes{}, CNVBackup::kOpenFailMessage, 0},
    };
    for (const auto& c : cases) {
        NvRig r;
        // With no file case, no path is queued and the open dialog is cancelled, which returns 1
        // without a message. An empty byte case queues a path but writes nothing, so the open
        // fails.
        if (c.file) {
            const std::string path = r.folder.File("restore.bak");
            if (!c.file->empty())
                WriteFile(path, *c.file);
            r.op.files.push_back(path);
        }
        EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), c.result) << c.what;
        if (c.message)
            EXPECT_EQ(r.Shown(), std::vector<std::string>{c.message}) << c.what;
        else
            EXPECT_TRUE(r.Shown().empty()) << c.what;
        EXPECT_EQ(r.Handset().TotalRequests(), 0) << c.what;
    }
}

TEST(BackupFile, RestoreJobErrorNumbers)
{
    NvRig r;
    ASSERT_EQ(r.Nv().ReadAll(true), 1);
    r.Nv().SetFileChoice(r.folder.File("a.bak"));
    ASSERT_EQ(r.Nv().SaveFullBackup(), 1);
    // No DM mode on a port that is not there: 109000 + 2.
    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 7), CNVBackup::kErrRestoreDmEntry + 2);
    // The code given by the job is the one kept for the unlock (or the default when empty).
    EXPECT_EQ(r.Link().Spc(), "482913");
    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "123456", 7), CNVBackup::kErrRestoreDmEntry + 2);
    EXPECT_EQ(r.Link().Spc(), "123456");
}

} // namespace
} // namespace tn6200
