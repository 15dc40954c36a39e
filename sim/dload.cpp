// Download mode (after 0x3A): the flash-download protocol. NOR: initialize (0x21), erase the
// code area (0x22) and the data area (0x25), burn 2048-byte blocks at big-endian offsets
// (0x23), finalize (0x24); every request is acknowledged with 0x02 or refused with a NAK
// (0x03, the reason high byte first). NAND, under strict echo: initialize with the geometry
// (0x30), block check (0x34), block erase (0x33), page write (0x32); every reply echoes the
// command code with a status byte at 1 (0 = done). Reset (0x0A) acknowledges, then the handset
// restarts into DM mode running what was flashed (see sim/test_image.h for the label).
#include "sim/test_image.h"
#include "sim/virtual_handset.h"

#include <algorithm>

namespace tn6200::sim {

namespace {

constexpr std::uint8_t kAck = 0x02;
constexpr std::uint8_t kNak = 0x03;
// NAK reasons.
constexpr std::uint16_t kNakInvalidLen = 3;
constexpr std::uint16_t kNakTooLarge = 5;

constexpr std::size_t kBurnData = 2048;
constexpr std::size_t kBurnRequest = 6 + kBurnData;
constexpr std::size_t kUnit = 256;
constexpr std::size_t kEraseDataLong = 548;
constexpr std::size_t kNandHeader = 20;
constexpr std::size_t kNandWriteRequest = kNandHeader + kNandRecordBytes;
constexpr std::uint8_t kNandOk = 0;
constexpr std::uint8_t kNandFailed = 1;
// How long after answering the download's reset a handset that needs the operator switches off.
constexpr std::uint64_t kSwitchOffMs = 200;
// The most pages a configured NAND device may have (the handset keeps a flag per page).
constexpr std::uint64_t kMaxNandPages = 1u << 24;

Reply Ack() { return std::vector<std::uint8_t>{kAck}; }

Reply NakReply(std::uint16_t reason)
{
    return std::vector<std::uint8_t>{kNak, static_cast<std::uint8_t>(reason >> 8),
                                     static_cast<std::uint8_t>(reason & 0xFF)};
}

FlashStore& Flash(VirtualHandset& h) { return h.State().flash; }

Reply Initialize(VirtualHandset& h, const Reader&)
{
    ++Flash(h).initializes;
    return Ack();
}

Reply EraseCode(VirtualHandset& h, const Reader&)
{
    auto& f = Flash(h);
    ++f.codeErases;
    f.imageLength = 0;
    f.kept.clear();
    f.labelDir.clear();
    f.labelHasIds = false;
    return Ack();
}

// 0x25: the code alone, or the code and 547 zero bytes.
Reply EraseData(VirtualHandset& h, const Reader& req)
{
    if (req.Size() != 1 && req.Size() != kEraseDataLong)
        return NakReply(kNakInvalidLen);
    ++Flash(h).dataErases;
    h.EraseDataArea();
    return Ack();
}

// 0x23: offset at 1 (big-endian), length in 256-byte units at 5, 2048 data bytes at 6.
Reply Burn(VirtualHandset& h, const Reader& req)
{
    if (req.Size() != kBurnRequest)
        return NakReply(kNakInvalidLen);
    const std::uint32_t offset = req.U32Be(1);
    const std::size_t units = req.U8(5);
    if (units == 0 || units * kUnit > kBurnData)
        return NakReply(kNakInvalidLen);
    const std::size_t length = units * kUnit;
    if (std::uint64_t{offset} + length > 0xFFFFFFFFull)
        return NakReply(kNakTooLarge);
    auto& f = Flash(h);
    const auto data = req.Bytes(6, length);
    // Keep the image's first bytes as they were burnt; the rest is only counted.
    const std::size_t keep = h.Config().flashKeepBytes;
    if (offset < keep) {
        const std::size_t n = std::min(length, keep - offset);
        if (f.kept.size() < offset + n)
            f.kept.resize(offset + n, 0xFF);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), f.kept.begin() + offset);
    }
    if (offset == 0) {
        if (auto label = ImageLabel(data))
            f.labelDir = *label;
        const auto ids = ImageCheckHeader(data);
        f.labelHasIds = ids.has_value();
        if (ids) {
            f.labelEfsId1 = ids->id1;
            f.labelEfsId2 = ids->id2;
        }
    }
    f.imageLength = std::max<std::uint32_t>(f.imageLength, offset + static_cast<std::uint32_t>(length));
    ++f.blocksBurned;
    return Ack();
}

