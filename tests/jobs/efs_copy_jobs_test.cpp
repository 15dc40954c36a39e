// The EFS copy jobs: the chosen categories read into "<folder>/EFS" and written back, the
// choice that is cancelled before the port opens, the fast speed only on a port that is not the
// handset's own, the closing wait and message, and the result a host sees.
#include "api/job_wrappers.h"
#include "jobs/efs_copy_jobs.h"
#include "efs/efs_rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace tn6200 {
namespace {

using test::Bytes;
using test::EfsRig;
using Kind = RecordingOperator::Kind;

// Row indices of the category checklist that EfsRead offers. EfsWrite's rows differ: they list
// only the category folders found in the copy.
constexpr int kPhoneBook = 0;
constexpr int kSms = 1;
constexpr int kAlarm = 7;
constexpr int kVoiceMemo = 8;
constexpr int kT9 = 9;

// Every file below a PC folder with its bytes (links not followed): what the user holds there.
std::map<std::string, Bytes> PcFiles(const std::filesystem::path& root)
{
    // Keys are paths relative to the root, so two trees compare equal wherever they sit on disk.
    std::map<std::string, Bytes> out;
    std::error_code ec;
    // Any error stops the walk and returns what was gathered so far; a root that does not exist
    // yields an empty map.
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) {
            const std::string text = test::ReadFileText(it->path().string());
            out[std::filesystem::relative(it->path(), root).string()] = Bytes(text.begin(), text.end());
        }
    return out;
}

struct CopyRig : EfsRig {
    // The rig starts with the port open, so the constructor closes it.
    CopyRig() : EfsRig(sim::HandsetConfig{})
    {
        // Each job opens the port itself.
        ctx.link.ClosePort();
    }
    CallerInfo Caller() const { return CallerInfo{2, 0, 0, 0, 0xFFFF}; }
    // Queues the row list as the operator's single answer to the checklist, then runs the job on
    // the rig's folder.
    int Read(std::vector<int> rows)
    {
        op.choices = {std::move(rows)};
        return ctx.efsCopy.EfsRead(Caller(), dir.string()).result;
    }
    int Write(std::vector<int> rows)
    {
        op.choices = {std::move(rows)};
        return ctx.efsCopy.EfsWrite(Caller(), dir.string()).result;
    }
    // Lists a port and maps "COM1" in the profile to its device path; the speed test below treats
    // this as the handset's own port.
    void ListAsOwnPort()
    {
        platform::ListedPort port;
        port.devicePath = "/dev/ttyUSB0";
        port.description = "ZK CDMA USB Modem";
        p.portList.ports.push_back(port);
        p.profile.WriteString("Ports", "COM1", port.devicePath);
    }
    // Exact text match against every message box raised so far.
    bool Said(const std::string& text) const
    {
        for (const auto& m : MessageBoxes())
            if (m.text == text)
                return true;
        return false;
    }
};

TEST(EfsCopyJobs, ReadsTheChosenCategoriesThenResetsAndWaits)
{
    CopyRig r;
    // Now() is the rig's clock. A difference of at least kClosingWaitMs shows that the closing
    // wait ran.
    const auto start = r.Now();
    EXPECT_EQ(r.Read({kPhoneBook, kAlarm}), 1);
    EXPECT_EQ(r.ReadPc("EFS/alarm/alarm.dat"), *r.Tree().GetFile("alarm/alarm.dat"));
    EXPECT_TRUE(std::filesystem::exists(r.Pc("EFS/pim")));
    EXPECT_FALSE(std::filesystem::exists(r.Pc("EFS/sms")));
    // This job writes into "EFS", never into the "Efs_COM1" folder that the data backup job uses.
    EXPECT_FALSE(std::filesystem::exists(r.Pc("Efs_COM1")));
    EXPECT_TRUE(r.Said("Memory Read Completed!"));
    EXPECT_GE(r.Handset().State().resets, 1);
    EXPECT_GE(r.Now() - start, static_cast<std::uint64_t>(EfsCopyJobs::kClosingWaitMs));
    // The running mark is the job's only.
    EXPECT_FALSE(r.Download().m_bSelective);
}

