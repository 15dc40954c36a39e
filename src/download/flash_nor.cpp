// FlashNor: the NOR sequence — download mode, initialize, erase, burn the image block by block,
// finalize, reset, and wait for the handset to restart.
#include "download/dl_common.h"

#include "phone/diag_link.h"
#include "ui/common_process.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tn6200 {

namespace {
constexpr int kLongRestartSeconds = 120;
constexpr int kShortRestartSeconds = 25;

// Formats a value as "0x" and uppercase hex digits, so 4096 gives "0x1000". The longest result,
// "0x" with eight digits and the terminator, takes 11 of the 16 bytes.
std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}
} // namespace

int CDLCommon::BurnNorImage()
{
    Status("Burning ...");
    progress_.ShowSizeFields(true);
    // The range counts only whole blocks, so an image ending in a part block takes one more Step
    // than the range holds.
    progress_.SetRange(static_cast<int>(m_nImageSize / dload::kBurnBlockSize));
    progress_.SetText(kFieldDone, "0x0");
    progress_.SetText(kFieldTotal, Hex(m_nImageSize));
    std::vector<std::uint8_t> block(dload::kBurnBlockSize);
    std::uint32_t offset = 0;
    while (offset < m_nImageSize) {
        // The last chunk takes only what is left. For example, a 1000-byte image sent in 512-byte
        // blocks goes as 512 bytes and then 488.
        const std::size_t length = std::min<std::size_t>(dload::kBurnBlockSize, m_nImageSize - offset);
        // A file changed since it was loaded ends the burn: what it holds now is not the image.
        if (!ReadImage(offset, std::span<std::uint8_t>(block).first(length))) {
            LeaveDownloadMode(false);
            return 0;
        }
        const int r = Send(dload::BuildBurn(link_.m_Req, offset, std::span<const std::uint8_t>(block).first(length)),
                           dload::kTimeoutBurn);
        // The Done field shows the offset of the block just sent, before it is judged, so a
        // refused block's offset stays on screen.
        progress_.SetText(kFieldDone, Hex(offset));
        progress_.UpdateElapsed();
        // JudgeBurn has already left download mode or reopened the port by itself, so nothing more
        // is undone here.
        if (!JudgeBurn(r))
            return 0;
        offset += static_cast<std::uint32_t>(length);
        progress_.Step();
    }
    progress_.ShowSizeFields(false);
    return 1;
}

int CDLCommon::FlashNor(bool keepDataArea)
{
    if (!HasImage())
        return kErrImageOpen;
    imageProblem_.clear();
    Detail(m_strImageName);
    RecordStep("DXX21");
    if (!EnterDownloadSession())
        return kErrModeSwitch;
    progress_.m_bJobFlag1 = true;

    Status("Initialize ...");
    if (!Exchange(dload::BuildCodeOnly(link_.m_Req, dload::kInitialize), dload::kTimeoutInitialize))
        return kErrInitialize;
    progress_.Step();

    Status("Erasing ...");
    Detail(" ");
    if (!Exchange(dload::BuildCodeOnly(link_.m_Req, dload::kEraseCode), dload::kTimeoutErase))
        return kErrErase;
    // With keepDataArea set, only the code area is erased and the data area survives the flash.
    if (!keepDataArea && !Exchange(dload::BuildCodeOnly(link_.m_Req, dload::kEraseData), dload::kTimeoutErase))
        return kErrErase;
    progress_.Step();

    Detail(m_strImageName);
    if (!BurnNorImage())
        return kErrBurn;

    Status("Finalize ...");
    if (!Acknowledged(Send(dload::BuildCodeOnly(link_.m_Req, dload::kFinalize), dload::kTimeoutFinalize))) {
        LeaveDownloadMode(true);
        return kErrFinalize;
    }
    progress_.Step();
    progress_.m_bJobFlag2 = true;
    // Strict echo is cleared here so that any later JudgeBurn on this link takes the
    // plain-acknowledgement path.
    link_.m_bStrictEcho = 0;

    if (!SendReset())
        return kErrReset;
    link_.ClosePort();
    // The reset takes the handset out of download mode, so the flag is cleared before the restart
    // wait.
    link_.m_bDloadMode = 0;
    // Caller modes 0 and 1 wait up to 120 seconds for the restart, and every other mode waits 25.
    RestartWait(m_nCallerMode == 0 || m_nCallerMode == 1 ? kLongRestartSeconds : kShortRestartSeconds);
    return kOk;
}

} // namespace tn6200
