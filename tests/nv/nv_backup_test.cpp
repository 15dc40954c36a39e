// The NV backup against the virtual handset: single reads and writes with their reasons, the
// read all and write all with their lists, switches and failure thresholds, the calibration
// check, the item statuses, and the script's NV writer over the link.
#include "nv/nv_backup.h"
#include "sim/nv_items.h"
#include "support/rig.h"
#include "ui/progress_window.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Access = sim::NvStore::Access;

struct NvRig : test::ContextRig {
    RecordingOperator op;
    test::TempDir folder;

    explicit NvRig(sim::HandsetConfig cfg = {}) : test::ContextRig(std::move(cfg))
    {
        p.env.op = &op;
        p.env.modulePath = folder.File("TN6200.so");
        Link().SetCallerInfo(2, 0, 0, 0, 0xFFFF);
        Link().OpenPort(0);
        ctx.progress.OpenProgress();
    }
    CNVBackup& Nv() { return ctx.nvBackup; }
    sim::NvStore& Store() { return Handset().State().nv; }
    // The answered NV requests of one kind, in order.
    std::vector<Access> Log(std::uint8_t code)
    {
        std::vector<Access> out;
        for (const auto& a : Store().log)
            if (a.code == code)
                out.push_back(a);
        return out;
    }
    // Items the handset saw a request of this kind for.
    std::set<int> Items(std::uint8_t code)
    {
        std::set<int> s;
        for (const auto& a : Log(code))
            s.insert(a.item);
        return s;
    }
};

sim::FaultRule DropReads(int skip, int times)
{
    return {0x26, skip, times, sim::FaultRule::Action::Drop, 0};
}

TEST(NvBackup, ReasonsByCodeAndStatus)
{
    struct Case {
        std::uint8_t code;
        std::uint16_t status;
        const char* reason;
    };
    const Case cases[] = {
        {0x26, 1, "Phone is Busy"},
        {0x26, 2, "Unrecognizable Command Field"},
        {0x26, 3, "The NVM is Full"},
        {0x26, 4, "Command Failed"},
        {0x26, 5, "Not Active Item"},
        {0x26, 6, "Bad Parameter"},
        {0x26, 7, "Parameter is Read-Only"},
        {0x26, 8, "Item not valid for Target"},
        {0x26, 9, "Free memory exhausted"},
        {0x26, 10, "Address is not a valid allocation"},
        {0x26, 11, "No response from the Phone"},
        {0x27, 7, "Parameter is Read-Only"},
        {0x27, 5, "Not Active Item"},
        {0x42, 0, "BAD SPC mode"},
        {0x13, 0, "No response from the Phone"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NvFailureReason(c.code, c.status), c.reason) << int(c.code) << " " << c.status;
}

TEST(NvBackup, SingleReadsStoreTheValueOrGiveTheReason)
{
    NvRig r;
    auto& nv = r.Nv();
    // An item the handset holds: stored under the index it was read with, byte for byte.
    ASSERT_EQ(nv.NvRead(10, 1, "NV_PREF_MODE_I"), 1);
    NvDataField f;
    nv.Record().Pack(10, 1, f);
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 4);
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin(), f.end()),
              std::vector<std::uint8_t>(r.Store().items.at(sim::NvStore::Key(10, 1)).begin(),
                                        r.Store().items.at(sim::NvStore::Key(10, 1)).end()));

    // Not held: the reason, no message, the answer counts as an answer.
    nv.m_nFailCount = 5;
    EXPECT_EQ(nv.NvRead(1943, kNvNoIndex, "NV_MEID_I"), 0);
    EXPECT_EQ(nv.m_strReason, "Not Active Item");
    EXPECT_EQ(nv.m_nFailCount, 0);
    EXPECT_FALSE(nv.Record().Holds(1943, kNvNoIndex));
    EXPECT_TRUE(r.ctx.shared.scriptErrors.empty());

    // A security item before the unlock.
    EXPECT_EQ(nv.NvRead(25, 0, "NV_A_KEY_I"), 0);
    EXPECT_EQ(nv.m_strReason, "BAD SPC mode");

    // No answer: the counter, the reason and a message with the flag.
    r.Handset().Config().faults.push_back(DropReads(0, 10));
    const auto before = r.Now();
    EXPECT_EQ(nv.NvRead(66, kNvNoIndex, "NV_CALL_BEEP_I"), 0);
    EXPECT_EQ(nv.m_nFailCount, 1);
    EXPECT_EQ(nv.m_strReason, "No response from the Phone");
    EXPECT_TRUE(r.ctx.shared.scriptErrorFlag);
    EXPECT_EQ(r.ctx.shared.scriptErrors, std::vector<std::string>{"NV_CALL_BEEP_I : No response from the Phone"});
    // The 50 ms wait and ten time-outs of 1000 ms.
    EXPECT_GE(r.Now() - before, 10050u);
}

