#pragma once
// The request and response records that every exchange fills and reads. Byte 0 is the command
// code; every other field is read and written through bounds-checked builders and parsers.
#include <cstddef>
#include <cstdint>

namespace tn6200 {

inline constexpr std::size_t kDiagReqSize = 3016;
inline constexpr std::size_t kDiagRspSize = 2512;

struct diag_req_type {
    std::uint8_t bytes[kDiagReqSize];
};
struct diag_rsp_type {
    std::uint8_t bytes[kDiagRspSize];
};
// The same bytes, in the form GetPacket takes.
using diag_req_pkt_type = diag_req_type;
using diag_rsp_pkt_type = diag_rsp_type;

// Port index: 0 is COM1, 255 is COM256.
enum COMM_PORT : int {
    COM1 = 0,
    COM256 = 255,
};

} // namespace tn6200
