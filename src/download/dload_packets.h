#pragma once
// The download-mode packets of the flash download engine, and the few DM-mode requests its
// helpers send: one builder per request (fills a request record, returns the length to send)
// and one parser per response field the engine reads. The NOR burn packet carries its offset
// big-endian; the NAND packets carry a little-endian header.
#include "phone/packet_cursor.h"
#include "tn6200/diag_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tn6200::dload {

// Download-mode command codes.
inline constexpr std::uint8_t kInitialize = 0x21;
inline constexpr std::uint8_t kEraseCode = 0x22;
inline constexpr std::uint8_t kBurn = 0x23;
inline constexpr std::uint8_t kFinalize = 0x24;
inline constexpr std::uint8_t kEraseData = 0x25;
inline constexpr std::uint8_t kReset = 0x0A;
inline constexpr std::uint8_t kNandInitialize = 0x30;
inline constexpr std::uint8_t kNandPageWrite = 0x32;
inline constexpr std::uint8_t kNandBlockErase = 0x33;
inline constexpr std::uint8_t kNandBlockCheck = 0x34;
// DM-mode requests of the engine's helpers.
inline constexpr std::uint8_t kMakerQuery = 0xFA;
inline constexpr std::uint8_t kLegacyFs = 0x59;
inline constexpr std::uint8_t kFolderOperation = 0x0D;

// Sizes.
inline constexpr std::size_t kBurnBlockSize = 2048;   // data bytes of one 0x23 packet
inline constexpr std::size_t kBurnUnit = 256;         // the unit of its length field
inline constexpr std::uint8_t kBurnPad = 0x1A;        // fills the unused tail of the data area
inline constexpr int kBurnLength = 6 + 2048;          // 2054
inline constexpr int kEraseDataLongLength = 548;      // 0x25 as EraseDataArea sends it
inline constexpr int kResetLength = 5;
inline constexpr std::size_t kNandRecordSize = 528;   // one page record of a NAND image
inline constexpr int kNandHeaderLength = 20;
inline constexpr int kNandPageWriteLength = 20 + 528; // 548
inline constexpr int kMakerQueryLength = 5;
inline constexpr std::size_t kMaxFolderName = 255;    // the name's length travels in one byte

// Time-outs (ms).
inline constexpr int kTimeoutInitialize = 10000;
inline constexpr int kTimeoutErase = 300000;
inline constexpr int kTimeoutBurn = 2000;
inline constexpr int kTimeoutFinalize = 10000;
inline constexpr int kTimeoutReset = 2000;
inline constexpr int kTimeoutNandInitialize = 10000;
inline constexpr int kTimeoutNandBlock = 5000;
inline constexpr int kTimeoutFolder = 10000;

// The NAND geometry as the handset reports it and every NAND request carries it.
struct NandGeometry {
    std::uint32_t blocks = 0;        // total blocks
    std::uint32_t pagesPerBlock = 0;
    std::uint32_t pageSize = 0;      // bytes; the unit of NAND addresses
};

// ---- builders: each returns the request length ----

// A download-mode request that is its code alone (0x21, 0x22, 0x24, and 0x25 as FlashNor sends
// it).
int BuildCodeOnly(diag_req_type& req, std::uint8_t code);
// 0x25 as EraseDataArea sends it: the code and 547 zero bytes.
int BuildEraseDataLong(diag_req_type& req);
// 0x23: the block's byte offset at 1 (big-endian), its length in 256-byte units (rounded up)
// at 5, then the 2048-byte data area: the block, the rest 0x1A. A block longer than 2048
// bytes is cut to 2048.
int BuildBurn(diag_req_type& req, std::uint32_t offset, std::span<const std::uint8_t> block);
// 0x0A: the code and four zero bytes.
int BuildReset(diag_req_type& req);
// The 20-byte NAND header: code at 0, address at 1 (little-endian), device at 5, 0 at 6, the
// geometry at 7, 11 and 15, 1 at 19. Used for 0x30 (address and geometry 0), 0x34 and 0x33.
int BuildNand(diag_req_type& req, std::uint8_t code, std::uint32_t address, std::uint8_t device,
              const NandGeometry& geometry);
// 0x32: the NAND header for the page address, then one 528-byte page record at 20 (a shorter
// record is padded with 0xFF, the value of erased flash).
int BuildNandPageWrite(diag_req_type& req, std::uint32_t address, std::uint8_t device, const NandGeometry& geometry,
                       std::span<const std::uint8_t> record);
// 0xFA: the 16-bit selector at 1; bytes 3 and 4 zero.
int BuildMakerQuery(diag_req_type& req, std::uint16_t selector);
// 0x59 0x0D: the name's length at 2 and its bytes from 3 (cut to 255 bytes).
int BuildFolderCommand(diag_req_type& req, std::string_view name);

// ---- parsers ----

// The geometry at 7, 11 and 15 of a 0x30 reply.
std::optional<NandGeometry> ParseNandGeometry(const PacketReader& rsp);
// Byte 6 of a 0x34 reply is 1 when the block is bad.
bool IsBadBlockReply(const PacketReader& rsp);
// The 32-bit value at 4 of a 0xFA reply.
std::optional<std::uint32_t> ParseMakerValue(const PacketReader& rsp);

// Flash addresses of a NAND block and of a page in it.
std::uint32_t NandBlockAddress(std::uint32_t block, const NandGeometry& g);
std::uint32_t NandPageAddress(std::uint32_t block, std::uint32_t page, const NandGeometry& g);
// Whether a reported geometry can be worked with: at least one page of at least one byte per
// block, at most 65536 blocks of at most 4096 pages, and every address within 32 bits.
bool IsUsableGeometry(const NandGeometry& g);

} // namespace tn6200::dload
