// The user-data erase of the script download (caller modes 0 and 1): the user's folders, the
// downloaded media and their catalogues go, in a fixed order with a pause before the handset's
// file system takes the next removal. What each removal answers is not looked at: a handset
// without one of these files or folders is as good as one that had it.
#include "jobs/script_process.h"

#include "download/dl_common.h"
#include "efs/efs_basic.h"
#include "nv/call_history.h"
#include "nv/script_parser.h"
#include "ui/common_process.h"

namespace tn6200 {

namespace {

enum class Removal { Tree, File, Folder };

struct EraseStep {
    Removal what;
    const char* path;
    bool progressStep;
};

constexpr int kEraseWaitMs = 500;

// After the phone book (or the call-history read that stands in for its removal).
constexpr EraseStep kEraseSteps[] = {
    {Removal::Tree, "sms", true},
    {Removal::Tree, "mms", true},
    {Removal::Tree, "sch", true},
    {Removal::Tree, "alarm", true},
    {Removal::Tree, "brew/16452/mp", false},
    {Removal::Tree, "brew/16452/ms", false},
    {Removal::Tree, "brew/16452/mf", true},
    {Removal::Tree, "brew/16452/lk/mp", false},
    {Removal::Tree, "brew/16452/lk/mf", true},
    {Removal::File, "1kHz_0dB_LR_128k.mp3", false},
    {Removal::File, "my_music/1kHz_0dB_LR_128k.mp3", false},
    {Removal::Folder, "pim", false},
    {Removal::Folder, "sms", false},
    {Removal::Folder, "mms", false},
    {Removal::Folder, "sch", false},
    {Removal::Folder, "alarm", false},
    {Removal::Folder, "brew/16452/mp", false},
    {Removal::Folder, "brew/16452/ms", false},
    {Removal::Folder, "brew/16452/mf", false},
    {Removal::Folder, "brew/16452/lk/mp", false},
    {Removal::Folder, "brew/16452/lk/mf", false},
    {Removal::File, "dload/aodCatalog.dat", false},
    {Removal::File, "dload/aodplaylist.zkpl", false},
    {Removal::File, "dload/efs_music.dat", false},
    {Removal::File, "dload/image.dat", false},
    {Removal::File, "dload/myringtone.dat", false},
    {Removal::File, "dload/mysound.dat", false},
    {Removal::File, "dload/pl_mgr.dat", false},
    {Removal::File, "dload/sd_image.dat", false},
    {Removal::File, "dload/sd_music.dat", false},
    {Removal::File, "dload/sd_sound.dat", false},
    {Removal::File, "dload/sd_video.dat", false},
    {Removal::File, "dload/video.dat", false},
};

} // namespace

void CScriptProcess::EraseUserData()
{
    dl_.RecordStep("DXX20");
    Status("User Data Erasing...");
    Note("DXX20 user data erase");
    if (!shared_.flagA) {
        efs_.EfsDeleteAll("pim");
        Sleep(kEraseWaitMs);
    } else {
        // The lifetime call totals of the call-history file are read first, to be put back
        // after the script.
        callHistoryRead_ = ReadCallHistory() == 1;
        if (!callHistoryRead_) {
            Note("call-history read failed: the call timers will not be restored");
            Message("Total Call time read fail!!");
        }
        // The previous owner's contacts and groups go all the same: only the call-history file
        // stays under "pim".
        efs_.EfsDeleteAll("pim", kCallHistoryFile);
        Sleep(kEraseWaitMs);
        Note(std::string("pim emptied but for ") + kCallHistoryFile + " (the lifetime call timers)");
    }
    for (const EraseStep& s : kEraseSteps) {
        switch (s.what) {
        case Removal::Tree:
            efs_.EfsDeleteAll(s.path);
            break;
        case Removal::File:
            efs_.EfsUnlink(s.path);
            break;
        case Removal::Folder:
            efs_.EfsRmdir(s.path);
            break;
        }
        Sleep(kEraseWaitMs);
        if (s.progressStep)
            progress_.Step();
    }
    script_.RunBuiltInLine();
}

} // namespace tn6200
