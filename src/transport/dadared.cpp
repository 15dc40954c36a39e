#include "tn6200/dadared.h"

#include "platform/environment.h"
#include "platform/serial_port.h"
#include "transport/hdlc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tn6200 {

namespace {
constexpr char kLogPrefix[] = "RX : ";
constexpr int kLogPrefixLen = 5;
constexpr int kReadChunk = 1024;
// The longest single wait for input: a wait ends at once when bytes arrive, so this bounds
// only how far a time-out can be overrun on a clock that runs faster than the line's.
constexpr int kWaitSliceMs = 20;
} // namespace

// The accumulation of the response under way, kept from one exchange to the next so that an
// exchange allocates nothing.
struct DADAred::Receiver {
    hdlc::FrameSplitter acc{static_cast<std::size_t>(kAccumSize), static_cast<std::size_t>(kMaxLeadingFlags)};
};

DADAred::DADAred(platform::Environment* env)
    : CCommPort(env), m_pLogBuf(new std::uint8_t[kLogBufSize]()), m_pReceiver(std::make_unique<Receiver>())
{
}

DADAred::~DADAred()
{
    Close();
    delete[] m_pLogBuf;
}

int DADAred::CommOpen(COMM_PORT port, int baud)
{
    if (m_bOpen)
        return 1;
    LoadSettings();
    SelectPort(port);
    m_Settings.dwBaudRate = static_cast<std::uint32_t>(baud);
    if (!Open())
        return 0;
    // Watching for the flag character is implicit here: the receive loop waits on the line.
    m_nRxCount = 0;
    m_nRxPos = 0;
    return 1;
}

int DADAred::SetComPort(COMM_PORT port)
{
    if (m_bOpen) {
        SaveSettings();
        Close();
    }
    SelectPort(port);
    if (!Open())
        return 0;
    m_nRxCount = 0;
    m_nRxPos = 0;
    return 1;
}

int DADAred::SetComBaudRate(unsigned long baud)
{
    m_Settings.dwBaudRate = static_cast<std::uint32_t>(baud);
    m_dcb.BaudRate = static_cast<std::uint32_t>(baud);
    return SetupBCD();
}

int DADAred::SetupBCD()
{
    if (!m_pPort)
        return 0;
    platform::LineSettings s;
    s.baud = m_dcb.BaudRate;
    s.dataBits = m_dcb.ByteSize;
    s.parity = m_dcb.Parity;
    s.stopBits = m_dcb.StopBits;
    if (m_pPort->Apply(s))
        return 1;
    NoteLineFault();
    return 0;
}

int DADAred::SetComBufSize(int in, int out)
{
    // The driver sizes its own queues; the request only has to name sensible sizes.
    return (m_bOpen && in > 0 && out > 0) ? 1 : 0;
}

void DADAred::CommClose() { Close(); }

void DADAred::Clear()
{
    Purge();
    m_bPurgeOwed = false;
    m_nRxCount = 0;
    m_nRxPos = 0;
}

void DADAred::EndResponse()
{
    // The purge that ends a response and the one that starts the next request would follow
    // each other: the one before the request is done, and this one only when somebody reads
    // the line before then.
    m_bPurgeOwed = true;
    m_nRxCount = 0;
    m_nRxPos = 0;
}

void DADAred::SioSendS(const std::uint8_t* bytes, int length) { Write(bytes, length); }

char DADAred::SioGetC(int& got)
{
    if (m_bPurgeOwed)
        Clear();
    if (m_nRxPos >= m_nRxCount) {
        m_nRxCount = ReadAvailable(m_ReadBuf, kReadChunk);
        Env().clock->SleepMs(0);
        m_nRxPos = 0;
        if (m_nRxCount < 1) {
            m_nRxCount = 0;
            got = 0;
            return static_cast<char>(0x9C);
        }
    }
    got = 1;
    return static_cast<char>(m_ReadBuf[m_nRxPos++]);
}

int DADAred::SendData(const diag_req_type* request, int length, int mode)
{
    if (request == nullptr)
        return 0;
    m_Async.EncodeFrame(request->bytes, std::clamp(length, 0, static_cast<int>(kDiagReqSize)));
    MessageFetch();
    Clear();
    if (m_Async.m_nTxLen == 0)
        return 0;
    if (mode == kModeDload) {
        const std::uint8_t flag = hdlc::kFlag;
        for (int i = 0; i < 3; ++i)
            Write(&flag, 1);
    }
    return Write(m_Async.m_TxBuf, m_Async.m_nTxLen) > 0 ? 1 : 0;
}

bool DADAred::Refill(int ms)
{
    m_nRxCount = 0;
    m_nRxPos = 0;
    if (!WaitForInput(ms))
        return false;
    m_nRxCount = ReadAvailable(m_ReadBuf, static_cast<int>(sizeof m_ReadBuf));
    return !LineLost();
}