TEST(NvBackup, AWriteCountsOnlyWhenTheHandsetConfirmsIt)
{
    using Op = sim::NvFault::Op;
    struct Case {
        const char* what;
        std::vector<sim::NvFault> faults;
        bool unlocked;
        int result;
        const char* reason;
    };
    const Case cases[] = {
        {"written", {}, false, 1, ""},
        {"read-only", {{66, Op::Write, 7, false}}, false, 0, "Parameter is Read-Only"},
        {"not active", {{66, Op::Write, 5, false}}, false, 0, "Not Active Item"},
        {"bad SPC mode", {{66, Op::Write, 0, true}}, true, 0, "BAD SPC mode"},
        {"a refusal of another item", {{67, Op::Write, 7, false}}, false, 1, ""},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.nvFaults = c.faults;
        NvRig r(cfg);
        if (c.unlocked) {
            ASSERT_EQ(r.Link().UnlockSpc(), 1);
        }
        ASSERT_TRUE(r.Nv().Record().Unpack(66, kNvNoIndex, NvDataField{3}));
        r.Nv().m_nFailCount = 2;
        EXPECT_EQ(r.Nv().NvWrite(66, kNvNoIndex, "NV_CALL_BEEP_I"), c.result) << c.what;
        EXPECT_EQ(r.Nv().m_nFailCount, 0) << c.what; // an answer, even a refusal
        if (c.result == 1) {
            EXPECT_TRUE(r.ctx.shared.scriptErrors.empty()) << c.what;
            EXPECT_EQ(r.Store().items.at(sim::NvStore::Key(66, sim::NvStore::kNoIndex))[0], 3) << c.what;
        } else {
            EXPECT_EQ(r.Nv().m_strReason, c.reason) << c.what;
            EXPECT_EQ(r.ctx.shared.scriptErrors,
                      std::vector<std::string>{std::string("NV_CALL_BEEP_I : ") + c.reason}) << c.what;
        }
    }
}

TEST(NvBackup, AWriteBackWithRefusedItemsWritesTheRestAndFails)
{
    // Five items of list B refused as read-only: the other items are all written, the write all
    // ends with its messages, and the restore job says so with its number.
    const int refused[] = {63, 81, 83, 72, 409};
    sim::HandsetConfig cfg;
    for (int item : refused)
        cfg.nvFaults.push_back({item, sim::NvFault::Op::Write, 7, false});
    NvRig source;
    ASSERT_EQ(source.Nv().ReadAll(true), 1);
    const std::string file = source.folder.File("full.bak");
    source.Nv().SetFileChoice(file);
    ASSERT_EQ(source.Nv().SaveFullBackup(), 1);

    NvRig r(cfg);
    r.Nv().SetFileChoice(file);
    EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), CNVBackup::kErrRestoreWrite + CNVBackup::kWithMessages);
    const auto& errors = r.ctx.shared.scriptErrors;
    ASSERT_EQ(errors.size(), std::size(refused));
    EXPECT_EQ(errors[0], "NV_SPEAKER_LVL_I : Parameter is Read-Only");
    std::set<int> written;
    for (const auto& a : r.Log(0x27))
        if (a.status == 0)
            written.insert(a.item);
    for (int item : refused)
        EXPECT_FALSE(written.count(item)) << item;
    EXPECT_TRUE(written.count(66)); // the rest went on
    EXPECT_EQ(r.Handset().State().resets, 0); // a failed restore does not reset the handset
}

