/*
 * Encodes download-mode requests into a diag_req_type record through PacketWriter at fixed byte
 * offsets, and reads the few reply fields the engine needs through PacketReader. Each builder
 * writes its fields, pads any fixed-length tail and returns how many bytes to send. NAND requests
 * share the 20-byte header from BuildNand, which BuildNandPageWrite extends with one record.
 * Parsers return nullopt when PacketReader yields no value for a field, and IsUsableGeometry
 * bounds the geometry so the address helpers' 32-bit products stay in range.
 */
#include "download/dload_packets.h"

#include <algorithm>

namespace tn6200::dload {

namespace {
constexpr std::size_t kBurnOffsetAt = 1;
constexpr std::size_t kBurnUnitsAt = 5;
constexpr std::size_t kBurnDataAt = 6;
constexpr std::size_t kNandAddressAt = 1;
constexpr std::size_t kNandDeviceAt = 5;
constexpr std::size_t kNandZeroAt = 6;
constexpr std::size_t kNandBlocksAt = 7;
constexpr std::size_t kNandPagesAt = 11;
constexpr std::size_t kNandPageSizeAt = 15;
constexpr std::size_t kNandOneAt = 19;
constexpr std::size_t kNandRecordAt = 20;
constexpr std::size_t kBadFlagAt = 6;
constexpr std::size_t kMakerValueAt = 4;
constexpr std::uint8_t kErasedByte = 0xFF;
constexpr std::uint32_t kMaxBlocks = 65536;
constexpr std::uint32_t kMaxPagesPerBlock = 4096;
} // namespace

int BuildCodeOnly(diag_req_type& req, std::uint8_t code)
{
    PacketWriter(req).U8(0, code);
    return 1;
}

int BuildEraseDataLong(diag_req_type& req)
{
    PacketWriter(req).U8(0, kEraseData).Fill(1, kEraseDataLongLength - 1);
    return kEraseDataLongLength;
}

int BuildBurn(diag_req_type& req, std::uint32_t offset, std::span<const std::uint8_t> block)
{
    // After the cut the unit count is at most 8, so it fits the single length byte.
    if (block.size() > kBurnBlockSize)
        block = block.first(kBurnBlockSize);
    // Rounds up to whole 256-byte units: a 300-byte block gives (300+255)/256 = 2, and a full
    // 2048-byte block gives 8.
    const auto units = static_cast<std::uint8_t>((block.size() + kBurnUnit - 1) / kBurnUnit);
    // The whole data area is first filled with 0x1A and only then overwritten by the block; in the
    // reverse order the padding would erase the data.
    PacketWriter(req)
        .U8(0, kBurn)
        .U8(kBurnOffsetAt, static_cast<std::uint8_t>(offset >> 24))
        .U8(kBurnOffsetAt + 1, static_cast<std::uint8_t>(offset >> 16))
        .U8(kBurnOffsetAt + 2, static_cast<std::uint8_t>(offset >> 8))
        .U8(kBurnOffsetAt + 3, static_cast<std::uint8_t>(offset))
        .U8(kBurnUnitsAt, units)
        .Fill(kBurnDataAt, kBurnBlockSize, kBurnPad)
        .Bytes(kBurnDataAt, block);
    // The full 2054 bytes are sent whatever the block's size, since the tail is padding.
    return kBurnLength;
}

int BuildReset(diag_req_type& req)
{
    PacketWriter(req).U8(0, kReset).Fill(1, kResetLength - 1);
    return kResetLength;
}

int BuildNand(diag_req_type& req, std::uint8_t code, std::uint32_t address, std::uint8_t device,
              const NandGeometry& geometry)
{
    PacketWriter(req)
        .U8(0, code)
        .U32(kNandAddressAt, address)
        .U8(kNandDeviceAt, device)
        .U8(kNandZeroAt, 0)
        .U32(kNandBlocksAt, geometry.blocks)
        .U32(kNandPagesAt, geometry.pagesPerBlock)
        .U32(kNandPageSizeAt, geometry.pageSize)
        .U8(kNandOneAt, 1);
    return kNandHeaderLength;
}

int BuildNandPageWrite(diag_req_type& req, std::uint32_t address, std::uint8_t device, const NandGeometry& geometry,
                       std::span<const std::uint8_t> record)
{
    if (record.size() > kNandRecordSize)
        record = record.first(kNandRecordSize);
    BuildNand(req, kNandPageWrite, address, device, geometry);
    // Same order as the burn packet: fill with 0xFF first, then copy the record over the front.
    PacketWriter(req).Fill(kNandRecordAt, kNandRecordSize, kErasedByte).Bytes(kNandRecordAt, record);
    return kNandPageWriteLength;
}

int BuildMakerQuery(diag_req_type& req, std::uint16_t selector)
{
    PacketWriter(req).U8(0, kMakerQuery).U16(1, selector).U8(3, 0).U8(4, 0);
    return kMakerQueryLength;
}

int BuildFolderCommand(diag_req_type& req, std::string_view name)
{
    if (name.size() > kMaxFolderName)
        name = name.substr(0, kMaxFolderName);
    PacketWriter(req)
        .U8(0, kLegacyFs)
        .U8(1, kFolderOperation)
        .U8(2, static_cast<std::uint8_t>(name.size()))
        .Bytes(3, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    // Length is the name plus three header bytes: for "abc" it is 6.
    return static_cast<int>(name.size()) + 3;
}

std::optional<NandGeometry> ParseNandGeometry(const PacketReader& rsp)
{
    const auto blocks = rsp.U32(kNandBlocksAt);
    const auto pages = rsp.U32(kNandPagesAt);
    const auto size = rsp.U32(kNandPageSizeAt);
    // Only absent fields are rejected here; a zero value passes and is left to IsUsableGeometry.
    if (!blocks || !pages || !size)
        return std::nullopt;
    return NandGeometry{*blocks, *pages, *size};
}

bool IsBadBlockReply(const PacketReader& rsp) { return rsp.U8(kBadFlagAt) == std::uint8_t{1}; }

std::optional<std::uint32_t> ParseMakerValue(const PacketReader& rsp)
{
    if (!rsp.IsCode(kMakerQuery))
        return std::nullopt;
    return rsp.U32(kMakerValueAt);
}

std::uint32_t NandBlockAddress(std::uint32_t block, const NandGeometry& g)
{
    // With 64 pages of 2048 bytes, block 10 is at 10 × 64 × 2048 = 1310720.
    return block * g.pagesPerBlock * g.pageSize;
}

std::uint32_t NandPageAddress(std::uint32_t block, std::uint32_t page, const NandGeometry& g)
{
    return NandBlockAddress(block, g) + page * g.pageSize;
}

bool IsUsableGeometry(const NandGeometry& g)
{
    // These caps keep the 64-bit product below 2^60 for any 32-bit page size, so it cannot
    // overflow.
    if (g.blocks == 0 || g.blocks > kMaxBlocks || g.pagesPerBlock == 0 || g.pagesPerBlock > kMaxPagesPerBlock ||
        g.pageSize == 0)
        return false;
    const std::uint64_t bytes = std::uint64_t{g.blocks} * g.pagesPerBlock * g.pageSize;
    // 2048 blocks × 64 pages × 2048 bytes = 2^28 passes; a total of exactly 2^32 also passes,
    // since every block's address is still below it.
    return bytes <= (std::uint64_t{1} << 32);
}

} // namespace tn6200::dload