TEST(EfsCopyJobs, WritesTheChosenFoldersBackAndLeavesTheOthers)
{
    CopyRig r;
    ASSERT_EQ(r.Read({kPhoneBook, kSms, kVoiceMemo}), 1);
    const auto before = test::Snapshot(r.Tree());
    // The handset changes after the copy; the PC copy gains a file.
    ASSERT_TRUE(r.Tree().PutFile("pim/new.dat", {9}));
    ASSERT_TRUE(r.Tree().PutFile("sms/new.dat", {9}));
    ASSERT_TRUE(r.Tree().PutFile("alarm/new.dat", {9}));
    // This file exists only in the PC copy.
    r.WritePc("EFS/sms/added.dat", {7, 7});

    // Rows: one per category folder in the copy, in name order.
    ASSERT_EQ(r.Write({2}), 1);
    const auto rows = r.op.Of(Kind::Checklist).back().checklist.rows;
    ASSERT_EQ(rows, (std::vector<std::string>{"Voice Memo", "Phone Book", "SMS/EMS message"}));
    EXPECT_EQ(r.Tree().GetFile("sms/added.dat"), (Bytes{7, 7}));
    // Writing the sms folder replaces the handset's sms folder, so the file added on the handset
    // is gone. The pim and alarm folders are left alone and keep theirs.
    EXPECT_FALSE(r.Tree().GetFile("sms/new.dat"));
    EXPECT_TRUE(r.Tree().GetFile("pim/new.dat"));
    EXPECT_TRUE(r.Tree().GetFile("alarm/new.dat"));
    EXPECT_EQ(r.Download().m_WriteSelection, (std::vector<std::string>{"sms"}));
    EXPECT_TRUE(r.Said("Memory Write Completed!"));

    // Voice Memo writes both of its folders.
    ASSERT_EQ(r.Write({0}), 1);
    // (The copy holds both folders of the pair: the row is offered under the first by name.)
    EXPECT_EQ(r.Download().m_WriteSelection, (std::vector<std::string>{"VoiceDB", "mVoice"}));
    // The memo database matches the snapshot taken before the handset changed.
    EXPECT_EQ(r.Tree().GetFile("VoiceDB/voice.db"), before.at("VoiceDB/voice.db"));
}