Reply Finalize(VirtualHandset& h, const Reader&)
{
    ++Flash(h).finalizes;
    return Ack();
}

// 0x0A: acknowledged; then the handset restarts running what was flashed (its software
// directory and file-system identification values are the image's), in the mode a restart
// brings it to. One that needs the operator stays off, its port gone, until restarted.
Reply Reset(VirtualHandset& h, const Reader&)
{
    auto& f = Flash(h);
    if (!f.labelDir.empty())
        f.runningDir = f.labelDir;
    if (f.labelHasIds) {
        h.Config().efs.fsId1 = f.labelEfsId1;
        h.Config().efs.fsId2 = f.labelEfsId2;
    }
    f.labelDir.clear();
    f.labelHasIds = false;
    f.nandReady = false;
    f.firstPageSeen = false;
    // A handset that could no longer start comes back in download mode until it was given an
    // image; any other comes back in its restart mode.
    const bool imageGiven = f.blocksBurned > 0 || f.pagesWritten > 0;
    const Mode mode =
        h.Config().startMode == Mode::Download && !imageGiven ? Mode::Download : h.Config().restartMode;
    RestartHandset(h, mode);
    if (const std::uint32_t off = h.Config().rebootAfterFlashMs; off > 0) {
        ++f.offAfterFlash;
        // The answer goes out; then the handset switches off.
        h.PortGoneBetween(h.Now() + kSwitchOffMs, h.Now() + off);
        h.GoSilentUntil(h.Now() + off + h.Config().restartMs, mode);
    }
    return Ack();
}

// ---- NAND ----

struct NandRequest {
    std::uint32_t address = 0;
    std::uint32_t block = 0;
    std::uint32_t page = 0;
    bool blockAligned = false;
    bool pageAligned = false;
    bool inRange = false;
};

NandRequest Locate(VirtualHandset& h, const Reader& req)
{
    const auto& c = h.Config();
    NandRequest n;
    n.address = req.U32(1);
    const std::uint64_t pageSize = c.nandPageSize;
    const std::uint64_t blockSize = pageSize * c.nandPagesPerBlock;
    if (pageSize == 0 || blockSize == 0)
        return n;
    n.block = static_cast<std::uint32_t>(n.address / blockSize);
    n.page = static_cast<std::uint32_t>((n.address % blockSize) / pageSize);
    n.blockAligned = n.address % blockSize == 0;
    n.pageAligned = n.address % pageSize == 0;
    // Within the device, and within what the handset set up at its initialize.
    const auto& f = h.State().flash;
    n.inRange = n.block < c.nandBlocks && n.block < f.blockErased.size() &&
                (std::uint64_t{n.block} + 1) * c.nandPagesPerBlock <= f.pageUsed.size();
    return n;
}

bool IsBad(VirtualHandset& h, std::uint32_t block)
{
    const auto& bad = h.Config().nandBadBlocks;
    return std::find(bad.begin(), bad.end(), block) != bad.end();
}

// The reply to every NAND request: the command code, the status, the device, the bad-block
// flag at 6 and the geometry at 7, 11 and 15.
Reply NandReply(VirtualHandset& h, std::uint8_t code, std::uint8_t status, bool bad = false)
{
    const auto& c = h.Config();
    Writer w;
    w.U8(code).U8(status).Zeros(3).U8(1).U8(bad ? 1 : 0);
    w.U32(c.nandBlocks).U32(c.nandPagesPerBlock).U32(c.nandPageSize).U8(1);
    return w.Take();
}

