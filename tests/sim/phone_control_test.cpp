// The handset's phone control, PRL store and DM switches, seen from the PC side through the
// transport.
#include "support/rig.h"
#include "tn6200/dadared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rig {
    test::TestPlatform p;
    test::HandsetLine h;
    DADAred link{&p.env};
    diag_req_type req{};
    diag_rsp_type rsp{};

    explicit Rig(sim::HandsetConfig cfg = {}) : h(p, std::move(cfg)) { link.CommOpen(COM1, 38400); }
    // The reply's payload, or empty when none came.
    Bytes Ask(const Bytes& request)
    {
        std::copy(request.begin(), request.end(), req.bytes);
        const int r = link.GetPacket(&req, &rsp, static_cast<int>(request.size()), 1000, 0);
        if (r != 1 && r != 2)
            return {};
        return Bytes(rsp.bytes, rsp.bytes + link.LastResponseLength() - 2);
    }
    std::string At(const std::string& line)
    {
        const std::string text = line + "\r";
        link.SioSendS(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
        std::string got;
        int ok = 0;
        for (char c; (c = link.SioGetC(ok)), ok;)
            got.push_back(c);
        return got;
    }
    std::pair<int, int> Status()
    {
        const Bytes s = Ask({0x0C});
        if (s.size() < 34)
            return {-1, -1};
        return {s[8] | s[9] << 8, s[32] | s[33] << 8};
    }
};

TEST(PhoneControl, ModeChangesShowInTheStatus)
{
    struct Case {
        std::uint16_t mode;
        std::pair<int, int> status; // word at 8, state at 32
    };
    const Case cases[] = {
        {0, {1, 2}}, // offline analog
        {1, {0, 6}}, // offline digital
        {3, {0, 5}}, // test mode
        {5, {0, 8}}, // low power
        {4, {1, 4}}, // online again
    };
    Rig r;
    EXPECT_EQ(r.Status(), (std::pair<int, int>{1, 4}));
    for (const auto& c : cases) {
        EXPECT_EQ(r.Ask({0x29, static_cast<std::uint8_t>(c.mode), 0}), (Bytes{0x29, static_cast<std::uint8_t>(c.mode), 0}));
        EXPECT_EQ(r.Status(), c.status) << c.mode;
    }
    EXPECT_EQ(r.Ask({0x29, 9, 0}), (Bytes{0x14, 0x29, 9, 0}));
    EXPECT_EQ(r.Ask({0x29, 1}), (Bytes{0x15, 0x29, 1}));

    sim::HandsetConfig stuck;
    stuck.offlineIgnored = true;
    Rig s(stuck);
    EXPECT_EQ(s.Ask({0x29, 1, 0}).at(0), 0x29);
    EXPECT_EQ(s.Status(), (std::pair<int, int>{1, 4}));
}

TEST(PhoneControl, ResetIsSilentForTheRestartTimeThenComesBack)
{
    for (auto mode : {sim::Mode::Dm, sim::Mode::Modem}) {
        sim::HandsetConfig cfg;
        cfg.restartMs = 5000;
        cfg.restartMode = mode;
        cfg.dmBaud = 115200;
        Rig r(cfg);
        r.link.SetComBaudRate(115200);
        r.Ask({0x29, 1, 0});
        EXPECT_EQ(r.Ask({0x29, 2, 0}), (Bytes{0x29, 2, 0}));
        EXPECT_TRUE(r.Ask({0x01}).empty()); // restarting
        r.p.clock.Advance(5000);
        if (mode == sim::Mode::Dm) {
            EXPECT_FALSE(r.Ask({0x01}).empty());
            EXPECT_EQ(r.h.handset.DmBaud(), 38400u);
            EXPECT_EQ(r.Status(), (std::pair<int, int>{1, 4}));
        } else {
            EXPECT_EQ(r.At("AT"), "OK\r\n");
        }
    }
}

