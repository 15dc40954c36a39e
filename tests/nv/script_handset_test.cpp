// The script's handset actions over the link: the phone commands and the call-history read and
// restore through the legacy file command.
#include "support/rig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The handset's call-history file behind the legacy file command: read (4) and write (5).
struct CallHistoryFile {
    Bytes content;
    std::vector<Bytes> writes; // every write request as received
    int drops = 0;             // write requests to leave unanswered

    void Install(sim::VirtualHandset& h)
    {
        h.OnCommand(0x59, [this](sim::VirtualHandset&, const sim::Reader& req) -> sim::Reply {
            if (req.U8(1) == 4) {
                sim::Writer w;
                w.U8(0x59).U8(4).U8(0).U8(0).U8(0).U16(static_cast<std::uint16_t>(content.size())).Zeros(4).Bytes(content);
                return w.Take();
            }
            writes.push_back(req.Bytes(0, req.Size()));
            if (drops > 0) {
                --drops;
                return std::nullopt;
            }
            return Bytes{0x59, 5, 0};
        });
    }
};

Bytes Values(std::initializer_list<std::uint32_t> v)
{
    Bytes b;
    for (std::uint32_t x : v)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    return b;
}

TEST(ScriptHandset, CallHistoryKeepsOnlyTheLifetimeTotals)
{
    test::ContextRig r;
    CallHistoryFile file;
    file.content = Values({1, 2, 3, 4, 500, 6, 7, 8, 9, 10, 1100, 12});
    file.Install(r.Handset());
    r.Link().OpenPort(0);
    auto& actions = r.ctx.scriptActions;

    ASSERT_TRUE(actions.ReadCallHistory());
    EXPECT_EQ(actions.CallHistory().length, file.content.size());
    ASSERT_TRUE(actions.RestoreCallHistory());
    ASSERT_EQ(file.writes.size(), 1u);
    const Bytes& w = file.writes[0];
    ASSERT_EQ(w.size(), 21u + 48u + 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.data() + 14)), "pim/call_hist_nv.dat");
    EXPECT_EQ(Bytes(w.begin() + 37, w.end()), Values({0, 0, 0, 0, 500, 0, 0, 0, 0, 0, 1100, 0}));

    // The restore is sent again until answered, four times at most.
    file.writes.clear();
    file.drops = 3 * 10;
    EXPECT_TRUE(actions.RestoreCallHistory());
    EXPECT_EQ(file.writes.size(), 31u);
    file.writes.clear();
    file.drops = 4 * 10;
    EXPECT_FALSE(actions.RestoreCallHistory());
    EXPECT_EQ(file.writes.size(), 40u);
}

TEST(ScriptHandset, NoCallHistoryReadNoRestore)
{
    // A handset without the legacy file command answers it as a bad command: no valid answer,
    // and nothing of the block (another handset's, or none) is ever written back.
    test::ContextRig r;
    r.Link().OpenPort(0);
    auto& actions = r.ctx.scriptActions;
    EXPECT_FALSE(actions.ReadCallHistory());
    const int sent = r.Handset().RequestCount(0x59);
    EXPECT_FALSE(actions.RestoreCallHistory());
    EXPECT_EQ(r.Handset().RequestCount(0x59), sent);
}

TEST(ScriptHandset, PhoneCommands)
{
    test::ContextRig r;
    r.Link().OpenPort(0);
    auto& actions = r.ctx.scriptActions;
    EXPECT_TRUE(actions.SendSpcCode("000000"));
    EXPECT_FALSE(actions.SendSpcCode("1234"));
    actions.GoOffline();
    EXPECT_EQ(r.Handset().State().status.rxState, 6);
    actions.ResetPhone();
    EXPECT_EQ(r.Handset().State().resets, 1);
}

} // namespace
} // namespace tn6200
