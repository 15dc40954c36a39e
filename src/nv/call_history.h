#pragma once
// The handset's call-history file "pim/call_hist_nv.dat", read and written back through the
// legacy file-system command (0x59) so that the lifetime call totals survive a user-data
// erase. Pure builders and parsers; the exchange is the caller's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tn6200 {

inline constexpr std::uint8_t kLegacyFsCmd = 0x59;
inline constexpr std::uint8_t kLegacyFsReadFile = 4;
inline constexpr std::uint8_t kLegacyFsWriteFile = 5;
inline constexpr char kCallHistoryFile[] = "pim/call_hist_nv.dat";
inline constexpr std::size_t kCallHistoryMax = 100;
inline constexpr int kCallHistoryTimeoutMs = 1000;
inline constexpr int kCallHistoryWriteTries = 4;

struct CallHistoryBlock {
    std::array<std::uint8_t, kCallHistoryMax> data{};
    std::size_t length = 0;
    bool valid = false; // filled by a read answer from this handset
};

// 0x59, 4, 0, name length with its zero, the name and its zero.
std::vector<std::uint8_t> BuildCallHistoryRead();

// The answer to the read (decoded frame without its check bytes): code 0x59, 16-bit data
// length at 5, data at 11; up to 100 bytes are kept. False, with the block marked not valid,
// for a different code or an answer shorter than it says.
bool ParseCallHistoryRead(std::span<const std::uint8_t> response, CallHistoryBlock& block);

// Zero every 32-bit value of the block except values 4 and 10 (the lifetime totals); bytes of
// a last partial value are zeroed too.
void KeepLifetimeTotals(CallHistoryBlock& block);

// 0x59, 5, 0, 0, 1, 32-bit length, 16-bit 0x00FF, 1, 0, name length 21, the name with its zero,
// 16-bit length, the block. Empty when the block was not read from the handset: writing it
// would put another handset's (or no) data into the file.
std::vector<std::uint8_t> BuildCallHistoryWrite(const CallHistoryBlock& block);

// The answer to the write: its status byte (at 2; 0 = written), or nothing when the answer is
// not the legacy write's (another code or operation, or too short).
std::optional<std::uint8_t> ParseCallHistoryWriteStatus(std::span<const std::uint8_t> response);

} // namespace tn6200
