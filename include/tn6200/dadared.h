#pragma once
// The serial transport: sends one request as a frame, collects bytes until one response frame
// is complete, checks it, copies it out and classifies it. Keeps a text log of the last 20
// received frames for the error login file. A host may construct and use it directly.
#include "tn6200/async.h"
#include "tn6200/comm_port.h"
#include "tn6200/diag_types.h"
#include "tn6200/export.h"
#include "tn6200/frame_log.h"

#include <memory>
#include <string>

namespace tn6200 {

class TN6200_API DADAred : public CCommPort {
public:
    // Results of AsyncTxRx and GetPacket.
    enum : int {
        kRxOk = 1,          // a frame whose command code matches the request's
        kRxOtherCode = 2,   // a frame with another command code
        kRxBadFrame = 3,    // the frame failed its check or was too long
        kRxTimeout = 5,     // no complete frame within the time-out (or an unknown mode)
        kRxDloadBadFcs = 8, // the download-mode bad-check negative acknowledgement
        kRxPortClosed = -1, // GetPacket only
        kRxLineLost = -2,   // the line hung up or its device went away: nothing more is sent or
                            // received until the port is opened again (LineCause says why)
    };
    static constexpr int kModeDiag = 0;
    static constexpr int kModeDload = 1;
    static constexpr int kLogBufSize = 4096;
    // The longest frame taken (from its first data byte to its closing flag): the largest
    // response record with every byte escaped, then the flag.
    static constexpr int kMaxFrameBytes = 2 * static_cast<int>(kDiagRspSize) + 1;
    // Flags kept ahead of a frame; further ones are an idle line and are not stored.
    static constexpr int kMaxLeadingFlags = 4;
    static constexpr int kAccumSize = kMaxLeadingFlags + kMaxFrameBytes;
    static constexpr int kMaxQueue = 20;

    explicit DADAred(platform::Environment* env = nullptr);
    ~DADAred() override;

    int CommOpen(COMM_PORT port, int baud);
    int SetComPort(COMM_PORT port);
    int SetComBaudRate(unsigned long baud);
    int SetupBCD();
    int SetComBufSize(int in, int out);
    void CommClose();
    // Purges the port and forgets the bytes read and not yet handed out.
    void Clear();
    void SioSendS(const std::uint8_t* bytes, int length);
    // The next received byte (the purge owed since the last response comes first).
    char SioGetC(int& got);
    int SendData(const diag_req_type* request, int length, int mode);
    int AsyncTxRx(const diag_req_type* request, diag_rsp_type* response, int timeoutMs, int mode);
    int GetPacket(const diag_req_pkt_type* request, diag_rsp_pkt_type* response, int length,
                  int timeoutMs, int mode);
    int MessageFetch();
    // Keeps a raw record in the frame log (its text is made when the log is read).
    void AddPacketQue(const std::uint8_t* record, int length);
    // The text of a raw record (FrameRecordText).
    std::string StrToBin(const std::uint8_t* record, int length) const;
    static std::string ConvBinToASCII(std::uint8_t b);
    // Dump text of at most 160 bytes; the buffer is reused by the next call on this thread.
    static const char* AsciiMessage(const std::uint8_t* bytes, int length);
    void DSleep(int ms);
    void WaitRsp(int) {}
    // Writes "error_login_COM<n>.txt" (mode 0600, the service code in the frames masked) next
    // to the module, or in the configuration folder when the module's folder cannot be written
    // (the operator is told where); 1 when written. writtenTo receives the file's path.
    int MakeErrorLoginFile(const std::string& errorText, int port);
    int MakeErrorLoginFile(const std::string& errorText, int port, std::string* writtenTo);

    // Bytes of the last response copied to the caller (payload and the two check bytes).
    int LastResponseLength() const { return m_nLastRspLen; }

    CAsync m_Async;
    int m_nRxCount = 0;
    int m_nRxPos = 0;
    std::uint8_t m_ReadBuf[2048] = {};
    FrameLog m_PacketQue;
    int m_nQueCount = 0;
    int m_nLogLen = 0;
    std::uint8_t* m_pLogBuf = nullptr;

private:
    struct Receiver;
    // Forgets the bytes read and not yet handed out; the port's purge is owed (done by the next
    // request's Clear, or before a byte is read on its own).
    void EndResponse();
    // Waits up to ms for input, then reads what came into m_ReadBuf; false when the line is
    // gone.
    bool Refill(int ms);

    int m_nLastRspLen = 0;
    bool m_bPurgeOwed = false;
    std::unique_ptr<Receiver> m_pReceiver;
};

} // namespace tn6200
