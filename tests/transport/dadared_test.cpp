// The transport: one request out, one response classified, the frame log and the error login file.
#include "support/rig.h"
#include "tn6200/dadared.h"
#include "transport/hdlc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Exchange {
    test::TestPlatform p;
    test::ScriptedLine peer{p};
    DADAred link{&p.env};
    diag_req_type req{};
    diag_rsp_type rsp{};

    Exchange() { EXPECT_EQ(link.CommOpen(COM1, 38400), 1); }
    int Get(const Bytes& request, int timeout = 1000, int mode = DADAred::kModeDiag)
    {
        std::memcpy(req.bytes, request.data(), request.size());
        return link.GetPacket(&req, &rsp, static_cast<int>(request.size()), timeout, mode);
    }
    // Reply to every request with the given wire bytes.
    void AnswerWith(const Bytes& wire, std::uint64_t delay = 0)
    {
        peer.onWrite = [this, wire, delay](const Bytes&) { peer.Send(wire, delay); };
    }
};

Bytes Frame(const Bytes& payload) { return hdlc::Encode(payload); }

TEST(GetPacket, PortNotOpenGivesMinusOneWithoutSending)
{
    test::TestPlatform p;
    test::ScriptedLine peer(p);
    DADAred link(&p.env);
    diag_req_type req{};
    diag_rsp_type rsp{};
    EXPECT_EQ(link.GetPacket(&req, &rsp, 1, 1000, 0), DADAred::kRxPortClosed);
    EXPECT_TRUE(peer.writes.empty());
}

TEST(GetPacket, SendsTheFrameAndClassifiesTheReply)
{
    struct Case {
        int mode;
        Bytes request;
        Bytes replyWire;
        int result;
    };
    const Bytes badCheck02{0x02, 0x11, 0x22, 0x7E}; // 0x02 with a wrong check sequence
    const Case cases[] = {
        {0, {0x0C}, Frame({0x0C, 0x01}), 1},
        {0, {0x0C}, Frame({0x13, 0x0C}), 2},          // another code: held all the same
        {0, {0x0C}, badCheck02, 3},                   // DIAG mode refuses a bad check
        {1, {0x23, 0x00}, Frame({0x02}), 1},          // download acknowledgement
        {1, {0x23, 0x00}, badCheck02, 3},             // nor does download mode take a bad check
        {1, {0x23, 0x00}, Frame({0x05}), 2},
        {1, {0x21}, {0x7E, 0x03, 0x00, 0x01, 0x21, 0x38, 0x7E}, 8},
        {0, {0x0C}, {0x7E, 0x7E, 0x7E, 0x0C, 0x14, 0x3A, 0x7E}, 1}, // leading flags
        {0, {0x0C}, {0x7E}, 5},                       // a lone flag never ends a frame
        {2, {0x0C}, Frame({0x0C}), 5},                // no such mode
    };
    for (const auto& c : cases) {
        Exchange x;
        x.AnswerWith(c.replyWire);
        std::memset(x.rsp.bytes, 0xAA, sizeof x.rsp.bytes);
        EXPECT_EQ(x.Get(c.request, 1000, c.mode), c.result) << "mode " << c.mode << " reply " << int(c.replyWire[0]);
        if (c.result == 8) {
            EXPECT_EQ(x.rsp.bytes[0], 0xAA) << "the NAK is not copied";
        }
        if (c.result == 2 && c.mode == 0) {
            EXPECT_EQ(x.rsp.bytes[0], 0x13);
            EXPECT_EQ(x.rsp.bytes[1], 0x0C);
        }
    }
}