// Settings moved to a replacement handset: the file's identity and keys never reach it; the
// caller may refuse such a file outright. A handset or a file without an identity is no mismatch.
TEST(NvBackup, ABackupOfAnotherHandsetNeverBringsItsIdentity)
{
    enum class Target { Same, Other, NoIdentity };
    struct Case {
        const char* what;
        Target target;
        bool refuse;
        bool fileEsnRead;
        int result;
        bool identityWritten; // the file's ESN and keys written
    };
    const Case cases[] = {
        {"the same handset", Target::Same, false, true, 1, true},
        {"another handset", Target::Other, false, true, 1, false},
        {"another handset, refused", Target::Other, true, true, 117071, false},
        {"a handset that reports no ESN", Target::NoIdentity, false, true, 1, true},
        {"a file whose ESN was not read", Target::Other, true, false, 1, true},
    };
    constexpr std::uint32_t kFileEsn = 0x9F3A2C41, kOtherEsn = 0x12345678;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig source;
        source.esn = kFileEsn;
        NvRig from(source);
        ASSERT_EQ(from.Nv().ReadAll(true), 1);
        if (!c.fileEsnRead)
            from.Nv().SetItemStatus(0, kNvNoIndex, 0);
        const std::string file = from.folder.File("full.bak");
        from.Nv().SetFileChoice(file);
        ASSERT_EQ(from.Nv().SaveFullBackup(), 1);

        sim::HandsetConfig target;
        target.esn = c.target == Target::Same ? kFileEsn : c.target == Target::Other ? kOtherEsn : 0;
        NvRig r(target);
        r.Nv().SetFileChoice(file);
        r.Nv().m_bRefuseOtherHandset = c.refuse;
        EXPECT_EQ(r.Nv().RestoreBackupFileJob(2, "", 0), c.result);
        const auto written = r.Items(0x27);
        const bool mismatch = c.target == Target::Other && c.fileEsnRead;
        EXPECT_EQ(r.Nv().m_identity.mismatch, mismatch);
        if (c.result != 1) {
            EXPECT_TRUE(written.empty()) << "refused before any write";
            EXPECT_EQ(r.Handset().Config().esn, kOtherEsn);
            continue;
        }
        EXPECT_TRUE(written.count(66)) << "the settings went";
        for (int identity : {25, 27, 29})
            EXPECT_EQ(written.count(identity) == 1, c.identityWritten) << identity;
        EXPECT_EQ(written.count(0) == 1, c.identityWritten && c.fileEsnRead);
        if (mismatch) {
            EXPECT_EQ(r.Handset().Config().esn, kOtherEsn) << "the handset keeps its own ESN";
            const auto& kept = r.Nv().m_identity.kept;
            EXPECT_TRUE(std::find(kept.begin(), kept.end(), "NV_ESN_I") != kept.end());
            const auto notes = r.Nv().IdentityNotes();
            ASSERT_EQ(notes.size(), 2u);
            EXPECT_NE(notes[0].find("file ESN 9f3a2c41, handset ESN 12345678"), std::string::npos) << notes[0];
            EXPECT_NE(notes[1].find("NV_ESN_I"), std::string::npos) << notes[1];
            const auto lines = r.p.debug.Lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("kept the handset's own NV_ESN_I") != std::string::npos;
            }));
        }
    }
}

