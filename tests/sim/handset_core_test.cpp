// The virtual handset's core, seen from the PC side through the transport.
#include "support/rig.h"
#include "tn6200/dadared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tn6200 {
namespace {

struct Rig {
    test::TestPlatform p;
    test::HandsetLine h;
    DADAred link{&p.env};
    diag_req_type req{};
    diag_rsp_type rsp{};

    // Unlike the file-system Rig, this one leaves the port closed, so each test opens it at its
    // own speed.
    explicit Rig(sim::HandsetConfig cfg = {}) : h(p, std::move(cfg)) {}
    // Returns GetPacket's result: 1 for a plain reply, 2 for a refusal, or kRxTimeout or
    // kRxBadFrame.
    int Get(std::initializer_list<std::uint8_t> bytes, int timeout = 1000)
    {
        std::copy(bytes.begin(), bytes.end(), req.bytes);
        return link.GetPacket(&req, &rsp, static_cast<int>(bytes.size()), timeout, 0);
    }
};

TEST(HandsetCore, VersionSerialAndStatus)
{
    sim::HandsetConfig cfg;
    cfg.versionDir = "TN6200X9";
    cfg.esn = 0x12345678;
    Rig r(cfg);
    ASSERT_EQ(r.link.CommOpen(COM1, 38400), 1);
    ASSERT_EQ(r.Get({0x00}), 1);
    // The reply carries the version name as 8 characters at byte 39.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.rsp.bytes + 39), 8), "TN6200X9");
    ASSERT_EQ(r.Get({0x01}), 1);
    std::uint32_t esn = 0;
    // The serial number sits at byte 1, copied raw into a host-order integer.
    std::memcpy(&esn, r.rsp.bytes + 1, 4);
    EXPECT_EQ(esn, 0x12345678u);
    ASSERT_EQ(r.Get({0x0C}), 1);
    EXPECT_GT(r.link.LastResponseLength(), 34);
}

TEST(HandsetCore, UnknownCommandGetsBadCommandWithTheRequest)
{
    Rig r;
    ASSERT_EQ(r.link.CommOpen(COM1, 38400), 1);
    // An unknown command is refused with 0x13, then the request repeated from byte 1.
    EXPECT_EQ(r.Get({0x77, 0x01, 0x02}), 2);
    EXPECT_EQ(r.rsp.bytes[0], 0x13);
    EXPECT_EQ(r.rsp.bytes[1], 0x77);
    EXPECT_EQ(r.rsp.bytes[3], 0x02);
}

TEST(HandsetCore, ModemModeAnswersAtCommandsAndIgnoresFrames)
{
    sim::HandsetConfig cfg;
    cfg.startMode = sim::Mode::Modem;
    Rig r(cfg);
    ASSERT_EQ(r.link.CommOpen(COM1, 38400), 1);
    const char at[] = "AT\r";
    r.link.SioSendS(reinterpret_cast<const std::uint8_t*>(at), 3);
    std::string got;
    int ok = 0;
    // Reads one character at a time until SioGetC reports none is waiting.
    for (char c; (c = r.link.SioGetC(ok)), ok;)
        got.push_back(c);
    EXPECT_EQ(got, "OK\r\n");
    // In modem mode a diagnostic frame gets no answer.
    EXPECT_EQ(r.Get({0x00}), DADAred::kRxTimeout);
}

TEST(HandsetCore, StrictSpeedLeavesFramesAtTheWrongSpeedUnanswered)
{
    sim::HandsetConfig cfg;
    cfg.strictBaud = true;
    Rig r(cfg);
    ASSERT_EQ(r.link.CommOpen(COM1, 115200), 1);
    // With strictBaud set, a frame at 115200 goes unanswered; after switching to 38400 the same
    // frame is answered.
    EXPECT_EQ(r.Get({0x00}), DADAred::kRxTimeout);
    r.link.SetComBaudRate(38400);
    EXPECT_EQ(r.Get({0x00}), 1);
}

TEST(HandsetCore, FaultRulesDropCorruptAndNak)
{
    sim::HandsetConfig cfg;
    // The rules act in turn: the second version request is dropped, the serial request's check
    // bytes are spoiled, and the status request gets a refusal carrying the code 0x0007.
    cfg.faults.push_back({0x00, 1, 1, sim::FaultRule::Action::Drop, 0});
    cfg.faults.push_back({0x01, 0, 1, sim::FaultRule::Action::CorruptFcs, 0});
    cfg.faults.push_back({0x0C, 0, 1, sim::FaultRule::Action::Nak, 0x0007});
    Rig r(cfg);
    ASSERT_EQ(r.link.CommOpen(COM1, 38400), 1);
    EXPECT_EQ(r.Get({0x00}), 1);                 // the first passes
    EXPECT_EQ(r.Get({0x00}), DADAred::kRxTimeout); // the second is dropped
    EXPECT_EQ(r.Get({0x00}), 1);
    EXPECT_EQ(r.Get({0x01}), DADAred::kRxBadFrame);
    EXPECT_EQ(r.Get({0x0C}), 2);
    // The refusal code 0x03 comes first, and byte 2 holds 0x07 from the rule's code.
    EXPECT_EQ(r.rsp.bytes[0], 0x03);
    EXPECT_EQ(r.rsp.bytes[2], 0x07);
}

} // namespace
} // namespace tn6200
