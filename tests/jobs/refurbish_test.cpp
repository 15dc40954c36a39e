// The refurbish job against the virtual handset: the factory items and keys survive the erase
// (kept on the PC as well), the user's data does not; the reconnection tries, the fast speed,
// the key write-back and the error numbers of each step.
#include "api/job_wrappers.h"
#include "nv/backup_file.h"
#include "nv/nv_backup_lists.h"
#include "jobs/refurbish.h"
#include "sim/efs.h"
#include "support/rig.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace tn6200 {
namespace {

using Field = sim::NvStore::Field;

struct RefurbishRig : test::ContextRig {
    RecordingOperator op;
    test::TempDir folder;
    std::uint64_t lastPcWrite = 0;

    explicit RefurbishRig(sim::HandsetConfig cfg = {}) : test::ContextRig(std::move(cfg))
    {
        p.env.op = &op;
        p.env.modulePath = folder.File("TN6200.so");
        // When the PC last sent the handset anything.
        h.line.OnPcWrite([this](const std::uint8_t* d, std::size_t n, const platform::LineSettings& s) {
            lastPcWrite = p.clock.NowMs();
            h.handset.Receive(d, n, s.baud);
        });
    }
    sim::NvStore& Store() { return Handset().State().nv; }
    int Run(const std::string& script = "", std::int16_t mode = 2)
    {
        CallerInfo caller;
        caller.mode = mode;
        last = ctx.refurbish.Refurbish(caller, "", script);
        return last.result;
    }
    // The job as the silent exported functions run it (the no-window flag set).
    int RunSilent()
    {
        last = RunJob(ctx, kSilentRule,
                      [](Context& c) { return c.refurbish.Refurbish(CallerInfo{2, 0, 0, 0, 0xFFFF}, "", ""); });
        EXPECT_EQ(last.exported, last.result == 1 ? 1 : 0);
        return last.result;
    }
    // The outcome of the last run, and what it said about its backup file.
    JobOutcome last;
    std::string Backup() const { return last.Made(file_role::kRefurbishBackup); }
    std::string Message() const { return last.log.empty() ? std::string() : last.log.back(); }
    // The erase makes the handset drop the version query of its next `tries` - 1 DM entries
    // (each entry asks it ten times), so that the reconnection succeeds at try `tries`.
    void NeedTriesAfterErase(int tries)
    {
        Handset().OnDataAreaErase([tries](sim::VirtualHandset& hs) {
            hs.Config().faults.push_back(sim::FaultRule{0x00, 0, (tries - 1) * CDiagLink::kTriesDiag,
                                                        sim::FaultRule::Action::Drop, 0, -1});
        });
    }
    // The port is listed by the system as the handset's own USB modem port.
    void ListAsOwnPort()
    {
        platform::ListedPort port;
        port.devicePath = "/dev/ttyUSB0";
        port.description = "ZK CDMA USB Modem";
        p.portList.ports.push_back(port);
        p.profile.WriteString("Ports", "COM1", port.devicePath);
    }
};

// The handset's values of the factory items and the keys (by NV store key).
std::map<std::uint32_t, Field> Saved(sim::NvStore& store)
{
    std::map<std::uint32_t, Field> out;
    auto keep = [&](int item, int index) {
        const auto key = sim::NvStore::Key(item, index);
        if (auto it = store.items.find(key); it != store.items.end())
            out[key] = it->second;
    };
    for (const auto& e : NvListEntries(NvList::A))
        keep(e.item, sim::NvStore::kNoIndex);
    for (const auto& k : CRefurbish::Keys())
        keep(k.item, k.nam < 0 ? sim::NvStore::kNoIndex : k.nam);
    return out;
}

// Makes the handset's values differ from what it holds after an erase.
void Personalise(sim::NvStore& store)
{
    for (int item : {1716, 1731, 569})
        store.items.at(sim::NvStore::Key(item, sim::NvStore::kNoIndex))[0] ^= 0x5A;
    for (int nam : {0, 1})
        for (int item : {25, 27, 29})
            store.items.at(sim::NvStore::Key(item, nam))[1 + static_cast<std::size_t>(nam)] ^= 0xA5;
}

TEST(Refurbish, FactoryItemsAndKeysSurviveTheEraseAndTheUsersDataDoesNot)
{
    RefurbishRig r;
    Personalise(r.Store());
    const auto before = Saved(r.Store());
    ASSERT_TRUE(sim::Efs(r.Handset()).PutFile("pim/mine.dat", {1, 2, 3}));
    std::uint64_t windowAt = 0;
    r.op.onModal = [&](const RecordingOperator::Call& c) {
        if (c.kind == RecordingOperator::Kind::SuccessWindow)
            windowAt = r.p.clock.NowMs();
    };

    EXPECT_EQ(r.Run(), 1);
    EXPECT_EQ(r.Handset().State().flash.dataErases, 1);
    EXPECT_FALSE(sim::Efs(r.Handset()).GetFile("pim/mine.dat"));
    EXPECT_EQ(Saved(r.Store()), before);
    // Without a script the pass ends after the keys: no closing wait before the success window.
    ASSERT_EQ(r.op.Of(RecordingOperator::Kind::SuccessWindow).size(), 1u);
    EXPECT_LT(windowAt - r.lastPcWrite, 1000u);
    // Each key was written back with its NAM.
    std::vector<std::pair<int, int>> keyWrites;
    for (const auto& a : r.Store().log)
        if (a.code == 0x27 && (a.item == 25 || a.item == 27 || a.item == 29 || a.item == 85))
            keyWrites.emplace_back(a.item, a.index);
    // The code last: a handset that locks itself again when it is written takes no key after it.
    EXPECT_EQ(keyWrites, (std::vector<std::pair<int, int>>{{25, 0}, {27, 0}, {29, 0}, {25, 1}, {27, 1}, {29, 1}, {85, -1}}));

    // The file saved before the erase holds the factory items and the keys, and nothing else
    // marked for a restore.
    const std::string path = r.Backup();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(r.folder.path));
    const std::string text = test::ReadFileText(path);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    NvRecord record;
    NvListStatus status;
    BackupFileKind kind{};
    ASSERT_EQ(ParseBackupFile(bytes, record, status, kind), BackupFileCheck::Ok);
    EXPECT_EQ(kind, BackupFileKind::Full);
    EXPECT_EQ(std::count(status.a.begin(), status.a.end(), 1), static_cast<long>(kNvListASize) - 1); // no MEID
    EXPECT_EQ(std::count(status.b.begin(), status.b.end(), 1), 1);
    int keysMarked = 0;
    for (const auto& c : status.c)
        keysMarked += c[0] + c[1];
    EXPECT_EQ(keysMarked, 6);
    NvDataField aKey;
    ASSERT_TRUE(record.Pack(25, 1, aKey));
    const auto& held = before.at(sim::NvStore::Key(25, 1));
    EXPECT_TRUE(std::equal(held.begin(), held.begin() + 16, aKey.begin()));
    EXPECT_NE(r.Message().find(path), std::string::npos);
}

