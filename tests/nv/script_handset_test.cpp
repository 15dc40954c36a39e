// The script's handset actions over the link: the phone commands, the file actions, and the
// call-history read and restore through the legacy file command.
#include "sim/efs.h"
#include "sim/efs_fs.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr const char* kCallHistory = "pim/call_hist_nv.dat";

Bytes Values(std::initializer_list<std::uint32_t> v)
{
    Bytes b;
    for (std::uint32_t x : v)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    return b;
}

struct Rig : test::ContextRig {
    Rig() { Link().OpenPort(0); }
    ScriptHandsetActions& Actions() { return ctx.scriptActions; }
    sim::EfsFileSystem& Files() { return sim::Efs(Handset()); }
};

TEST(ScriptHandset, CallHistoryKeepsOnlyTheLifetimeTotals)
{
    Rig r;
    ASSERT_TRUE(r.Files().PutFile(kCallHistory, Values({1, 2, 3, 4, 500, 6, 7, 8, 9, 10, 1100, 12})));
    ASSERT_TRUE(r.Actions().ReadCallHistory());
    EXPECT_EQ(r.Actions().CallHistory().length, 48u);
    ASSERT_TRUE(r.Actions().RestoreCallHistory());
    EXPECT_EQ(r.Files().GetFile(kCallHistory), Values({0, 0, 0, 0, 500, 0, 0, 0, 0, 0, 1100, 0}));

    // The restore is sent again until answered, four times at most (each with the link's tries).
    struct Case {
        int dropped; // write requests left unanswered
        bool result;
        int sent;
    };
    for (const Case c : {Case{30, true, 31}, Case{40, false, 40}}) {
        const int before = r.Handset().RequestCount(0x59);
        r.Handset().Config().faults.push_back({0x59, 0, c.dropped, sim::FaultRule::Action::Drop, 0});
        EXPECT_EQ(r.Actions().RestoreCallHistory(), c.result) << c.dropped;
        EXPECT_EQ(r.Handset().RequestCount(0x59) - before, c.sent) << c.dropped;
    }
}

TEST(ScriptHandset, NoCallHistoryReadNoRestore)
{
    // A handset that does not know the legacy file command: no valid answer, and nothing of
    // the block (another handset's, or none) is ever written back.
    Rig r;
    const auto before = r.Files().GetFile(kCallHistory);
    r.Handset().Config().faults.push_back({0x59, 0, -1, sim::FaultRule::Action::BadCommand, 0});
    EXPECT_FALSE(r.Actions().ReadCallHistory());
    const int sent = r.Handset().RequestCount(0x59);
    EXPECT_FALSE(r.Actions().RestoreCallHistory());
    EXPECT_EQ(r.Handset().RequestCount(0x59), sent);
    EXPECT_EQ(r.Files().GetFile(kCallHistory), before);
}

TEST(ScriptHandset, PhoneCommandsAndFiles)
{
    Rig r;
    auto& a = r.Actions();
    EXPECT_TRUE(a.SendSpcCode("000000"));
    EXPECT_FALSE(a.SendSpcCode("1234"));

    // Files: list, write from the PC, remove (0 done, the handset's error otherwise).
    test::TempDir pc;
    {
        std::ofstream(pc.File("opening1.bit2")) << "bitmap";
    }
    EXPECT_EQ(a.EfsWriteFile(pc.File("opening1.bit2"), "/dload/opening1.bit2"), 0);
    EXPECT_EQ(r.Files().GetFile("dload/opening1.bit2"), (Bytes{'b', 'i', 't', 'm', 'a', 'p'}));
    EXPECT_NE(a.EfsListDir("dload").find("opening1.bit2"), std::string::npos);
    EXPECT_EQ(a.EfsRemove("dload/opening1.bit2"), 0);
    EXPECT_NE(a.EfsRemove("dload/opening1.bit2"), 0);
    EXPECT_NE(a.EfsWriteFile(pc.File("missing"), "/dload/missing"), 0);

    a.GoOffline();
    EXPECT_EQ(r.Handset().State().status.rxState, 6);
    a.ResetPhone();
    EXPECT_EQ(r.Handset().State().resets, 1);
    // A handset that is gone answers no file action.
    EXPECT_EQ(a.EfsRemove("dload/x"), -1);
}

TEST(ScriptHandset, ScriptEfsLinesReachTheHandset)
{
    Rig r;
    test::TempDir pc;
    std::filesystem::create_directories(pc.File("efs_scr/brew"));
    {
        std::ofstream(pc.File("efs_scr/brew/app.mif")) << "mif";
    }
    auto& script = r.ctx.script;
    script.LoadText("EFS X brew/app.mif\r\nEFS_REMOVE brew/app.mif\r\n", pc.File("carrier.scr"));
    ASSERT_EQ(script.RunScript(), 1);
    EXPECT_FALSE(r.Files().GetFile("brew/app.mif"));
    script.LoadText("EFS X brew/app.mif\r\n", pc.File("carrier.scr"));
    ASSERT_EQ(script.RunScript(), 1);
    EXPECT_EQ(r.Files().GetFile("brew/app.mif"), (Bytes{'m', 'i', 'f'}));
}

} // namespace
} // namespace tn6200