TEST(GetPacket, DownloadModeWritesThreeFlagsFirst)
{
    Exchange x;
    x.AnswerWith(Frame({0x02}));
    ASSERT_EQ(x.Get({0x21}, 1000, DADAred::kModeDload), 1);
    ASSERT_EQ(x.peer.writes.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(x.peer.writes[static_cast<std::size_t>(i)], Bytes{0x7E});
    EXPECT_EQ(x.peer.writes[3], Frame({0x21}));
}

TEST(AsyncTxRx, ResponseInPiecesCompletesWithinTheTimeOut)
{
    Exchange x;
    const Bytes wire = Frame({0x00, 0x41, 0x42, 0x43, 0x44, 0x45});
    x.peer.onWrite = [&](const Bytes&) {
        x.peer.Send(Bytes(wire.begin(), wire.begin() + 3), 10);
        x.peer.Send(Bytes(wire.begin() + 3, wire.begin() + 5), 300);
        x.peer.Send(Bytes(wire.begin() + 5, wire.end()), 900);
    };
    const auto start = x.p.clock.NowMs();
    EXPECT_EQ(x.Get({0x00}), 1);
    EXPECT_EQ(x.link.LastResponseLength(), 8);
    EXPECT_GE(x.p.clock.NowMs() - start, 900u);
}

TEST(AsyncTxRx, TimeOutCoversTheWholeResponseNotTheGaps)
{
    Exchange x;
    const Bytes wire = Frame({0x00, 0x41});
    x.peer.onWrite = [&](const Bytes&) {
        x.peer.Send(Bytes(wire.begin(), wire.begin() + 1), 600);
        x.peer.Send(Bytes(wire.begin() + 1, wire.end()), 1200); // each gap under a second
    };
    const auto start = x.p.clock.NowMs();
    EXPECT_EQ(x.Get({0x00}, 1000), DADAred::kRxTimeout);
    const auto waited = x.p.clock.NowMs() - start;
    EXPECT_GT(waited, 1000u);
    EXPECT_LE(waited, 1003u);
}

TEST(AsyncTxRx, SilentPortTimesOutJustAfterTheTimeOut)
{
    Exchange x;
    const auto start = x.p.clock.NowMs();
    EXPECT_EQ(x.Get({0x0C}, 1000), DADAred::kRxTimeout);
    EXPECT_GT(x.p.clock.NowMs() - start, 1000u);
    EXPECT_LE(x.p.clock.NowMs() - start, 1003u);
}

TEST(AsyncTxRx, BytesPastTheAccumulationAreABadFrame)
{
    for (int mode : {DADAred::kModeDiag, DADAred::kModeDload}) {
        Exchange x;
        x.AnswerWith(Bytes(DADAred::kAccumSize + 1, 0x41));
        EXPECT_EQ(x.Get({0x0C}, 1000, mode), DADAred::kRxBadFrame);
        EXPECT_EQ(x.link.LastResponseLength(), 0);
        // A whole frame one byte longer than the longest is refused as well.
        Bytes over(DADAred::kMaxFrameBytes, 0x41);
        over.push_back(0x7E);
        x.AnswerWith(over);
        EXPECT_EQ(x.Get({0x0C}, 1000, mode), DADAred::kRxBadFrame);
    }
}

TEST(AsyncTxRx, LargestRepliesFullyEscapedAreTaken)
{
    // The data of a file read reply (the handset's largest) all 0x7E: every byte goes escaped.
    Bytes fileRead{0x4B, 0x13, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
    fileRead.resize(fileRead.size() + 2048, 0x7E);
    // The largest response record with every byte escaped: 0x7E throughout, a few 0x7D placed
    // so that the two check bytes are 0x7D and 0x7E as well.
    Bytes largest(kDiagRspSize - 2, 0x7E);
    for (std::size_t i : {2, 5, 6, 10})
        largest[largest.size() - 20 + i] = 0x7D;
    const std::uint16_t fcs = hdlc::Fcs(largest.data(), largest.size());
    ASSERT_EQ(fcs, 0x7E7D);
    struct Case {
        const char* what;
        Bytes payload;
        std::size_t leadingFlags;
        int mode;
    };
    const Case cases[] = {
        {"file read of 0x7E bytes", fileRead, 0, DADAred::kModeDiag},
        {"largest record, all escaped", largest, 1, DADAred::kModeDload},
        {"after a long idle run of flags", fileRead, 300, DADAred::kModeDiag},
    };
    for (const auto& c : cases) {
        Exchange x;
        Bytes wire(c.leadingFlags, 0x7E);
        const Bytes frame = Frame(c.payload);
        wire.insert(wire.end(), frame.begin(), frame.end());
        x.AnswerWith(wire);
        EXPECT_EQ(x.Get({c.payload[0]}, 1000, c.mode), DADAred::kRxOk) << c.what;
        ASSERT_EQ(x.link.LastResponseLength(), static_cast<int>(c.payload.size() + 2)) << c.what;
        EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), x.rsp.bytes)) << c.what;
    }
}

TEST(AsyncTxRx, LongValidResponseIsCutToTheRecord)
{
    Exchange x;
    Bytes payload(3000, 0x55);
    payload[0] = 0x4B;
    x.AnswerWith(Frame(payload));
    EXPECT_EQ(x.Get({0x4B}), 1);
    EXPECT_EQ(x.link.LastResponseLength(), static_cast<int>(kDiagRspSize));
}

TEST(AsyncTxRx, OnlyBytesAfterTheRequestCount)
{
    Exchange x;
    x.peer.Send(Frame({0x0C, 0x99})); // stale reply already queued before the request
    x.AnswerWith(Frame({0x0C, 0x01}));
    EXPECT_EQ(x.Get({0x0C}), 1);
    EXPECT_EQ(x.rsp.bytes[1], 0x01);
}