TEST(Refurbish, AScriptRunsAfterTheWriteBackAndTheHandsetIsGivenTimeForIt)
{
    RefurbishRig r;
    const std::string script = r.folder.File("carrier.scr");
    { std::ofstream(script) << "NV_WRITE CALL_BEEP 1\n"; }
    std::uint64_t windowAt = 0;
    r.op.onModal = [&](const RecordingOperator::Call& c) {
        if (c.kind == RecordingOperator::Kind::SuccessWindow)
            windowAt = r.p.clock.NowMs();
    };
    EXPECT_EQ(r.Run(script), 1);
    EXPECT_GE(windowAt - r.lastPcWrite, static_cast<std::uint64_t>(CRefurbish::kAfterScriptMs));
    // The script's line is the last NV write: after the factory items and the keys.
    ASSERT_FALSE(r.Store().log.empty());
    const auto last = std::find_if(r.Store().log.rbegin(), r.Store().log.rend(),
                                   [](const sim::NvStore::Access& a) { return a.code == 0x27; });
    ASSERT_NE(last, r.Store().log.rend());
    EXPECT_EQ(last->item, 66);
}

TEST(Refurbish, AScriptWithoutKeyFilesStopsBeforeTheHandset)
{
    RefurbishRig r;
    r.p.profile.WriteString("Resources", "Placeholders", "0");
    const std::string script = r.folder.File("carrier.scr");
    std::ofstream(script) << "NV_WRITE CALL_BEEP 1\n";
    const int before = r.Handset().TotalRequests();
    EXPECT_EQ(r.Run(script), 501070);
    EXPECT_EQ(r.Handset().TotalRequests(), before);
    EXPECT_NE(r.Message().find("[Resources]"), std::string::npos) << r.Message();
}