Reply NandInitialize(VirtualHandset& h, const Reader& req)
{
    auto& f = Flash(h);
    const auto& c = h.Config();
    if (req.Size() != kNandHeader || std::uint64_t{c.nandBlocks} * c.nandPagesPerBlock > kMaxNandPages) {
        f.nandReady = false;
        return NandReply(h, 0x30, kNandFailed);
    }
    f.nandReady = true;
    f.firstPageSeen = false;
    f.erasedBlocks.clear();
    f.pagesWritten = 0;
    f.nandPages.clear();
    f.nandKeptBytes = 0;
    f.blockErased.assign(c.nandBlocks, false);
    f.pageUsed.assign(std::size_t{c.nandBlocks} * c.nandPagesPerBlock, false);
    return NandReply(h, 0x30, kNandOk);
}

Reply NandBlockCheck(VirtualHandset& h, const Reader& req)
{
    const NandRequest n = Locate(h, req);
    if (!Flash(h).nandReady || req.Size() != kNandHeader || !n.blockAligned || !n.inRange)
        return NandReply(h, 0x34, kNandFailed);
    return NandReply(h, 0x34, kNandOk, IsBad(h, n.block));
}

Reply NandBlockErase(VirtualHandset& h, const Reader& req)
{
    const NandRequest n = Locate(h, req);
    auto& f = Flash(h);
    if (!f.nandReady || req.Size() != kNandHeader || !n.blockAligned || !n.inRange || IsBad(h, n.block))
        return NandReply(h, 0x33, kNandFailed);
    const std::uint32_t ppb = h.Config().nandPagesPerBlock;
    f.blockErased[n.block] = true;
    std::fill_n(f.pageUsed.begin() + static_cast<std::ptrdiff_t>(std::size_t{n.block} * ppb), ppb, false);
    f.erasedBlocks.push_back(n.block);
    return NandReply(h, 0x33, kNandOk);
}

// A page is written once after its block was erased; bad blocks take nothing.
Reply NandPageWrite(VirtualHandset& h, const Reader& req)
{
    const NandRequest n = Locate(h, req);
    auto& f = Flash(h);
    if (!f.nandReady || req.Size() != kNandWriteRequest || !n.pageAligned || !n.inRange || IsBad(h, n.block) ||
        !f.blockErased[n.block])
        return NandReply(h, 0x32, kNandFailed);
    const std::size_t index = std::size_t{n.block} * h.Config().nandPagesPerBlock + n.page;
    if (f.pageUsed[index])
        return NandReply(h, 0x32, kNandFailed);
    f.pageUsed[index] = true;
    ++f.pagesWritten;
    auto record = req.Bytes(kNandHeader, kNandRecordBytes);
    if (!f.firstPageSeen) {
        f.firstPageSeen = true;
        if (auto label = ImageLabel(record))
            f.labelDir = *label;
    }
    if (f.nandKeptBytes + record.size() <= h.Config().flashKeepBytes) {
        f.nandKeptBytes += record.size();
        f.nandPages[n.address] = std::move(record);
    }
    return NandReply(h, 0x32, kNandOk);
}

} // namespace

void InstallDload(VirtualHandset& h)
{
    h.OnDloadCommand(0x21, Initialize);
    h.OnDloadCommand(0x22, EraseCode);
    h.OnDloadCommand(0x23, Burn);
    h.OnDloadCommand(0x24, Finalize);
    h.OnDloadCommand(0x25, EraseData);
    h.OnDloadCommand(0x0A, Reset);
    h.OnDloadCommand(0x30, NandInitialize);
    h.OnDloadCommand(0x32, NandPageWrite);
    h.OnDloadCommand(0x33, NandBlockErase);
    h.OnDloadCommand(0x34, NandBlockCheck);
}

} // namespace tn6200::sim
