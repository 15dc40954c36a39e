// The EFS copy jobs: the chosen categories read into "<folder>/EFS" and written back, the
// choice that is cancelled before the port opens, the fast speed only on a port that is not the
// handset's own, the closing wait and message, and the result a host sees.
#include "api/job_wrappers.h"
#include "jobs/efs_copy_jobs.h"
#include "efs/efs_rig.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tn6200 {
namespace {

using test::Bytes;
using test::EfsRig;
using Kind = RecordingOperator::Kind;

constexpr int kPhoneBook = 0;
constexpr int kSms = 1;
constexpr int kAlarm = 7;
constexpr int kVoiceMemo = 8;

struct CopyRig : EfsRig {
    CopyRig() : EfsRig(sim::HandsetConfig{})
    {
        // Each job opens the port itself.
        ctx.link.ClosePort();
    }
    CallerInfo Caller() const { return CallerInfo{2, 0, 0, 0, 0xFFFF}; }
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
    void ListAsOwnPort()
    {
        platform::ListedPort port;
        port.devicePath = "/dev/ttyUSB0";
        port.description = "ZK CDMA USB Modem";
        p.portList.ports.push_back(port);
        p.profile.WriteString("Ports", "COM1", port.devicePath);
    }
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
    const auto start = r.Now();
    EXPECT_EQ(r.Read({kPhoneBook, kAlarm}), 1);
    EXPECT_EQ(r.ReadPc("EFS/alarm/alarm.dat"), *r.Tree().GetFile("alarm/alarm.dat"));
    EXPECT_TRUE(std::filesystem::exists(r.Pc("EFS/pim")));
    EXPECT_FALSE(std::filesystem::exists(r.Pc("EFS/sms")));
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
    r.WritePc("EFS/sms/added.dat", {7, 7});

    // Rows: one per category folder in the copy, in name order.
    ASSERT_EQ(r.Write({2}), 1);
    const auto rows = r.op.Of(Kind::Checklist).back().checklist.rows;
    ASSERT_EQ(rows, (std::vector<std::string>{"Voice Memo", "Phone Book", "SMS/EMS message"}));
    EXPECT_EQ(r.Tree().GetFile("sms/added.dat"), (Bytes{7, 7}));
    EXPECT_FALSE(r.Tree().GetFile("sms/new.dat"));
    EXPECT_TRUE(r.Tree().GetFile("pim/new.dat"));
    EXPECT_TRUE(r.Tree().GetFile("alarm/new.dat"));
    EXPECT_EQ(r.Download().m_WriteSelection, (std::vector<std::string>{"sms"}));
    EXPECT_TRUE(r.Said("Memory Write Completed!"));

    // Voice Memo writes both of its folders.
    ASSERT_EQ(r.Write({0}), 1);
    EXPECT_EQ(r.Download().m_WriteSelection, (std::vector<std::string>{"mVoice", "VoiceDB"}));
    EXPECT_EQ(r.Tree().GetFile("VoiceDB/voice.db"), before.at("VoiceDB/voice.db"));
}

TEST(EfsCopyJobs, ACancelledChoiceNeverOpensThePort)
{
    for (bool read : {true, false}) {
        CopyRig r;
        r.WritePc("EFS/pim/a.dat", {1});
        r.op.choices = {std::nullopt};
        const JobOutcome outcome = read ? r.ctx.efsCopy.EfsRead(r.Caller(), r.dir.string())
                                        : r.ctx.efsCopy.EfsWrite(r.Caller(), r.dir.string());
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
    r.WritePc("elsewhere/pim/a.dat", {1});
    EXPECT_EQ(r.ctx.efsCopy.EfsWrite(r.Caller(), r.dir.string()).result, EfsCopyJobs::kErrNothingToWrite);
    EXPECT_TRUE(r.op.Of(Kind::Checklist).empty());
    EXPECT_EQ(r.Handset().TotalRequests(), 0);
    EXPECT_EQ(r.Download().m_strLastFailFile, r.Pc("EFS"));
}

TEST(EfsCopyJobs, TheFastSpeedOnlyOnAPortThatIsNotTheHandsetsOwn)
{
    for (bool own : {false, true}) {
        CopyRig r;
        if (own)
            r.ListAsOwnPort();
        EXPECT_EQ(r.Read({kAlarm}), 1);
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
        int cell = -1;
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