TEST(PhoneControl, AResetIgnoredOrItsAnswerLost)
{
    // A rule on the reset alone (the mode change with mode 2): the offline request passes.
    struct Case {
        sim::FaultRule::Action action;
        int resets;
        bool answersAtOnce;
    };
    for (const Case c : {Case{sim::FaultRule::Action::Drop, 0, true}, Case{sim::FaultRule::Action::AnswerLost, 1, false}}) {
        sim::HandsetConfig cfg;
        cfg.restartMs = 5000;
        cfg.faults.push_back({0x29, 0, 1, c.action, 0, 2});
        Rig r(cfg);
        EXPECT_EQ(r.Ask({0x29, 1, 0}), (Bytes{0x29, 1, 0}));
        EXPECT_TRUE(r.Ask({0x29, 2, 0}).empty());
        EXPECT_EQ(r.h.handset.State().resets, c.resets);
        EXPECT_EQ(r.Ask({0x01}).empty(), !c.answersAtOnce);
        r.p.clock.Advance(5000);
        EXPECT_FALSE(r.Ask({0x01}).empty());
    }
}

TEST(PhoneControl, FaultRulesAddedAfterStart)
{
    Rig r;
    EXPECT_FALSE(r.Ask({0x01}).empty());
    r.h.handset.Config().faults.push_back({0x01, 0, 1, sim::FaultRule::Action::Drop, 0});
    EXPECT_TRUE(r.Ask({0x01}).empty());
    EXPECT_FALSE(r.Ask({0x01}).empty());
}

TEST(PhoneControl, SpcDigitsCodeLockKeysAndSpeed)
{
    sim::HandsetConfig cfg;
    cfg.spc = "314159";
    Rig r(cfg);
    EXPECT_EQ(r.Ask({0x11, 23, 0, 6}), (Bytes{0x11, 23, 0, 6, '3', '1', '4', '1', '5', '9'}));
    EXPECT_EQ(r.Ask({0x11, 24, 0, 6}).at(0), 0x14);
    EXPECT_EQ(r.Ask({0x41, '1', '1', '1', '1', '1', '1'}), (Bytes{0x41, 0}));
    EXPECT_FALSE(r.h.handset.State().security.spcUnlocked);
    EXPECT_EQ(r.Ask({0x41, '3', '1', '4', '1', '5', '9'}), (Bytes{0x41, 1}));
    EXPECT_TRUE(r.h.handset.State().security.spcUnlocked);
    EXPECT_EQ(r.Ask({0x41, '3', '1'}).at(0), 0x15);

    EXPECT_EQ(r.Ask({0x20, 0, '1'}), (Bytes{0x20, 0, '1'})); // echoed, not taken while locked
    EXPECT_EQ(r.Ask({0x21, 0, 0}), (Bytes{0x21, 0, 0}));
    EXPECT_EQ(r.Ask({0x20, 0, '2'}), (Bytes{0x20, 0, '2'}));
    EXPECT_EQ(r.h.handset.State().keypad.pressed, Bytes{'2'});

    EXPECT_EQ(r.Ask({0x5C, 1, 0x80, 0x25, 0, 0}).at(0), 0x14); // 9600 is not a DM speed
    EXPECT_EQ(r.Ask({0x5C, 1, 0x00, 0xC2, 0x01, 0x00}), (Bytes{0x5C, 1, 0x00, 0xC2, 0x01, 0x00}));
    EXPECT_EQ(r.h.handset.DmBaud(), 115200u);

    EXPECT_EQ(r.Ask({0x3A}).at(0), 0x3A);
    EXPECT_EQ(r.h.handset.CurrentMode(), sim::Mode::Download);
}

