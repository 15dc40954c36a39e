#include "tn6200/async.h"

#include "transport/hdlc.h"

namespace tn6200 {

CAsync& CAsync::EncodeFrame(const std::uint8_t* payload, int count)
{
    m_nTxLen = 0;
    if (count < 0 || count > static_cast<int>(kDiagReqSize) || (count > 0 && payload == nullptr))
        return *this;
    m_nTxLen = static_cast<int>(hdlc::Encode(payload, static_cast<std::size_t>(count), m_TxBuf, sizeof m_TxBuf));
    return *this;
}

int CAsync::DecodeFrame(const std::uint8_t* frame, int count)
{
    m_nRxLen = 0;
    if (count <= 0 || frame == nullptr)
        return hdlc::ResidueOk(m_RxBuf, 0) ? 1 : 0;
    // The unstuffed form is never longer than the input; a longer input than the buffer is
    // cut (the transport never hands one over).
    const std::size_t n = count > kRxBufSize ? static_cast<std::size_t>(kRxBufSize) : static_cast<std::size_t>(count);
    m_nRxLen = static_cast<int>(hdlc::Unstuff(frame, n, m_RxBuf));
    return hdlc::ResidueOk(m_RxBuf, static_cast<std::size_t>(m_nRxLen)) ? 1 : 0;
}

int CAsync::EscapeByte(std::uint8_t in, std::uint8_t& out)
{
    if (in == hdlc::kFlag || in == hdlc::kEscape) {
        out = static_cast<std::uint8_t>(in ^ hdlc::kEscapeXor);
        return 1;
    }
    out = in;
    return 0;
}

std::uint16_t CAsync::CrcUpdate(std::uint16_t crc, std::uint8_t b) { return hdlc::CrcUpdate(crc, b); }

} // namespace tn6200