TEST(Refurbish, TheReconnectionTakesTenTriesAtMost)
{
    struct Case {
        int tries;
        int result;
    };
    for (const Case c : {Case{1, 1}, Case{10, 1}, Case{11, 104002}}) {
        RefurbishRig r;
        r.NeedTriesAfterErase(c.tries);
        EXPECT_EQ(r.RunSilent(), c.result) << c.tries;
        // Silent: no window, one handset; the port is closed after a success.
        EXPECT_TRUE(r.op.Of(RecordingOperator::Kind::SuccessWindow).empty());
        if (c.result == 1) {
            EXPECT_EQ(r.Link().m_Comm.IsOpen(), 0);
        }
        // The factory items are written back only to a handset that came back.
        const bool written = std::any_of(r.Store().log.begin(), r.Store().log.end(),
                                         [](const sim::NvStore::Access& a) { return a.code == 0x27; });
        EXPECT_EQ(written, c.result == 1) << c.tries;
    }
}

TEST(Refurbish, TheFastSpeedOnlyOnAPortThatIsNotTheHandsetsOwn)
{
    for (bool own : {false, true}) {
        RefurbishRig r;
        if (own)
            r.ListAsOwnPort();
        EXPECT_EQ(r.RunSilent(), 1);
        EXPECT_EQ(r.Handset().RequestCount(0x5C), own ? 0 : 1) << own;
    }
}

TEST(Refurbish, KeysTheHandsetHoldsMustComeBack)
{
    struct Case {
        const char* what;
        std::vector<int> absent;
        std::vector<sim::NvFault> faults;
        int result;
        std::string message; // in the script error list
        bool erased;
    };
    const Case cases[] = {
        {"a key the handset does not hold is passed over", {1943, 29}, {}, 1, "", true},
        {"a key the handset refuses to take back fails the write-back",
         {},
         {{25, sim::NvFault::Op::Write, 7, false}},
         505050,
         "NV_A_KEY_I : Parameter is Read-Only",
         true},
        {"a key that cannot be read stops the pass before the erase",
         {},
         {{27, sim::NvFault::Op::Read, 4, false}},
         502050,
         "NV_SSD_A_I (NAM 0) : Command Failed",
         false},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.absentNvItems = c.absent;
        cfg.nvFaults = c.faults;
        RefurbishRig r(cfg);
        EXPECT_EQ(r.RunSilent(), c.result) << c.what;
        EXPECT_EQ(r.Handset().State().flash.dataErases, c.erased ? 1 : 0) << c.what;
        const auto& errors = r.ctx.shared.scriptErrors;
        if (!c.message.empty()) {
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.message), errors.end()) << c.what;
        }
        if (c.erased) {
            // The file with the keys stays on the PC, and the message names it.
            EXPECT_TRUE(std::filesystem::exists(r.Backup())) << c.what;
            EXPECT_NE(r.Message().find(r.Backup()), std::string::npos);
        }
        // An absent key is never written.
        for (const auto& a : r.Store().log)
            EXPECT_FALSE(a.code == 0x27 && a.item == 29 && c.result == 1 && !c.absent.empty()) << c.what;
    }
}