TEST(PhoneControl, AtCommandsIntoDmMode)
{
    struct Case {
        const char* name;
        bool makerOnly;
        std::vector<std::string> lines;
        std::string lastAnswer;
        sim::Mode mode;
        std::uint32_t dmBaud;
    };
    const Case cases[] = {
        {"chipset speed and switch", false, {"AT$QCDMR=115200", "AT$QCDMG"}, "OK\r\n", sim::Mode::Dm, 115200},
        {"speed alone", false, {"at$qcdmr=115200"}, "OK\r\n", sim::Mode::Modem, 115200},
        {"no such speed", false, {"AT$QCDMR=9600"}, "ERROR\r\n", sim::Mode::Modem, 38400},
        {"maker's switch", false, {"AT$QCDMR=115200", "AT$ZKDMGO"}, "OK\r\n", sim::Mode::Dm, 38400},
        {"maker-only handset", true, {"AT$QCDMR=115200", "AT$QCDMG"}, "ERROR\r\n", sim::Mode::Modem, 38400},
        {"maker-only handset, maker's switch", true, {"AT$ZKDMGO"}, "OK\r\n", sim::Mode::Dm, 38400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HandsetConfig cfg;
        cfg.startMode = sim::Mode::Modem;
        cfg.makerAtOnly = c.makerOnly;
        Rig r(cfg);
        std::string answer;
        for (const auto& line : c.lines)
            answer = r.At(line);
        EXPECT_EQ(answer, c.lastAnswer);
        EXPECT_EQ(r.h.handset.CurrentMode(), c.mode);
        EXPECT_EQ(r.h.handset.DmBaud(), c.dmBaud);
    }
}

TEST(PrlStore, BlocksInOrderPerNam)
{
    Rig r;
    auto block = [](std::uint8_t seq, std::uint8_t more, std::uint8_t nam, std::uint16_t bits, std::uint8_t fill) {
        Bytes b(std::max<std::size_t>(126, 6 + bits / 8), 0);
        b[0] = 0x48;
        b[1] = seq;
        b[2] = more;
        b[3] = nam;
        b[4] = static_cast<std::uint8_t>(bits);
        b[5] = static_cast<std::uint8_t>(bits >> 8);
        std::fill(b.begin() + 6, b.begin() + 6 + bits / 8, fill);
        return b;
    };
    EXPECT_EQ(r.Ask(block(1, 0, 1, 8, 1)).at(0), 0x14); // no list started
    EXPECT_EQ(r.Ask(block(0, 1, 1, 960, 0xA1)).at(0), 0x48);
    EXPECT_EQ(r.Ask(block(2, 0, 1, 16, 0xA2)).at(0), 0x14); // a number skipped
    EXPECT_EQ(r.Ask(block(1, 0, 2, 16, 0xA2)).at(0), 0x14); // another NAM
    EXPECT_EQ(r.Ask(block(1, 0, 1, 968, 0xA2)).at(0), 0x14); // more than a block holds
    EXPECT_EQ(r.Ask(block(1, 0, 1, 12, 0xA2)).at(0), 0x14);  // not whole bytes
    EXPECT_EQ(r.Ask(block(1, 0, 1, 16, 0xA2)).at(0), 0x48);
    Bytes want(120, 0xA1);
    want.push_back(0xA2);
    want.push_back(0xA2);
    EXPECT_EQ(r.h.handset.State().prl.nam[1], want);
    EXPECT_EQ(r.Ask(block(0, 0, 4, 8, 1)).at(0), 0x14); // NAM 0..3 only

    const Bytes first = r.Ask({0x49, 0, 1});
    ASSERT_EQ(first.size(), 8u + 120);
    EXPECT_EQ(first[5], 1);                // more follows
    EXPECT_EQ(first[6] | first[7] << 8, 960);
    const Bytes second = r.Ask({0x49, 1, 1});
    EXPECT_EQ(second[5], 0);
    EXPECT_EQ(second[6] | second[7] << 8, 16);
    EXPECT_EQ(r.Ask({0x49, 2, 1}).at(0), 0x14); // past the end
    const Bytes empty = r.Ask({0x49, 0, 3});
    EXPECT_EQ(empty[2], 5); // NV status: not active
}

} // namespace
} // namespace tn6200
