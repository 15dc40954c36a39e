// The board download: a bare board gets its firmware the stepped upgrade's way (NV items read,
// saved, written back), then the host's PRL, and for NOR images the ERI, the built-in test tone
// and the Brew content; then the script. It ends without a reset.
#include "jobs/upgrade_download.h"

#include "download/dl_common.h"
#include "jobs/script_process.h"
#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "ui/common_process.h"

#include <cstdio>

namespace tn6200 {

namespace {
constexpr const char* kBoardResultText = "Board Download OK";
} // namespace

int CUpgradeDownload::BoardPass(const UpgradeArgs& args)
{
    progress_.OpenProgress();
    char title[32];
    std::snprintf(title, sizeof title, "COM%d: Board DL", link_.m_nComIndex + 1);
    progress_.SetTitle(title);
    progress_.ShowSizeFields(false);
    int r = SteppedReadToPc(args);
    if (r != 1)
        return r;

    const bool nand = dl_.IsNandImage();
    r = nand ? dl_.FlashNand() : dl_.FlashNor();
    if (r != 1)
        return upgrade_error::kFlashNand + r;

    r = ReconnectAndWriteBackNv();
    if (r != 1)
        return r;

    // The handset's file system takes the ERI, the tone and the Brew content only on NOR boards.
    r = RestoreHostFiles(args, {.fileSystemContent = !nand, .testTone = true});
    if (r != 1)
        return r;
    progress_.CloseProgress();
    return 1;
}

JobOutcome CUpgradeDownload::BoardDownload(const UpgradeArgs& args) { return OutcomeOf(RunBoardDownload(args)); }

int CUpgradeDownload::RunBoardDownload(const UpgradeArgs& args)
{
    const int started = Start(args);
    if (started != 1)
        return started;
    if (!args.scriptPath.empty() && !scriptProcess_.KeyFilesReady())
        return location::kSteppedConnect + location::kDetailNoKeyFiles;
    // Start cleared them; the board download reads no protected items and runs no script
    // download of its own.
    shared_.protectedRead = true;
    for (;;) {
        const int r = BoardPass(args);
        if (r != 1)
            return r;
        if (!ShowSuccess(kBoardResultText))
            return 1;
    }
}

} // namespace tn6200