TEST(EfsCopyJobs, BothFoldersOfEachPairAreRead)
{
    struct Case {
        int row;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {kVoiceMemo, {"mVoice/memo_01.qcp", "VoiceDB/voice.db"}},
        {kT9, {"t9udb/t9udb.dat", "t9mdb/t9mdb.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        CopyRig r;
        ASSERT_EQ(r.Read({c.row}), 1);
        for (const auto& f : c.files)
            EXPECT_EQ(r.ReadPc("EFS/" + f), r.Tree().GetFile(f).value_or(Bytes{0xEE})) << f;
    }
}

TEST(EfsCopyJobs, ExportsOfOneHandsetAddUpAndAnotherHandsetsCopyIsMovedAside)
{
    CopyRig r;
    // Two reads into the same folder add up rather than replace each other.
    ASSERT_EQ(r.Read({kPhoneBook}), 1);
    ASSERT_EQ(r.Read({kSms}), 1);
    EXPECT_TRUE(std::filesystem::exists(r.Pc("EFS/pim/pbentry.dat"))) << "the first export stays";
    EXPECT_TRUE(std::filesystem::exists(r.Pc("EFS/sms")));
    // The marker is "ESN " followed by eight lowercase hex digits and a newline; for example,
    // 0x1234 becomes "ESN 00001234\n".
    char marker[32];
    std::snprintf(marker, sizeof marker, "ESN %08x\n", static_cast<unsigned>(r.ctx.shared.handsetEsn));
    EXPECT_EQ(test::ReadFileText(r.Pc("EFS/handset.txt")), marker);
    // A second read of a category replaces its folder only.
    ASSERT_TRUE(r.Tree().PutFile("pim/new.dat", {4}));
    ASSERT_EQ(r.Read({kPhoneBook}), 1);
    EXPECT_EQ(r.ReadPc("EFS/pim/new.dat"), Bytes{4});
    EXPECT_TRUE(std::filesystem::exists(r.Pc("EFS/sms")));

    // The copy in the folder is another handset's: kept whole beside, never mixed in.
    std::ofstream(r.Pc("EFS/handset.txt"), std::ios::trunc) << "ESN 0badcafe\n";
    // A snapshot of the foreign copy, to compare with what is moved aside.
    const auto earlier = PcFiles(r.Pc("EFS"));
    r.op.choices = {std::vector<int>{kAlarm}};
    const JobOutcome outcome = r.ctx.efsCopy.EfsRead(r.Caller(), r.dir.string());
    ASSERT_EQ(outcome.result, 1);
    // Kept() returns the path the job records under this role.
    const std::string aside = outcome.Kept(file_role::kOtherHandsetCopy);
    EXPECT_EQ(aside, r.Pc("EFS_20070223-090507"));
    // The copy is moved whole, marker included.
    EXPECT_EQ(PcFiles(aside), earlier);
    // The new "EFS" folder holds only the alarm category just read.
    EXPECT_FALSE(std::filesystem::exists(r.Pc("EFS/pim")));
    EXPECT_TRUE(std::filesystem::exists(r.Pc("EFS/alarm/alarm.dat")));
}

TEST(EfsCopyJobs, AnImportLeavesThePcCopyAndTheTargetsCallTimersAsTheyAre)
{
    for (const bool emptyHandset : {false, true}) {
        SCOPED_TRACE(emptyHandset ? "into an erased handset" : "into a handset with a phone book");
        CopyRig r;
        ASSERT_EQ(r.Read({kPhoneBook}), 1);
        const auto copy = PcFiles(r.Pc("EFS"));
        // Both files must be in the copy, or the checks below prove nothing.
        ASSERT_TRUE(copy.count("pim/pbentry.dat") == 1 && copy.count("pim/call_hist_nv.dat") == 1);
        // The target: another handset's timers, or no file system content at all.
        const Bytes targetTimers(88, 0x42);
        if (emptyHandset)
            r.Tree().Wipe();
        else
            ASSERT_TRUE(r.Tree().PutFile("pim/call_hist_nv.dat", targetTimers));

        // The copy holds only pim, so row 0 is the only row.
        r.op.choices = {std::vector<int>{0}}; // the copy's only category folder
        const JobOutcome outcome = r.ctx.efsCopy.EfsWrite(r.Caller(), r.dir.string());
        // On failure, the first file that was not copied is printed.
        ASSERT_EQ(outcome.result, 1) << (outcome.notCopied.empty() ? "" : outcome.notCopied.front());
        EXPECT_EQ(PcFiles(r.Pc("EFS")), copy) << "the folder imported from is never changed";
        Bytes book = copy.at("pim/pbentry.dat");
        // The expected fix-up cuts the file to whole 385-byte records and sets bytes 129 to 132 of
        // each record to 0xFF. For example, 1000 bytes become 770 bytes, which is two records,
        // filled at 129–132 and 514–517.
        book.resize(book.size() / 385 * 385);
        for (std::size_t rec = 0; rec + 385 <= book.size(); rec += 385)
            std::fill(book.begin() + static_cast<std::ptrdiff_t>(rec + 129), book.begin() + static_cast<std::ptrdiff_t>(rec + 133), 0xFF);
        EXPECT_EQ(r.Tree().GetFile("pim/pbentry.dat"), book) << "the fix-up reaches the handset";
        // The timer file is never written, so the target keeps its own timers, or has none after a
        // wipe.
        EXPECT_EQ(r.Tree().GetFile("pim/call_hist_nv.dat"),
                  emptyHandset ? std::nullopt : std::optional<Bytes>(targetTimers));
        // The count leaves out two files: the timer file and handset.txt.
        EXPECT_EQ(outcome.copiedFiles, static_cast<int>(copy.size()) - 2) << "all but the timers and the marker";
    }
}

TEST(EfsCopyJobs, ACancelledChoiceNeverOpensThePort)
{
    for (bool read : {true, false}) {
        CopyRig r;
        r.WritePc("EFS/pim/a.dat", {1});
        // An empty choice cancels the checklist.
        r.op.choices = {std::nullopt};
        const JobOutcome outcome = read ? r.ctx.efsCopy.EfsRead(r.Caller(), r.dir.string())
                                        : r.ctx.efsCopy.EfsWrite(r.Caller(), r.dir.string());
        // A cancel still ends with result 1, without a single request or an open port.
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(r.Handset().TotalRequests(), 0);
        EXPECT_EQ(r.Link().m_Comm.IsOpen(), 0);
        EXPECT_FALSE(outcome.touchedHandset);
        EXPECT_FALSE(r.Download().m_bSelective);
    }
}

TEST(EfsCopyJobs, AFolderWithoutACopyIsRefusedBeforeTheHandset)
{
    CopyRig r;
    // There are files here, but no "EFS" folder.
    r.WritePc("elsewhere/pim/a.dat", {1});
    EXPECT_EQ(r.ctx.efsCopy.EfsWrite(r.Caller(), r.dir.string()).result, EfsCopyJobs::kErrNothingToWrite);
    EXPECT_TRUE(r.op.Of(Kind::Checklist).empty());
    EXPECT_EQ(r.Handset().TotalRequests(), 0);
    // The missing "EFS" path is recorded as the last failing file.
    EXPECT_EQ(r.Download().m_strLastFailFile, r.Pc("EFS"));
}

TEST(EfsCopyJobs, TheFastSpeedOnlyOnAPortThatIsNotTheHandsetsOwn)
{
    for (bool own : {false, true}) {
        CopyRig r;
        if (own)
            r.ListAsOwnPort();
        EXPECT_EQ(r.Read({kAlarm}), 1);
        // Request 0x5C is sent once on a port that is not listed as the handset's own, and never
        // on the handset's own port.
        EXPECT_EQ(r.Handset().RequestCount(0x5C), own ? 0 : 1) << own;
    }
}

TEST(EfsCopyJobs, WhatAHostSees)
{
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        int cell;
        bool completed;
    };
    using A = sim::FaultRule::Action;
    const Case cases[] = {
        {"a copy", {}, 1, true},
        {"a handset that never enters DM mode", {{-1, 0, -1, A::Drop, 0, -1}}, 801000, false},
        {"a folder listing that fails", {{0x4B, 0, -1, A::Drop, 0, -1}}, 111000, false},
    };
    for (const auto& c : cases) {
        CopyRig r;
        r.Handset().Config().faults = c.faults;
        // Starts at -1 so that a job which never writes the cell fails the check.
        int cell = -1;
        // In host mode, RunJob writes the job's result number into the cell, while the exported
        // value is 1 only when that number is 1, and 0 otherwise.
        r.ctx.shared.host.hostMode = 1;
        r.ctx.shared.host.resultCell = &cell;
        r.op.choices = {std::vector<int>{kAlarm}};
        const int ret = RunJob(r.ctx, kPlainResultRule,
                               [&](Context& ctx) { return ctx.efsCopy.EfsRead(r.Caller(), r.dir.string()); })
                            .exported;
        EXPECT_EQ(ret, c.cell == 1 ? 1 : 0) << c.what;
        EXPECT_EQ(cell, c.cell) << c.what;
        // The completion message is shown in host mode too; no error window there.
        EXPECT_EQ(r.Said("Memory Read Completed!"), c.completed) << c.what;
        EXPECT_TRUE(r.op.Of(Kind::ErrorWindow).empty()) << c.what;
        EXPECT_FALSE(r.Download().m_bSelective) << c.what;
    }
}

} // namespace
} // namespace tn6200