TEST(Refurbish, EachStepFailsWithItsNumber)
{
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        int result;
        bool backupKept;
    };
    using A = sim::FaultRule::Action;
    const Case cases[] = {
        {"a handset that never enters DM mode", {{-1, 0, -1, A::Drop, 0, -1}}, 501002, false},
        {"a handset that does not answer the factory read", {{0x26, 0, -1, A::Drop, 0, -1}}, 502051, false},
        {"a handset that does not go to download mode", {{0x3A, 0, -1, A::Drop, 0, -1}}, 503005, true},
        {"a script that does not run", {}, 506000 + 46, true},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.faults = c.faults;
        RefurbishRig r(cfg);
        r.ctx.shared.noProgress = true;
        const std::string script = std::string(c.what).find("script") != std::string::npos ? r.folder.File("x.scr") : "";
        EXPECT_EQ(r.Run(script), c.result) << c.what;
        EXPECT_EQ(!r.Backup().empty() && std::filesystem::exists(r.Backup()),
                  c.backupKept)
            << c.what;
    }
}

// The erase's answer decides: a refused erase fails the job with the handset as it was; a lost
// answer is checked on the handset come back (an erased one takes the factory code); whatever
// fails after an erase says so and names the file and the command that puts the items back.
TEST(Refurbish, TheEraseIsLookedAt)
{
    using A = sim::FaultRule::Action;
    struct Case {
        const char* what;
        const char* spc; // the handset's and the job's code
        sim::FaultRule fault;
        int result;
        bool erased;
        const char* message; // a part of what the job says
    };
    const Case cases[] = {
        {"erase refused", "271828", {0x25, 0, -1, A::Nak, 7}, 503008, false, "was not erased"},
        {"erase never reached", "271828", {0x25, 0, 2, A::Drop}, 503008, false, "did not erase"},
        {"erase done, its answer lost", "271828", {0x25, 0, 2, A::AnswerLost}, 1, true, ""},
        {"erase done, answer lost, the code cannot tell", "000000", {0x25, 0, 2, A::AnswerLost}, 503016, true,
         "does not tell"},
        {"erased, then no write-back", "271828", {0x27, 0, -1, A::Drop}, 505052, true, "nv restore --port COM1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.spc = c.spc;
        cfg.faults.push_back(c.fault);
        RefurbishRig r(cfg);
        r.ctx.shared.noProgress = true;
        Personalise(r.Store());
        const auto before = Saved(r.Store());
        r.last = r.ctx.refurbish.Refurbish(CallerInfo{2, 0, 0, 0, 0xFFFF}, c.spc, "");
        EXPECT_EQ(r.last.result, c.result);
        EXPECT_EQ(r.Handset().State().flash.dataErases > 0, c.erased);
        EXPECT_TRUE(std::filesystem::exists(r.Backup()));
        if (c.result == 1 || !c.erased || c.result == 503016) {
            EXPECT_EQ(Saved(r.Store()), before) << "the factory items and keys are the handset's own";
        }
        if (c.result != 1) {
            EXPECT_NE(r.last.reason.find(c.message), std::string::npos) << r.last.reason;
        }
        if (c.result != 1 && c.erased) {
            EXPECT_NE(r.last.reason.find(r.Backup()), std::string::npos) << r.last.reason;
        }
    }
}

// A handset that keeps its code to itself holds the factory code after the erase: the
// write-back is given that code, writes everything back and puts the handset's own code last.
TEST(Refurbish, AHandsetThatHidesItsCodeGetsEverythingBack)
{
    sim::HandsetConfig cfg;
    cfg.spc = "271828";
    cfg.hideSpc = true;
    RefurbishRig r(cfg);
    Personalise(r.Store());
    const auto before = Saved(r.Store());
    r.last = r.ctx.refurbish.Refurbish(CallerInfo{2, 0, 0, 0, 0xFFFF}, "271828", "");
    ASSERT_EQ(r.last.result, 1) << r.last.reason;
    EXPECT_EQ(Saved(r.Store()), before);
    EXPECT_EQ(r.Handset().State().security.spc, "271828");
}

TEST(Refurbish, TheSuccessWindowStartsTheNextHandset)
{
    RefurbishRig r;
    r.op.answers = {kSuccessButtonContinue, kSuccessButtonEnd};
    EXPECT_EQ(r.Run(), 1);
    EXPECT_EQ(r.op.Of(RecordingOperator::Kind::SuccessWindow).size(), 2u);
    EXPECT_EQ(r.Handset().State().flash.dataErases, 2);
}

} // namespace
} // namespace tn6200