int DADAred::AsyncTxRx(const diag_req_type* request, diag_rsp_type* response, int timeoutMs, int mode)
{
    m_nLastRspLen = 0;
    if (request == nullptr || response == nullptr || (mode != kModeDiag && mode != kModeDload))
        return kRxTimeout;
    auto& clock = *Env().clock;
    const std::uint64_t start = clock.NowMs();
    const std::uint64_t limit = static_cast<std::uint64_t>(std::max(0, clock.TimeoutMs(timeoutMs)));
    hdlc::FrameSplitter& acc = m_pReceiver->acc;
    acc.Reset();
    // Called without a request first: what came after the last response is not this one.
    if (m_bPurgeOwed)
        Clear();

    // Whole runs of received bytes go to the splitter; flags before any data beyond the few it
    // keeps (they belong to the frame's record) are an idle line and are not stored, so that
    // they never crowd out the frame.
    for (;;) {
        if (m_nRxPos < m_nRxCount) {
            std::size_t used = 0;
            const auto ev = acc.Take(m_ReadBuf + m_nRxPos, static_cast<std::size_t>(m_nRxCount - m_nRxPos), used);
            m_nRxPos += static_cast<int>(used);
            if (ev == hdlc::FrameSplitter::Event::Overflow) {
                // More than the accumulation holds before a closing flag: never stored, reported
                // as a bad frame in either mode (no valid response is that long).
                EndResponse();
                return kRxBadFrame;
            }
            if (ev == hdlc::FrameSplitter::Event::Frame)
                break;
            continue;
        }
        // Nothing left to hand out: wait for input (a wait ends as soon as bytes arrive), read
        // what came. The time-out covers the whole response.
        const std::uint64_t elapsed = clock.NowMs() - start;
        const int wait = elapsed > limit ? 0 : static_cast<int>(std::min<std::uint64_t>(limit - elapsed + 1, kWaitSliceMs));
        // A line that hung up answers nothing more: no use waiting out the time-out.
        if (!Refill(wait))
            return kRxLineLost;
        if (m_nRxCount == 0 && clock.NowMs() - start > limit)
            return kRxTimeout;
    }

    if (acc.IsDloadBadCheckNak())
        return kRxDloadBadFcs;

    // The raw record: "RX : " and the frame as received, cut to the log buffer.
    std::memcpy(m_pLogBuf, kLogPrefix, kLogPrefixLen);
    const int logBytes = std::min<int>(static_cast<int>(acc.Size()), kLogBufSize - kLogPrefixLen);
    std::memcpy(m_pLogBuf + kLogPrefixLen, acc.Data(), static_cast<std::size_t>(logBytes));
    m_nLogLen = kLogPrefixLen + logBytes;
    AddPacketQue(m_pLogBuf, m_nLogLen);

    const std::size_t lead = acc.LeadingFlags();
    const std::size_t rest = acc.Size() - lead; // closing flag included
    if (rest > static_cast<std::size_t>(kMaxFrameBytes)) {
        EndResponse();
        return kRxBadFrame;
    }
    // A frame that fails its check is a bad frame in either mode: its bytes cannot be trusted,
    // not even its command code.
    if (!m_Async.DecodeFrame(acc.Data() + lead, static_cast<int>(rest - 1))) {
        EndResponse();
        return kRxBadFrame;
    }
    // The response record holds the decoded frame, cut to the record.
    const int n = std::min<int>(m_Async.m_nRxLen, static_cast<int>(kDiagRspSize));
    std::memcpy(response->bytes, m_Async.m_RxBuf, static_cast<std::size_t>(n));
    m_nLastRspLen = n;
    EndResponse();
    if (n == 0)
        return kRxOtherCode;
    const std::uint8_t code = response->bytes[0];
    if (code == request->bytes[0])
        return kRxOk;
    if (mode == kModeDload && code == 0x02)
        return kRxOk;
    return kRxOtherCode;
}

int DADAred::GetPacket(const diag_req_pkt_type* request, diag_rsp_pkt_type* response, int length,
                       int timeoutMs, int mode)
{
    if (!m_bOpen)
        return kRxPortClosed;
    if (!LineLost())
        SendData(request, length, mode);
    if (LineLost()) {
        m_nLastRspLen = 0;
        return kRxLineLost;
    }
    return AsyncTxRx(request, response, timeoutMs, mode);
}

int DADAred::MessageFetch()
{
    if (Env().pump)
        Env().pump();
    return 1;
}

void DADAred::AddPacketQue(const std::uint8_t* record, int length)
{
    m_nQueCount = static_cast<int>(m_PacketQue.size());
    m_PacketQue.Add(record, static_cast<std::size_t>(std::max(length, 0)));
}

std::string DADAred::StrToBin(const std::uint8_t* record, int length) const
{
    return FrameRecordText(record, length);
}

std::string DADAred::ConvBinToASCII(std::uint8_t b)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string{kHex[b >> 4], kHex[b & 0xF]};
}

const char* DADAred::AsciiMessage(const std::uint8_t* bytes, int length)
{
    static thread_local char buf[160 * 3 + 1];
    int n = std::clamp(length, 0, 160);
    if (bytes == nullptr)
        n = 0;
    for (int i = 0; i < n; ++i)
        std::snprintf(buf + i * 3, 4, "%02X ", bytes[i]);
    buf[n * 3] = '\0';
    return buf;
}

void DADAred::DSleep(int ms)
{
    auto& clock = *Env().clock;
    const std::uint64_t start = clock.NowMs();
    while (clock.NowMs() - start <= static_cast<std::uint64_t>(std::max(ms, 0)))
        clock.SleepMs(1);
}

} // namespace tn6200
