#pragma once
// The frame builder and checker: payload, byte-stuffed, then the 16-bit frame check sequence
// (RFC 1662) and a closing 0x7E.
#include "tn6200/diag_types.h"
#include "tn6200/export.h"

#include <cstdint>

namespace tn6200 {

class TN6200_API CAsync {
public:
    // The transmit buffer holds the stuffed form of the largest request record (every byte
    // escaped, plus the two check bytes escaped and the closing flag).
    static constexpr int kTxBufSize = 2 * static_cast<int>(kDiagReqSize) + 5;
    // The receive buffer holds the unstuffed form of the longest frame the transport takes (the
    // largest response record with every byte escaped).
    static constexpr int kRxBufSize = 2 * static_cast<int>(kDiagRspSize);

    CAsync() = default;

    // Build the frame for count payload bytes into m_TxBuf; m_nTxLen is its length. A count
    // outside 0..kDiagReqSize builds nothing (m_nTxLen 0).
    CAsync& EncodeFrame(const std::uint8_t* payload, int count);
    // Unstuff count received bytes (no leading or closing flag) into m_RxBuf; 1 when the
    // frame check holds, 0 otherwise. m_RxBuf keeps the unstuffed bytes in both cases.
    int DecodeFrame(const std::uint8_t* frame, int count);
    // 1 and out = in ^ 0x20 for 0x7D and 0x7E; else 0 and out = in.
    static int EscapeByte(std::uint8_t in, std::uint8_t& out);
    static std::uint16_t CrcUpdate(std::uint16_t crc, std::uint8_t b);

    int m_nTxLen = 0;
    int m_nRxLen = 0;
    std::uint8_t m_TxBuf[kTxBufSize] = {};
    std::uint8_t m_RxBuf[kRxBufSize] = {};
};

} // namespace tn6200