TEST(NvBackup, AReadAllThatCannotHoldIsNoBackup)
{
    using Op = sim::NvFault::Op;
    struct Case {
        const char* what;
        std::vector<sim::NvFault> faults;
        int result;
    };
    const Case cases[] = {
        // The unlock did not hold: a read answered "bad SPC mode" ends the read as an unlock failure.
        {"bad SPC mode on a list A item", {{1716, Op::Read, 0, true}}, CNVBackup::kErrReadUnlock},
        // Every item answered, none held: no factory item read is no backup.
        {"no list A item held", {{-1, Op::Read, 5, false}}, CNVBackup::kErrReadAborted},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.nvFaults = c.faults;
        NvRig r(cfg);
        EXPECT_EQ(r.Nv().ReadAll(true), c.result) << c.what;
    }
}

TEST(NvBackup, ReadAllCountsOneExchangePerItemForEveryCombinationOfSwitches)
{
    struct Case {
        const char* what;
        bool withUser, flagA, flagB, aKey, skipFactory;
        int reads; // NV read requests the handset receives
        int range; // the progress range
    };
    // List A 174; the shared secrets of profile 0 (the profile count is not read yet) 1;
    // list K 12 x 2; the A-key 2; list B 216; list C 63 x 2; list P 5 x 2 profiles.
    const Case cases[] = {
        {"list A", false, true, true, false, false, 174 + 1 + 24, 174 + 100},
        {"list A, flag B clear", false, true, false, false, false, 174 + 1, 174 + 100},
        {"list A, flag A clear", false, false, true, false, false, 174 + 1, 174 + 100},
        {"with user items", true, true, true, false, false, 551, 521 + 100},
        {"with user items and the A-key", true, true, true, true, false, 553, 521 + 100},
        {"with user items, skip factory", true, true, true, false, true, 551, 347 + 100},
        {"list A, skip factory", false, true, true, false, true, 199, 0 + 100},
    };
    for (const auto& c : cases) {
        NvRig r;
        r.ctx.shared.flagA = c.flagA;
        r.ctx.shared.flagB = c.flagB;
        r.ctx.shared.aKeySwitch = c.aKey;
        r.ctx.shared.skipFactory = c.skipFactory;
        const int exchangesBefore = r.Handset().TotalRequests();
        EXPECT_EQ(r.Nv().ReadAll(c.withUser), 1) << c.what;
        EXPECT_EQ(r.Handset().RequestCount(0x26), c.reads) << c.what;
        EXPECT_EQ(r.ctx.progress.Window().upper, c.range) << c.what;
        // Besides the reads only the unlock (digits, code, keypad, eight keys) and, skipping
        // the factory items, the version query.
        EXPECT_EQ(r.Handset().TotalRequests() - exchangesBefore, c.reads + 11 + (c.skipFactory ? 1 : 0)) << c.what;
        EXPECT_EQ(r.Handset().RequestCount(0x00), c.skipFactory ? 1 : 0) << c.what;
    }
}