TEST(AsyncTxRx, TheFirstOfSeveralFramesInOneReadIsTheResponse)
{
    Exchange x;
    Bytes wire = Frame({0x0C, 0x01});
    const Bytes second = Frame({0x0C, 0x02});
    wire.insert(wire.end(), second.begin(), second.end());
    wire.insert(wire.end(), {0x41, 0x54}); // and the start of something else
    x.AnswerWith(wire);
    EXPECT_EQ(x.Get({0x0C}), 1);
    EXPECT_EQ(x.rsp.bytes[1], 0x01);
    EXPECT_EQ(x.link.m_PacketQue.size(), 1u);
    // What came with the response is never handed out later: not to a byte read on its own
    // (nor what arrived since), not as the next response.
    x.peer.Send({0x42});
    int got = 1;
    x.link.SioGetC(got);
    EXPECT_EQ(got, 0);
    x.AnswerWith(Frame({0x0C, 0x03}));
    EXPECT_EQ(x.Get({0x0C}), 1);
    EXPECT_EQ(x.rsp.bytes[1], 0x03);
}

TEST(LineLoss, HangUpEndsTheExchangeAtOnceAndEveryLaterOneUntilReopened)
{
    Exchange x;
    // The handset is pulled out 300 ms into the wait for its reply.
    x.peer.onWrite = [&](const Bytes&) {
        x.peer.Send(Bytes{0x7E, 0x0C}, 100);
        x.peer.line.HangUp(300);
    };
    auto start = x.p.clock.NowMs();
    EXPECT_EQ(x.Get({0x0C}, 5000), DADAred::kRxLineLost);
    EXPECT_LE(x.p.clock.NowMs() - start, 302u) << "not the 5-second time-out";
    EXPECT_EQ(x.link.LineLost(), 1);
    EXPECT_EQ(x.link.LineCause(), "handset disconnected (memory line: Input/output error)");

    // Nothing more is written or waited for.
    const auto writes = x.peer.writes.size();
    start = x.p.clock.NowMs();
    EXPECT_EQ(x.Get({0x0C}, 5000), DADAred::kRxLineLost);
    EXPECT_EQ(x.link.AsyncTxRx(&x.req, &x.rsp, 5000, DADAred::kModeDiag), DADAred::kRxLineLost);
    EXPECT_EQ(x.p.clock.NowMs(), start);
    EXPECT_EQ(x.peer.writes.size(), writes);

    // The device went with its line: a reopen fails and the loss stays the cause.
    EXPECT_EQ(x.link.SetComPort(COM1), 0);
    EXPECT_EQ(x.link.OpenError(), "no device at COM1 (No such file or directory)");
    EXPECT_EQ(x.link.LineCause(), "handset disconnected (memory line: Input/output error)");

    // Plugged in again: the reopened port exchanges as before.
    x.peer.line.Reconnect();
    x.AnswerWith(Frame({0x0C, 0x01}));
    ASSERT_EQ(x.link.SetComPort(COM1), 1);
    EXPECT_EQ(x.link.LineLost(), 0);
    EXPECT_EQ(x.link.LineCause(), "");
    EXPECT_EQ(x.Get({0x0C}), DADAred::kRxOk);
}

TEST(LineLoss, OpenFailureIsTheLineCause)
{
    test::TestPlatform p;
    test::ScriptedLine peer(p);
    peer.line.SetOpenFault(platform::PortCondition::Busy, EBUSY, "ModemManager, PID 612");
    DADAred link(&p.env);
    EXPECT_EQ(link.CommOpen(COM1, 38400), 0);
    EXPECT_EQ(link.OpenError(), "COM1 is held by another program (ModemManager, PID 612)");
    EXPECT_EQ(link.LineCondition(), platform::PortCondition::Busy);
    EXPECT_EQ(link.LineCause(), link.OpenError());
    EXPECT_EQ(link.LineLost(), 0) << "nothing was lost: the port never opened";
    peer.line.SetOpenFault(platform::PortCondition::Ok);
    EXPECT_EQ(link.CommOpen(COM1, 38400), 1);
    EXPECT_EQ(link.LineCause(), "");
}

