/*
 * Builds and parses the legacy file-system diagnostic packets that read the call-history file and
 * write it back. Between the two, KeepLifetimeTotals zeroes every 4-byte word but two. A read
 * answer becomes a valid block only when it carries data, and a block that is not valid yields no
 * write request.
 */
#include "nv/call_history.h"

#include <algorithm>
#include <cstring>

namespace tn6200 {

namespace {

constexpr std::size_t kNameLength = sizeof(kCallHistoryFile); // with its zero: 21
constexpr std::size_t kReadLengthAt = 5;
constexpr std::size_t kReadDataAt = 11;
constexpr std::size_t kTotalsA = 4;
constexpr std::size_t kTotalsB = 10;

void Append(std::vector<std::uint8_t>& v, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

void AppendName(std::vector<std::uint8_t>& v)
{
    v.insert(v.end(), kCallHistoryFile, kCallHistoryFile + kNameLength);
}

} // namespace

std::vector<std::uint8_t> BuildCallHistoryRead()
{
    // The request is the command, the read-file subcommand, a 0 byte and the name length, followed
    // by the name with its terminating zero.
    std::vector<std::uint8_t> req{kLegacyFsCmd, kLegacyFsReadFile, 0, static_cast<std::uint8_t>(kNameLength)};
    AppendName(req);
    return req;
}

bool ParseCallHistoryRead(std::span<const std::uint8_t> response, CallHistoryBlock& block)
{
    block = CallHistoryBlock{};
    if (response.size() < kReadDataAt || response[0] != kLegacyFsCmd)
        return false;
    // The data length is a little-endian 16-bit value at bytes 5 and 6. The size check above keeps
    // both bytes in range and keeps the subtraction below from wrapping.
    const std::size_t length = response[kReadLengthAt] | (response[kReadLengthAt + 1] << 8);
    // An answer without data (no such file, or a handset that refused the read) holds no
    // totals: writing it back would empty the call-history file.
    if (length == 0 || length > response.size() - kReadDataAt)
        return false;
    block.length = std::min(length, kCallHistoryMax);
    std::memcpy(block.data.data(), response.data() + kReadDataAt, block.length);
    block.valid = true;
    return true;
}

void KeepLifetimeTotals(CallHistoryBlock& block)
{
    const std::size_t length = std::min(block.length, kCallHistoryMax);
    // Word 4 (bytes 16 to 19) and word 10 (bytes 40 to 43) are kept only when whole. With length
    // 42, word 10 would end at byte 44, so its two bytes are zeroed like the rest.
    for (std::size_t off = 0; off < length; off += 4) {
        const std::size_t value = off / 4;
        if (value == kTotalsA || value == kTotalsB)
            if (off + 4 <= length)
                continue;
        std::memset(block.data.data() + off, 0, std::min<std::size_t>(4, length - off));
    }
}

std::vector<std::uint8_t> BuildCallHistoryWrite(const CallHistoryBlock& block)
{
    if (!block.valid)
        return {};
    const auto length = static_cast<std::uint32_t>(std::min(block.length, kCallHistoryMax));
    std::vector<std::uint8_t> req{kLegacyFsCmd, kLegacyFsWriteFile, 0, 0, 1};
    Append(req, length, 4);
    Append(req, 0x00FF, 2);
    req.push_back(1);
    req.push_back(0);
    req.push_back(static_cast<std::uint8_t>(kNameLength));
    AppendName(req);
    // The length appears twice: as a 32-bit value in the header and as a 16-bit value just before
    // the data.
    Append(req, length, 2);
    req.insert(req.end(), block.data.begin(), block.data.begin() + length);
    return req;
}

std::optional<std::uint8_t> ParseCallHistoryWriteStatus(std::span<const std::uint8_t> response)
{
    constexpr std::size_t kStatusAt = 2;
    // The answer is accepted only when it echoes the command and the write subcommand; the caller
    // decides what the status byte means.
    if (response.size() <= kStatusAt || response[0] != kLegacyFsCmd || response[1] != kLegacyFsWriteFile)
        return std::nullopt;
    return response[kStatusAt];
}

} // namespace tn6200
