// Copying one of the library's own resources to a handset file: the bytes (embedded, or the
// service centre's replacement file) go into a file of a private temporary folder, which the
// file-system layer then writes to the handset.
#include "download/dl_common.h"

#include "download/resource_table.h"
#include "efs/efs_basic.h"
#include "phone/diag_link.h"
#include "platform/temp_folder.h"

#include <cstdio>
#include <fstream>

namespace tn6200 {

int CDLCommon::PutResourceFile(int resourceId, std::string_view type, const std::string& handsetPath)
{
    m_strResourceError.clear();
    const ResourceBytes res = LoadResource(env_.profile, resourceId, type, shared_.placeholderKeys);
    if (res.load != ResourceLoad::Ok) {
        m_strResourceError = res.reason;
        Debug(res.reason);
        return -1;
    }
    platform::PrivateTempFolder folder;
    char name[48];
    std::snprintf(name, sizeof name, "%d_COM%d", resourceId, link_.m_nComIndex + 1);
    const std::string pcPath = folder.File(name);
    bool written = false;
    if (folder.Ok()) {
        std::ofstream out(pcPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(res.bytes.data()), static_cast<std::streamsize>(res.bytes.size()));
        written = static_cast<bool>(out.flush());
    }
    if (!written) {
        m_strResourceError = "resource " + std::to_string(resourceId) + ": no temporary PC file could be written";
        Debug(m_strResourceError);
        return -1;
    }
    if (efs_ == nullptr) {
        m_strResourceError = "no file system to write " + handsetPath + " to";
        return 2;
    }
    const int r = efs_->EfsWriteFile(pcPath, handsetPath);
    if (r != 0) {
        // A key file the handset holds only in part would be taken for a whole one: it goes.
        efs_->EfsUnlink(handsetPath);
        m_strResourceError = "the handset did not take " + handsetPath + " (" + std::to_string(r) + ")";
        Debug(m_strResourceError);
        return 2;
    }
    return 0;
}

} // namespace tn6200
