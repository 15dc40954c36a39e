// FlashNand: the NAND sequence under strict echo — initialize (the handset's geometry), then
// the main region and the EFS region block by block (check, erase, write the page records the
// file holds, skipping bad blocks), reset, and the mode-reset wait. The image file is read one
// 528-byte record at a time (a file changed since it was loaded ends the burn).
#include "download/dl_common.h"

#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"

#include <algorithm>
#include <cstdio>

namespace tn6200 {

namespace {
constexpr int kReopenPauseMs = 1000;
constexpr int kAfterReopenMs = 500;
constexpr int kModeResetMs = 40000;
constexpr const char* kCaption = "TN6200";

std::string Hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

int CDLCommon::NandInitialize()
{
    Status("NAND Image Initialize ...");
    m_nNandDevice = 1;
    const int length = dload::BuildNand(link_.m_Req, dload::kNandInitialize, 0,
                                        static_cast<std::uint8_t>(m_nNandDevice), dload::NandGeometry{});
    if (!Exchange(length, dload::kTimeoutNandInitialize))
        return 0;
    // Every later address and loop bound comes from these values: a geometry that cannot be
    // right fails the step instead of running away.
    const auto g = dload::ParseNandGeometry(link_.Reply(link_.m_Rsp));
    if (!g || !dload::IsUsableGeometry(*g)) {
        Debug("NAND geometry not usable");
        return 0;
    }
    m_nNandBlocks = g->blocks;
    m_nPagesPerBlock = g->pagesPerBlock;
    m_nPageSize = g->pageSize;
    progress_.Step();
    return 1;
}

CDLCommon::NandLayout CDLCommon::PlanNand() const
{
    const std::uint64_t ppb = m_nPagesPerBlock;
    const std::uint64_t records = (std::uint64_t{m_nImageSize} + dload::kNandRecordSize - 1) / dload::kNandRecordSize;
    const std::uint64_t efsFirstRecord = ppb * kEfsRegionFirstBlock;
    NandLayout plan;
    // The main region takes the records of its first 1998 blocks; those up to the EFS region's
    // start are the layout's gap and are not written.
    plan.mainRecords = std::min<std::uint64_t>(records, ppb * kMainRegionBlocks);
    plan.efsRecords = records > efsFirstRecord ? records - efsFirstRecord : 0;
    // With every block good: the main region's blocks on the device, and the blocks from the
    // EFS region's start to the device's end.
    const std::uint64_t mainPages = ppb * std::min<std::uint64_t>(kMainRegionBlocks, m_nNandBlocks);
    const std::uint64_t efsPages =
        m_nNandBlocks > kEfsRegionFirstBlock ? ppb * (m_nNandBlocks - kEfsRegionFirstBlock) : 0;
    plan.fits = plan.mainRecords <= mainPages && plan.efsRecords <= efsPages;
    return plan;
}

bool CDLCommon::NandRegion(const NandRegionSpan& region, std::uint64_t& position, bool& endOfFile, int& badBlocks)
{
    const dload::NandGeometry g = Geometry();
    const auto device = static_cast<std::uint8_t>(m_nNandDevice);
    std::uint8_t record[dload::kNandRecordSize];
    std::uint64_t written = 0;
    auto failed = [this] {
        LeaveDownloadMode(false);
        return false;
    };
    // The main region grows by one block for each bad block; neither region runs past the
    // device's last block.
    for (std::uint32_t block = region.firstBlock;; ++block) {
        const std::uint64_t end = region.growWithBadBlocks
                                      ? std::uint64_t{region.endBlock} + static_cast<std::uint64_t>(badBlocks)
                                      : std::uint64_t{region.endBlock};
        if (block >= end || block >= m_nNandBlocks)
            break;
        // Bad blocks pushed the region's records past the blocks that are its own.
        if (written < region.records && block >= region.writeLimit)
            break;
        const std::uint32_t address = dload::NandBlockAddress(block, g);
        if (!Exchange(dload::BuildNand(link_.m_Req, dload::kNandBlockCheck, address, device, g),
                      dload::kTimeoutNandBlock))
            return failed();
        if (dload::IsBadBlockReply(link_.Reply(link_.m_Rsp))) {
            if (++badBlocks > kBadBlockWarningCount && !shared_.noProgress && env_.op != nullptr)
                env_.op->MessageBox(kTooManyBadBlocks, kCaption, platform::kMbOk);
            continue;
        }
        if (!Exchange(dload::BuildNand(link_.m_Req, dload::kNandBlockErase, address, device, g),
                      dload::kTimeoutNandBlock))
            return failed();
        for (std::uint32_t page = 0; page < m_nPagesPerBlock; ++page) {
            if (endOfFile) {
                progress_.Step();
                progress_.UpdateElapsed();
                break;
            }
            const std::size_t got = position < m_nImageSize
                                        ? static_cast<std::size_t>(std::min<std::uint64_t>(sizeof record, m_nImageSize - position))
                                        : 0;
            if (got == 0) {
                endOfFile = true;
                break;
            }
            if (!ReadImage(position, std::span<std::uint8_t>(record, got)))
                return failed();
            position += got;
            const std::uint32_t pageAddress = dload::NandPageAddress(block, page, g);
            if (!Exchange(dload::BuildNandPageWrite(link_.m_Req, pageAddress, device, g,
                                                    std::span<const std::uint8_t>(record, got)),
                          dload::kTimeoutNandBlock))
                return failed();
            ++written;
            progress_.Step();
            progress_.SetText(kFieldDone, Hex(pageAddress));
            progress_.UpdateElapsed();
        }
    }
    // Every record of the region written, or the image did not fit its good blocks.
    if (written < region.records) {
        Debug("NAND region not written whole");
        return failed();
    }
    return true;
}

int CDLCommon::BurnNandImage()
{
    Status("NAND Image Burning ...");
    // An image larger than the device's regions is refused before the first erase.
    const NandLayout plan = PlanNand();
    if (!plan.fits) {
        Debug("NAND image larger than the device");
        LeaveDownloadMode(false);
        return 0;
    }
    m_nNandDevice = 1;
    progress_.ShowSizeFields(true);
    progress_.SetRange(static_cast<int>(m_nImageSize / dload::kNandRecordSize));
    progress_.SetText(kFieldDone, "0x0");
    progress_.SetText(kFieldTotal, Hex(m_nImageSize));
    std::uint64_t position = 0;
    int badBlocks = 0;
    bool endOfFile = false;
    // Main records never go past the EFS region's start: the EFS region would erase them.
    const std::uint32_t efsStartBlock = std::min(kEfsRegionFirstBlock, m_nNandBlocks);
    if (!NandRegion({0, kMainRegionBlocks, true, efsStartBlock, plan.mainRecords}, position, endOfFile, badBlocks))
        return 0;

    // The EFS region's records begin at the start of block 2048 in the file.
    const std::uint64_t efsStart = std::uint64_t{m_nPagesPerBlock} * kEfsRegionFirstBlock * dload::kNandRecordSize;
    position = efsStart;
    endOfFile = false;
    progress_.ShowSizeFields(true);
    Status("NAND EFS Image Burning ...");
    if (!NandRegion({kEfsRegionFirstBlock, m_nNandBlocks, false, m_nNandBlocks, plan.efsRecords}, position,
                    endOfFile, badBlocks))
        return 0;
    progress_.ShowSizeFields(false);
    return 1;
}

int CDLCommon::FlashNand()
{
    if (!HasImage())
        return kErrImageOpen;
    imageProblem_.clear();
    Detail(m_strImageName);
    RecordStep("DXX21");
    if (!EnterDownloadSession())
        return kErrModeSwitch;
    progress_.m_bJobFlag1 = true;

    link_.m_bStrictEcho = 1;
    if (!NandInitialize()) {
        link_.m_bStrictEcho = 0;
        return kErrNandInitialize;
    }
    if (!BurnNandImage()) {
        link_.m_bStrictEcho = 0;
        return kErrNandBurn;
    }
    link_.ClosePort();
    Sleep(kReopenPauseMs);
    link_.OpenPort(link_.m_nComIndex);
    Sleep(kAfterReopenMs);
    link_.m_bStrictEcho = 0;
    progress_.m_bJobFlag2 = true;

    if (!SendReset())
        return kErrReset;
    link_.ClosePort();
    link_.m_bDloadMode = 0;
    packets_.WaitModeReset(kModeResetMs);
    return kOk;
}

} // namespace tn6200
