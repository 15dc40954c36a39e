// What the stepped upgrade and the board download give the handset after its NV items: the
// host's PRL, its ERI file, the board's test tone and the Brew content, then the host's script.
// Before the PRL and the script the handset is given a code it takes (its own, the job's or the
// factory code): the flash may have locked it again or left it the factory code.
#include "jobs/upgrade_download.h"

#include "download/dl_common.h"
#include "jobs/script_process.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"

namespace tn6200 {

namespace {
constexpr int kAfterScriptMs = 4000;
} // namespace

int CUpgradeDownload::RestoreHostFiles(const UpgradeArgs& args, const HostFileSteps& steps)
{
    if (!args.prlPath.empty()) {
        int r = link_.SendSpcForWriteBack();
        if (r != 1)
            return upgrade_error::kServiceUnlock + r;
        dl_.RecordStep("DXX08");
        r = dl_.WritePrlList(args.prlSlot, args.prlPath);
        if (r != 1)
            return upgrade_error::kSteppedPrlWrite + r;
    }
    if (steps.fileSystemContent) {
        if (!args.eriPath.empty()) {
            dl_.RecordStep("DXX10");
            if (dl_.WriteEri(args.eriPath) != 1)
                return upgrade_error::kEriWrite;
        }
        if (steps.testTone && dl_.PutResourceFile(kToneResource, kToneType, kTonePath) != 0)
            return upgrade_error::kToneMissing;
        if (scriptProcess_.WriteBrewContent(args.scriptPath, link_.m_nComIndex) != 1)
            return upgrade_error::kBrewContent;
    }
    if (!args.scriptPath.empty()) {
        int r = link_.SendSpcForWriteBack();
        if (r != 1)
            return upgrade_error::kServiceUnlock + r;
        dl_.RecordStep("DXX18");
        r = scriptProcess_.ScriptDownProcess(args.scriptPath);
        if (r != 1)
            return upgrade_error::kSteppedScript + r;
        packets_.WaitModeReset(kAfterScriptMs);
    }
    return 1;
}

} // namespace tn6200