TEST(FrameLog, TextFormAndLineBreaks)
{
    DADAred link;
    const Bytes shortRec{'R', 'X', ' ', ':', ' ', 0x7E, 0x0C, 0x14, 0x3A, 0x7E};
    EXPECT_EQ(link.StrToBin(shortRec.data(), static_cast<int>(shortRec.size())), "RX :  7E 0C 14 3A 7E");
    Bytes longRec{'R', 'X', ' ', ':', ' '};
    for (int i = 0; i < 27; ++i)
        longRec.push_back(static_cast<std::uint8_t>(i));
    const std::string text = link.StrToBin(longRec.data(), static_cast<int>(longRec.size()));
    EXPECT_EQ(text, "RX :  00 01 02 03 04 05 06 07 08 09 0A\r\n"
                    " 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19\r\n"
                    " 1A");
    EXPECT_EQ(DADAred::ConvBinToASCII(0xAF), "AF");
    const Bytes nak{0x7E, 0x03, 0x00, 0x01, 0x21, 0x38, 0x7E};
    EXPECT_STREQ(DADAred::AsciiMessage(nak.data(), 7), "7E 03 00 01 21 38 7E ");
    const Bytes many(200, 0x01);
    EXPECT_EQ(std::strlen(DADAred::AsciiMessage(many.data(), 200)), 480u);
}

TEST(FrameLog, KeepsTheLatestTwentyOldestFirst)
{
    Exchange x;
    std::uint8_t n = 0;
    x.peer.onWrite = [&](const Bytes&) { x.peer.Send(Frame({0x0C, n++})); };
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(x.Get({0x0C}), 1);
    ASSERT_EQ(x.link.m_PacketQue.size(), 20u);
    EXPECT_EQ(x.link.m_nQueCount, 20);
    EXPECT_EQ(x.link.m_PacketQue.front().substr(0, 11), "RX :  0C 01");
    EXPECT_EQ(x.link.m_PacketQue.back().substr(0, 11), "RX :  0C 14");
}

TEST(FrameLog, TextsOfReceivedFramesAsTheErrorLoginFileListsThem)
{
    Exchange x;
    Bytes payload{0x4B, 0x13, 0x04, 0x00};
    for (std::uint8_t i = 0; i < 20; ++i)
        payload.push_back(static_cast<std::uint8_t>(0x10 + i));
    Bytes wire{0x7E};
    const Bytes frame = Frame(payload);
    wire.insert(wire.end(), frame.begin(), frame.end());
    x.AnswerWith(wire);
    ASSERT_EQ(x.Get({0x4B}), 1);
    ASSERT_EQ(x.link.m_PacketQue.size(), 1u);
    // The record is kept as received; its text is the same whenever it is read.
    const std::string text = "RX :  7E 4B 13 04 00 10 11 12 13 14 15\r\n"
                             " 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 E7\r\n"
                             " 3F 7E";
    EXPECT_EQ(x.link.m_PacketQue[0], text);
    EXPECT_EQ(x.link.m_PacketQue.Texts(), std::vector<std::string>{text});
    EXPECT_EQ(x.link.StrToBin(x.link.m_pLogBuf, x.link.m_nLogLen), text);
    std::vector<std::string> iterated;
    for (const auto& line : x.link.m_PacketQue)
        iterated.push_back(line);
    EXPECT_EQ(iterated, std::vector<std::string>{text});
}

TEST(FrameLog, RecordIsCutToTheLogBuffer)
{
    Exchange x;
    Bytes big(4090, 0x41); // with its check bytes and flag just inside the accumulation
    big[0] = 0x4B;
    x.AnswerWith(Frame(big));
    EXPECT_EQ(x.Get({0x4B}), 1);
    EXPECT_EQ(x.link.m_nLogLen, DADAred::kLogBufSize);
}

TEST(ErrorLoginFile, ExactBytesNextToTheModule)
{
    const std::string dir = ::testing::TempDir() + "tn6200_login";
    std::filesystem::create_directories(dir);
    Exchange x;
    x.p.env.modulePath = dir + "/libTN6200.so";
    x.AnswerWith(Frame({0x0C}));
    ASSERT_EQ(x.Get({0x0C}), 1);
    EXPECT_EQ(x.link.MakeErrorLoginFile("Location : X\r\n\r\nContents : Y", 9), 1);
    EXPECT_EQ(test::ReadFileText(dir + "/error_login_COM10.txt"),
              "MODEL : TN6200\r\n\r\nDATE : 2007.2.23  9:5:7\r\n\r\nLocation : X\r\n\r\nContents : Y\r\n"
              "RX :  0C 14 3A 7E\r\n");
    // A second failure on the same port replaces the file; an empty log leaves three lines.
    DADAred fresh(&x.p.env);
    EXPECT_EQ(fresh.MakeErrorLoginFile("E", 9), 1);
    EXPECT_EQ(test::ReadFileText(dir + "/error_login_COM10.txt"), "MODEL : TN6200\r\n\r\nDATE : 2007.2.23  9:5:7\r\n\r\nE\r\n");
}

} // namespace
} // namespace tn6200
