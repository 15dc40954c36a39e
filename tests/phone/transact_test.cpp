// The link object's exchange: tries per mode, what each mode accepts, the negative-
// acknowledgement report, and the link's port and caller values.
#include "api/context.h"
#include "platform/cancel.h"
#include "support/rig.h"
#include "transport/hdlc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A library instance whose COM1 answers every request frame with one fixed reply (none when
// the reply is empty); the three lone flags of download mode are not requests.
struct ScriptedLink {
    test::TestPlatform p;
    test::ScriptedLine line{p};
    Context ctx{p.env};
    Bytes reply;
    int requests = 0;

    ScriptedLink()
    {
        line.onWrite = [this](const Bytes& w) {
            if (w.size() < 2)
                return;
            ++requests;
            if (!reply.empty())
                line.Send(hdlc::Encode(reply));
        };
        ctx.link.OpenPort(0);
    }
    int Send(std::uint8_t code, int timeout = 1000)
    {
        ctx.link.m_Req.bytes[0] = code;
        return ctx.link.Transact(&ctx.link.m_Req, &ctx.link.m_Rsp, 1, timeout);
    }
};

TEST(Transact, SilentHandsetCostsEveryTryOfItsMode)
{
    struct Case {
        const char* name;
        bool dload;
        bool strict;
        int tries;
    };
    const Case cases[] = {
        {"DIAG", false, false, 10},
        {"download", true, false, 2},
        {"strict echo", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink s;
        s.ctx.link.m_bDloadMode = c.dload;
        s.ctx.link.m_bStrictEcho = c.strict;
        s.ctx.link.m_bLinkOk = 1;
        const auto start = s.p.clock.NowMs();
        EXPECT_EQ(s.Send(0x00), CDiagLink::kNoResponse);
        EXPECT_EQ(s.requests, c.tries);
        EXPECT_EQ(s.ctx.link.m_bLinkOk, 0);
        EXPECT_EQ(s.ctx.link.LastResponseLength(), 0);
        // Each try waits out its full time-out.
        const auto spent = s.p.clock.NowMs() - start;
        EXPECT_GE(spent, 1000u * c.tries);
        EXPECT_LT(spent, 1000u * c.tries + 100u * c.tries);
    }
}

TEST(Transact, ClosedPortFailsAtOnce)
{
    test::ContextRig r;
    auto& link = r.Link();
    ASSERT_EQ(link.OpenPort(0), 1);
    link.m_Req.bytes[0] = 0x00;
    ASSERT_EQ(link.Transact(&link.m_Req, &link.m_Rsp, 1, 1000), 1);
    EXPECT_GT(link.LastResponseLength(), 39);
    link.ClosePort();

    const auto start = r.Now();
    EXPECT_EQ(link.Transact(&link.m_Req, &link.m_Rsp, 1, 1000), CDiagLink::kNoResponse);
    EXPECT_EQ(r.Now(), start);
    EXPECT_EQ(link.m_bLinkOk, 0);
    EXPECT_EQ(r.Handset().TotalRequests(), 1);
    // The version reply of the earlier exchange is not this exchange's reply.
    EXPECT_EQ(link.LastResponseLength(), 0);
    EXPECT_FALSE(link.Reply(link.m_Rsp).IsCode(0x00));
}

TEST(Transact, WhatEachModeAccepts)
{
    struct Case {
        const char* name;
        bool dload;
        std::uint8_t request;
        Bytes reply;
        int result;
        int requests;
    };
    const Case cases[] = {
        {"DIAG echo", false, 0x0C, {0x0C, 0x00}, 1, 1},
        {"DIAG foreign code is retried", false, 0x0C, {0x13, 0x0C}, 23, 10},
        {"DIAG NAK is a foreign code", false, 0x0C, {0x03, 0x00, 0x07}, 23, 10},
        {"download ack", true, 0x05, {0x02}, 1, 1},
        {"download echo", true, 0x05, {0x05, 0x00}, 1, 1},
        {"download 0x30 takes any reply", true, 0x30, {0x77}, 1, 1},
        {"download 0x31 takes any reply", true, 0x31, {0x03, 0x00, 0x01}, 1, 1},
        {"download 0x33 takes any reply", true, 0x33, {0x44}, 1, 1},
        {"download foreign code", true, 0x05, {0x07}, 23, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink s;
        s.ctx.link.m_bDloadMode = c.dload;
        s.reply = c.reply;
        EXPECT_EQ(s.Send(c.request), c.result);
        EXPECT_EQ(s.requests, c.requests);
        EXPECT_EQ(s.ctx.link.m_bLinkOk, c.result == 1 ? 1 : 0);
        // The response record holds the reply all the same.
        EXPECT_EQ(s.ctx.link.LastResponseLength(), static_cast<int>(c.reply.size()));
        EXPECT_EQ(s.ctx.link.m_Rsp.bytes[0], c.reply[0]);
        // No report lines outside strict echo.
        EXPECT_TRUE(s.p.debug.Lines().empty());
    }
}

TEST(Transact, StrictEchoJudgesTheStatusByteAndReportsNaks)
{
    const std::vector<std::string> nakHead = {
        "********* CMD_NAK CMD_NAK ********",
        "***  cmd_code 49 ****",
    };
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        std::vector<std::string> lines;
        std::uint64_t pause;
    };
    const Case cases[] = {
        {"echo with status 0", {0x31, 0x00}, 1, {}, 0},
        {"echo with status 5", {0x31, 0x05}, 0, {"BURNING_FAIL"}, 0},
        {"foreign code with status 0", {0x55, 0x00}, 0, {}, 0},
        {"echo without a status byte", {0x31}, 0, {}, 0},
        {"NAK failed",
         {0x03, 0x00, 0x07},
         23,
         {nakHead[0], nakHead[1], "***  nak_reason_code_msb = 0x0 nak_reason_code_lsb = 7 **** ", "NAK_FAILED"},
         1000},
        {"NAK reason 1 with a high byte",
         {0x03, 0x1A, 0x01},
         23,
         {nakHead[0], nakHead[1], "***  nak_reason_code_msb = 0x1a nak_reason_code_lsb = 1 **** ", "NAK_INVALID_FCS"},
         1000},
        {"NAK reason 12",
         {0x03, 0x00, 0x0C},
         23,
         {nakHead[0], nakHead[1], "***  nak_reason_code_msb = 0x0 nak_reason_code_lsb = 12 **** ", "NAK_BAD_SEC_CODE"},
         1000},
        {"NAK reason 0 has no name",
         {0x03, 0x00, 0x00},
         23,
         {nakHead[0], nakHead[1], "***  nak_reason_code_msb = 0x0 nak_reason_code_lsb = 0 **** "},
         1000},
        {"NAK reason 13 has no name",
         {0x03, 0x00, 0x0D},
         23,
         {nakHead[0], nakHead[1], "***  nak_reason_code_msb = 0x0 nak_reason_code_lsb = 13 **** "},
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink s;
        s.ctx.link.m_bDloadMode = 1;
        s.ctx.link.m_bStrictEcho = 1;
        s.reply = c.reply;
        const auto start = s.p.clock.NowMs();
        EXPECT_EQ(s.Send(0x31), c.result);
        EXPECT_EQ(s.requests, 1);
        EXPECT_EQ(s.ctx.link.m_bLinkOk, c.result == 1 ? 1 : 0);
        EXPECT_EQ(s.p.debug.Lines(), c.lines);
        EXPECT_GE(s.p.clock.NowMs() - start, c.pause);
        EXPECT_LT(s.p.clock.NowMs() - start, c.pause + 100);
    }
}

TEST(Transact, CorruptFramesAndForeignRepliesAreRetriedNeverAccepted)
{
    sim::HandsetConfig cfg;
    cfg.faults.push_back({0x00, 0, 3, sim::FaultRule::Action::CorruptFcs, 0});
    cfg.faults.push_back({0x0C, 0, 9, sim::FaultRule::Action::BadCommand, 0});
    cfg.faults.push_back({0x01, 0, 10, sim::FaultRule::Action::BadCommand, 0});
    test::ContextRig r(cfg);
    auto& link = r.Link();
    ASSERT_EQ(link.OpenPort(0), 1);
    auto send = [&](std::uint8_t code) {
        link.m_Req.bytes[0] = code;
        return link.Transact(&link.m_Req, &link.m_Rsp, 1, 1000);
    };
    EXPECT_EQ(send(0x00), 1); // three broken frames, then the good one
    EXPECT_EQ(r.Handset().RequestCount(0x00), 4);
    EXPECT_EQ(link.m_Rsp.bytes[0], 0x00);
    EXPECT_EQ(send(0x0C), 1); // nine foreign replies, the tenth try answered
    EXPECT_EQ(r.Handset().RequestCount(0x0C), 10);
    EXPECT_EQ(send(0x01), CDiagLink::kNoResponse); // ten foreign replies
    EXPECT_EQ(link.m_bLinkOk, 0);
    EXPECT_EQ(link.m_Rsp.bytes[0], 0x13);
    EXPECT_EQ(send(0x01), 1);
    EXPECT_EQ(link.m_bLinkOk, 1);
}

TEST(Transact, LineGoneEndsTheExchangeWithoutRetries)
{
    for (const bool dload : {false, true}) {
        SCOPED_TRACE(dload ? "download" : "DIAG");
        ScriptedLink s;
        s.ctx.link.m_bDloadMode = dload;
        s.ctx.link.m_bLinkOk = 1;
        // The handset is pulled out as the first request reaches it.
        s.line.onWrite = [&s](const Bytes& w) {
            if (w.size() >= 2) {
                ++s.requests;
                s.line.line.HangUp();
            }
        };
        const auto start = s.p.clock.NowMs();
        EXPECT_EQ(s.Send(0x00), CDiagLink::kNoResponse);
        EXPECT_EQ(s.requests, 1);
        EXPECT_EQ(s.ctx.link.m_bLinkOk, 0);
        EXPECT_LT(s.p.clock.NowMs() - start, 10u) << "no time-out waited out";
        EXPECT_EQ(s.ctx.link.LineCondition(), platform::PortCondition::Disconnected);
        EXPECT_EQ(s.ctx.link.LineCause(), "handset disconnected (memory line: Input/output error)");
        EXPECT_TRUE(s.ctx.link.LineFailed());

        // Every later exchange of the job fails as fast, sending nothing.
        EXPECT_EQ(s.Send(0x0C), CDiagLink::kNoResponse);
        EXPECT_EQ(s.requests, 1);
        EXPECT_LT(s.p.clock.NowMs() - start, 10u);

        // A new job starts without the old cause; its exchanges find the line gone again.
        s.ctx.link.SetCallerInfo(2, 0, 0, 0, 0);
        EXPECT_EQ(s.ctx.link.LineCause(), "");
        EXPECT_EQ(s.Send(0x0C), CDiagLink::kNoResponse);
        EXPECT_TRUE(s.ctx.link.LineFailed());
    }
}

// Cleared at the end of a test whatever happens in it.
struct CancelGuard {
    ~CancelGuard() { platform::ClearCancel(); }
};

TEST(Transact, NothingIsSentOnceTheOperatorAskedToStop)
{
    CancelGuard guard;
    ScriptedLink s;
    s.reply = {0x0C, 0x00};
    platform::RequestCancel();
    const auto start = s.p.clock.NowMs();
    EXPECT_EQ(s.Send(0x0C), CDiagLink::kNoResponse);
    EXPECT_EQ(s.requests, 0);
    EXPECT_EQ(s.ctx.link.m_bLinkOk, 0);
    EXPECT_EQ(s.p.clock.NowMs(), start);
    EXPECT_EQ(s.ctx.link.LineCondition(), platform::PortCondition::Cancelled);
    EXPECT_EQ(s.ctx.link.LineCause(), "interrupted by the operator");
    EXPECT_TRUE(s.ctx.link.LineFailed());

    platform::ClearCancel();
    EXPECT_EQ(s.Send(0x0C), CDiagLink::kAccepted);
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.ctx.link.LineCondition(), platform::PortCondition::Ok);
    EXPECT_FALSE(s.ctx.link.LineFailed());
}

TEST(DiagLink, HandsetModeFollowsTheAcceptedModeChanges)
{
    using Mode = CDiagLink::HandsetMode;
    test::ContextRig r;
    auto& link = r.Link();
    ASSERT_EQ(link.OpenPort(0), 1);
    EXPECT_EQ(link.HandsetModeNow(), Mode::AsFound);
    ASSERT_EQ(r.Packets().GoOffline(), 1);
    EXPECT_EQ(link.HandsetModeNow(), Mode::Offline);
    link.SetCallerInfo(2, 0, 0, 0, 0); // the handset stays offline across jobs
    EXPECT_EQ(link.HandsetModeNow(), Mode::Offline);
    ASSERT_EQ(r.Packets().ResetPhone(), 1);
    EXPECT_EQ(link.HandsetModeNow(), Mode::Reset);

    test::ContextRig d;
    ASSERT_EQ(d.Link().OpenPort(0), 1);
    ASSERT_EQ(d.Packets().EnterDownloadMode(), 1);
    EXPECT_EQ(d.Link().HandsetModeNow(), Mode::Download);
    // A mode change the handset did not answer changes nothing.
    d.Link().m_bDloadMode = 0;
    EXPECT_NE(d.Packets().GoOffline(), 1);
    EXPECT_EQ(d.Link().HandsetModeNow(), Mode::Download);
}

TEST(DiagLink, PortsCallerValuesAndMasks)
{
    test::ContextRig r;
    auto& link = r.Link();
    EXPECT_EQ(link.OpenPort(0), 1);
    EXPECT_EQ(r.h.line.PcSettings().baud, 38400u);
    EXPECT_TRUE(r.h.line.IsOpen());
    link.ClosePort();
    EXPECT_FALSE(r.h.line.IsOpen());
    EXPECT_EQ(link.OpenPort(7), 0); // nothing on COM8
    r.h.line.SetOpenFails(true);
    EXPECT_EQ(link.OpenPort(0), 0);

    EXPECT_EQ(link.SetCallerInfo(3, 65541, 1, 2, 0xFFFF), 65541);
    EXPECT_EQ(link.m_nCallerMode, 3);
    EXPECT_EQ(link.m_nComIndex, 5); // kept as a 16-bit value
    EXPECT_EQ(link.m_wCallerArg3, 0xFFFF);

    const std::pair<std::uint16_t, int> masks[] = {{0, 0}, {1, 0}, {0x0004, 2}, {0x0014, 2}, {0x8000, 15}, {0xFFFF, 0}};
    for (auto [mask, index] : masks)
        EXPECT_EQ(CDiagLink::ComMaskToIndex(mask), index) << mask;

    // The progress holder learns the caller mode and port from the link, and closes its port.
    link.SetCallerInfo(0, 5, 0, 0, 0);
    r.ctx.progress.OpenProgress();
    EXPECT_EQ(r.ctx.progress.Window().title, "COM6 : Download ...");
    EXPECT_EQ(r.ctx.progress.Window().placement.left, 216);
    ASSERT_EQ(link.OpenPort(0), 0); // still failing
    r.h.line.SetOpenFails(false);
    ASSERT_EQ(link.OpenPort(0), 1);
    r.ctx.progress.CloseProgress();
    EXPECT_FALSE(r.h.line.IsOpen());
}

TEST(DiagLink, ErrorLoginFileHoldsTheFramesTheLinkReceived)
{
    test::ContextRig r;
    r.p.env.modulePath = ::testing::TempDir() + "tn6200_link/TN6200.so";
    std::filesystem::create_directories(::testing::TempDir() + "tn6200_link");
    auto& link = r.Link();
    ASSERT_EQ(link.OpenPort(0), 1);
    link.m_Req.bytes[0] = 0x0C;
    ASSERT_EQ(link.Transact(&link.m_Req, &link.m_Rsp, 1, 1000), 1);
    ASSERT_FALSE(r.ctx.progress.hooks.writeLoginFile("Location : x", 0).empty());
    std::ifstream in(::testing::TempDir() + "tn6200_link/error_login_COM1.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("RX :  0C 00"), std::string::npos) << text;
}

TEST(DiagLink, SpcBufferTakesSixCharactersOrTheDefault)
{
    test::ContextRig r;
    auto& link = r.Link();
    EXPECT_EQ(link.Spc(), "482913");
    link.SetSpc("123456789");
    EXPECT_EQ(link.Spc(), "123456");
    link.SetSpc("12");
    EXPECT_EQ(link.Spc(), "12");
    link.SetSpc("");
    EXPECT_EQ(link.Spc(), "482913");
}

} // namespace
} // namespace tn6200