TEST(NvBackup, ReadAllWithUserItemsKeepsEveryItemTheHandsetHolds)
{
    NvRig r;
    auto& nv = r.Nv();
    ASSERT_EQ(nv.ReadAll(true), 1);
    const auto& st = nv.Status();
    // Every list item is held by a default handset but the MEID.
    for (std::size_t i = 0; i < kNvListASize; ++i)
        EXPECT_EQ(st.a[i], NvListEntries(NvList::A)[i].item == 1943 ? 0 : 1) << NvListEntries(NvList::A)[i].name;
    EXPECT_EQ(std::count(st.b.begin(), st.b.end(), 1), static_cast<long>(kNvListBSize));
    for (const auto& s : st.c)
        EXPECT_EQ(s, (std::array<std::uint8_t, 2>{1, 1}));
    for (const auto& s : st.k)
        EXPECT_EQ(s, (std::array<std::uint8_t, 2>{1, 1}));
    for (const auto& s : st.p)
        EXPECT_EQ(s, (std::array<std::uint8_t, kNvMaxProfiles>{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(nv.ProfileCount(), 2);
    EXPECT_EQ(nv.m_strReason, "Not Active Item");
    EXPECT_TRUE(r.ctx.shared.scriptErrors.empty());
    // Every value came through byte for byte, and a realistic handset leaves room in the record.
    int compared = 0;
    nv.Record().ForEachSlot([&](int item, int index, std::span<const std::uint8_t>) {
        NvDataField f;
        nv.Record().Pack(item, index, f);
        const bool indexed = sim::FindNvItemDef(item) != nullptr && sim::FindNvItemDef(item)->index != sim::NvIndex::None;
        const auto& held = r.Store().items.at(sim::NvStore::Key(item, indexed ? index : sim::NvStore::kNoIndex));
        EXPECT_TRUE(std::equal(f.begin(), f.end(), held.begin())) << item << "/" << index;
        ++compared;
    });
    EXPECT_GT(compared, 520);
    EXPECT_GT(nv.Record().FreeBytes(), 8000u);
}

TEST(NvBackup, UnansweredReadsEndListAOnlyPastThirteenInARow)
{
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults; // each unanswered read is ten dropped requests
        int result;
    };
    const Case cases[] = {
        {"thirteen in a row", {DropReads(5, 130)}, CNVBackup::kWithMessages},
        {"fourteen in a row", {DropReads(5, 140)}, CNVBackup::kErrReadAborted},
        {"thirteen, an answer, thirteen", {DropReads(5, 130), DropReads(6, 130)}, CNVBackup::kWithMessages},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.faults = c.faults;
        NvRig r(cfg);
        EXPECT_EQ(r.Nv().ReadAll(false), c.result) << c.what;
        const auto& a = r.Nv().Status().a;
        EXPECT_EQ(a[4], 1) << c.what;
        EXPECT_EQ(a[5], 0) << c.what;
        EXPECT_EQ(a[17], 0) << c.what;
        if (c.result == CNVBackup::kErrReadAborted) {
            // Nothing is read after the fourteenth.
            EXPECT_EQ(r.Handset().RequestCount(0x26), 5 + 140) << c.what;
            EXPECT_EQ(r.ctx.shared.scriptErrors.size(), 14u) << c.what;
        } else {
            EXPECT_EQ(a[18], 1) << c.what;
            EXPECT_EQ(a[173], 1) << c.what;
        }
    }
}

TEST(NvBackup, ProtectedReadSwitchNeitherReadsNorWritesTheSecrets)
{
    const std::set<int> secrets{1943, 0, 906, 1192, 466, 25, 27, 29};
    NvRig r;
    r.ctx.shared.protectedRead = true;
    r.ctx.shared.aKeySwitch = true;
    ASSERT_EQ(r.Nv().ReadAll(true), 1);
    ASSERT_EQ(r.Nv().WriteAll(true), 1);
    for (int item : secrets) {
        EXPECT_EQ(r.Items(0x26).count(item), 0u) << item;
        EXPECT_EQ(r.Items(0x27).count(item), 0u) << item;
    }
    // Items around them go both ways; no service keys were entered.
    EXPECT_EQ(r.Items(0x26).count(90), 1u);
    EXPECT_EQ(r.Items(0x27).count(90), 1u);
    EXPECT_EQ(r.Items(0x27).count(85), 1u);
    EXPECT_TRUE(r.Handset().State().keypad.pressed.empty());

    // Without the switch they are read (and written back).
    NvRig plain;
    plain.ctx.shared.aKeySwitch = true;
    ASSERT_EQ(plain.Nv().ReadAll(true), 1);
    ASSERT_EQ(plain.Nv().WriteAll(true), 1);
    for (int item : secrets) {
        EXPECT_EQ(plain.Items(0x26).count(item), 1u) << item;
        EXPECT_EQ(plain.Items(0x27).count(item), item == 1943 ? 0u : 1u) << item;
    }
}

TEST(NvBackup, WriteAllPutsBackWhatWasReadOnce)
{
    NvRig r;
    ASSERT_EQ(r.Nv().ReadAll(true), 1);
    const auto readItems = r.Log(0x26);
    ASSERT_EQ(r.Nv().WriteAll(true), 1);
    const auto writes = r.Log(0x27);
    // One write per item and index read with status 1 (the MEID was not), list K not at all,
    // and the SMS callback number once more at the end.
    std::set<std::pair<int, int>> read, written;
    for (const auto& a : readItems)
        if (a.status == 0)
            read.insert({a.item, a.index});
    for (const auto& a : writes) {
        EXPECT_EQ(a.status, 0);
        written.insert({a.item, a.index});
    }
    // The callback number once more, then the service code: a handset that locks itself again
    // when its code is written would refuse anything after it.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[writes.size() - 2].item, 5237);
    EXPECT_EQ(writes.back().item, CNVBackup::kServiceCodeItem);
    EXPECT_EQ(r.Items(0x27).count(1943), 0u);
    for (int kOnly : {219, 59, 191, 170})
        EXPECT_EQ(r.Items(0x27).count(kOnly), 0u) << kOnly;
    // List A less the MEID, the shared secrets of profiles 0 and 1 in list A's part, lists B
    // and C, list P for two profiles, the callback number.
    EXPECT_EQ(writes.size(), 173u + 2u + 216u + 126u + 10u + 1u);
    for (const auto& w : written)
        EXPECT_TRUE(read.count(w)) << w.first << "/" << w.second;
}

TEST(NvBackup, WriteAllSwitches)
{
    // Every write-back unlocks first, whatever came before it: a restart locks the handset
    // again, an erase leaves it the factory code. Its own code when it tells it, then the
    // job's, then the factory code; each answer is looked at.
    {
        struct Case {
            const char* what;
            bool hidden;
            bool erased;
            int codesSent;
            int result;
        };
        const Case cases[] = {
            {"told, not erased", false, false, 1, 1},
            {"hidden, not erased: the job's code", true, false, 1, 1},
            {"told after the erase: the factory code", false, true, 1, 1},
            {"hidden after the erase: the job's code, then the factory code", true, true, 2, 1},
        };
        for (const auto& c : cases) {
            sim::HandsetConfig cfg;
            cfg.spc = "271828";
            cfg.hideSpc = c.hidden;
            NvRig r(cfg);
            r.Link().SetSpc("271828");
            ASSERT_EQ(r.Nv().ReadAll(false), 1) << c.what;
            if (c.erased)
                r.Handset().EraseDataArea();
            r.Handset().State().security.spcUnlocked = false; // as after a restart
            const int codes = r.Handset().RequestCount(0x41);
            EXPECT_EQ(r.Nv().WriteAll(false), c.result) << c.what;
            EXPECT_EQ(r.Handset().RequestCount(0x41), codes + c.codesSent) << c.what;
            EXPECT_TRUE(r.Handset().State().security.spcUnlocked) << c.what;
        }
    }
    // A handset that takes none of the codes is given nothing.
    {
        sim::HandsetConfig cfg;
        cfg.spc = "271828";
        cfg.hideSpc = true;
        NvRig r(cfg);
        r.Link().SetSpc("271828");
        ASSERT_EQ(r.Nv().ReadAll(false), 1);
        r.Link().SetSpc("123456");
        r.Handset().State().security.spcUnlocked = false;
        EXPECT_EQ(r.Nv().WriteAll(false), CNVBackup::kErrWriteUnlock);
        EXPECT_TRUE(r.Log(0x27).empty());
    }
    // Skip-factory: list A stays as it is, the handset is reset, and the job waits 18 s.
    {
        NvRig r;
        r.ctx.shared.skipFactory = true;
        ASSERT_EQ(r.Nv().ReadAll(true), 1);
        const auto start = r.Now();
        EXPECT_EQ(r.Nv().WriteAll(true), 1);
        EXPECT_EQ(r.Items(0x27).count(1724), 0u);
        EXPECT_EQ(r.Items(0x27).count(66), 1u);
        EXPECT_EQ(r.Handset().State().resets, 1);
        EXPECT_GE(r.Now() - start, 18000u);
    }
    // Four unanswered writes in a row end list A and the write goes on with the rest, but the
    // items it could not write make it end with its messages, never with success ...
    {
        NvRig r;
        ASSERT_EQ(r.Nv().ReadAll(true), 1);
        r.Handset().Config().faults.push_back({0x27, 0, 40, sim::FaultRule::Action::Drop, 0});
        EXPECT_EQ(r.Nv().WriteAll(false), CNVBackup::kWithMessages);
        // Four writes of ten tries, then the shared secrets of profiles 0 and 1.
        EXPECT_EQ(r.Handset().RequestCount(0x27), 40 + 2);
        EXPECT_EQ(r.Items(0x27), std::set<int>{466});
        EXPECT_EQ(r.ctx.shared.scriptErrors.size(), 4u);
        EXPECT_EQ(r.ctx.shared.scriptErrors.front(), "NV_ESN_I : No response from the Phone");
    }
    // ... while in list B they fail the write-back with 52.
    {
        NvRig r;
        ASSERT_EQ(r.Nv().ReadAll(true), 1);
        r.Handset().Config().faults.push_back({0x27, 173 + 2, 40, sim::FaultRule::Action::Drop, 0});
        EXPECT_EQ(r.Nv().WriteAll(true), CNVBackup::kErrWriteAborted);
        EXPECT_EQ(r.Handset().RequestCount(0x27), 173 + 2 + 40);
    }
}

TEST(NvBackup, ValuesThatOutgrowTheRecordAreAllKeptSavedAndWrittenBack)
{
    NvRig r;
    // A handset whose every value fills its whole data field: more than the 20864-byte block.
    for (auto& [key, field] : r.Store().items)
        for (std::size_t i = (key & 0xFF) == 0xFF ? 0 : 1; i < field.size(); ++i)
            field[i] = static_cast<std::uint8_t>(i | 1);
    ASSERT_EQ(r.Nv().ReadAll(true), 1);
    EXPECT_TRUE(r.ctx.shared.scriptErrors.empty());
    ASSERT_FALSE(r.Nv().Record().Overflow().empty());

    // The backup file holds them all: the plain blocks, then the extension with the rest.
    const std::string file = r.folder.File("big.bak");
    r.Nv().SetFileChoice(file);
    ASSERT_EQ(r.Nv().SaveFullBackup(), 1);
    EXPECT_EQ(std::filesystem::file_size(file),
              kFullBackupFileSize + kBackupExtensionHeader + r.Nv().Record().Overflow().size());

    // Another instance loads it and writes back every item the lists say was read, byte for byte
    // (into the same handset: its serial number is the file's).
    NvRig other;
    other.Store().items[sim::NvStore::Key(0, sim::NvStore::kNoIndex)] =
        r.Store().items.at(sim::NvStore::Key(0, sim::NvStore::kNoIndex));
    ASSERT_EQ(other.Nv().LoadBackupFile(file), BackupFileCheck::Ok);
    EXPECT_EQ(other.Nv().Record().SlotCount(), r.Nv().Record().SlotCount());
    ASSERT_EQ(other.Nv().WriteAll(true), 1);
    const std::set<int> written = other.Items(0x27);
    const auto& st = other.Nv().Status();
    for (NvList list : {NvList::A, NvList::B}) {
        for (std::size_t i = 0; i < NvListEntries(list).size(); ++i) {
            if ((list == NvList::A ? st.a[i] : st.b[i]) == 1) {
                EXPECT_TRUE(written.count(NvListEntries(list)[i].item)) << NvListEntries(list)[i].name;
            }
        }
    }
    for (std::size_t i = 0; i < kNvListCSize; ++i)
        EXPECT_TRUE(written.count(NvListEntries(NvList::C)[i].item)) << NvListEntries(NvList::C)[i].name;
    for (const auto& a : other.Log(0x27)) {
        const auto key = sim::NvStore::Key(a.item, a.index);
        EXPECT_EQ(other.Store().items.at(key), r.Store().items.at(key)) << a.item << "/" << a.index;
    }
}

TEST(NvBackup, CalibrationCheck)
{
    struct Case {
        const char* what;
        bool calibrated;
        bool answered;
        int result;
    };
    const Case cases[] = {
        {"a calibrated handset", true, true, 1},
        {"an uncalibrated handset (zeros)", false, true, CNVBackup::kErrNoCalibration},
        {"no answer, though the record still holds a calibrated value", true, false, CNVBackup::kErrNoCalibration},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.calibrated = c.calibrated;
        NvRig r(cfg);
        if (!c.answered) {
            ASSERT_EQ(r.Nv().NvRead(569, kNvNoIndex, "NV_RF_CAL_VER_I"), 1);
            r.Handset().Config().faults.push_back(DropReads(0, 10));
        }
        EXPECT_EQ(r.Nv().CalibrationCheck(), c.result) << c.what;
        EXPECT_EQ(r.ctx.progress.Window().Field(kFieldStatus), "CAL checking...") << c.what;
    }
}

TEST(NvBackup, ItemStatusQueryAndSet)
{
    NvRig r;
    auto& nv = r.Nv();
    EXPECT_EQ(nv.ItemStatus(25, 1), 0); // list C, NAM 1
    nv.SetItemStatus(25, 1, 1);         // list C, K and the A-key entry
    EXPECT_EQ(nv.Status().c[13][1], 1);
    EXPECT_EQ(nv.Status().k[2][1], 1);
    EXPECT_EQ(nv.Status().aKey[1], 1);
    EXPECT_EQ(nv.Status().c[13][0], 0);
    nv.SetItemStatus(466, 3, 1); // list P profile 3 and nothing else
    EXPECT_EQ(nv.ItemStatus(466, 3), 1);
    EXPECT_EQ(nv.ItemStatus(466, 0), 0);
    nv.SetItemStatus(5106, kNvNoIndex, 1); // in lists A and B
    EXPECT_EQ(nv.Status().a[13], 1);
    EXPECT_EQ(nv.ItemStatus(5106, kNvNoIndex), 1);
    EXPECT_EQ(nv.ItemStatus(4242, 0), -1);
    nv.ClearStatuses();
    EXPECT_EQ(nv.ItemStatus(25, 1), 0);
    EXPECT_EQ(nv.ItemStatus(5106, kNvNoIndex), 0);
    EXPECT_EQ(nv.Status().k[2][1], 1); // the key list keeps its statuses
}

TEST(NvBackup, ScriptLinesWriteThroughTheLink)
{
    NvRig r;
    auto& script = r.ctx.script;
    r.ctx.shared.flagA = false; // the code item is then a script's to write
    ASSERT_TRUE(r.ctx.link.UnlockSpc() == 1);
    EXPECT_TRUE(script.RunLine("NV_WRITE CALL_BEEP 5").ok);
    EXPECT_EQ(r.Store().items.at(sim::NvStore::Key(66, sim::NvStore::kNoIndex))[0], 5);
    EXPECT_TRUE(script.RunLine("NV_WRITE PREF_MODE 1 \"DIGITAL ONLY\"").ok);
    const auto& pref = r.Store().items.at(sim::NvStore::Key(10, 1));
    EXPECT_EQ(pref[0], 1);
    EXPECT_EQ(pref[1], 1);
    EXPECT_TRUE(script.RunLine("NV_WRITE SEC_CODE 246810").ok);
    EXPECT_EQ(r.Handset().State().security.spc, "246810");
    EXPECT_TRUE(script.RunLine("SPC 246810").ok);
    EXPECT_FALSE(script.RunLine("SPC 000000").ok);

    r.Handset().Config().faults.push_back({0x27, 0, 10, sim::FaultRule::Action::Drop, 0});
    EXPECT_FALSE(script.RunLine("NV_WRITE CALL_BEEP 6").ok);
    EXPECT_EQ(r.ctx.shared.scriptErrors.back(), "CALL_BEEP : No response from the Phone");
    EXPECT_TRUE(r.ctx.shared.scriptErrorFlag);
}

} // namespace
} // namespace tn6200
