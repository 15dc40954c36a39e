// The roaming indicator file: "/eri/eri.bin" on the handset read into a PC file, and a PC file
// written in its place.
#include "download/dl_common.h"

#include "efs/efs_basic.h"
#include "platform/paths.h"
#include "ui/common_process.h"

namespace tn6200 {

namespace {
constexpr const char* kEriFolder = "/eri";
constexpr const char* kEriName = "eri.bin";
constexpr const char* kEriPath = "/eri/eri.bin";
// The removal names the file without its leading "/".
constexpr const char* kEriRemovePath = "eri/eri.bin";
} // namespace

int CDLCommon::ReadEri(const std::string& pcPath)
{
    if (efs_ == nullptr)
        return kErrEriRead;
    if (efs_->EfsGetFileList(kEriFolder, ' ').find(kEriName) == std::string::npos)
        return kErrEriRead;
    // Only a whole copy counts: a failed one must not pass for the handset's ERI.
    if (efs_->EfsReadFile(kEriPath, pcPath) != 0)
        return kErrEriRead;
    return kOk;
}

int CDLCommon::WriteEri(const std::string& pcPath)
{
    Status("ERI Download");
    Detail(platform::FileNameOf(pcPath));
    progress_.SetRange(3);
    progress_.UpdateElapsed();
    progress_.Step();
    if (efs_ == nullptr || efs_->EfsMakePath(kEriFolder) == 1)
        return kErrEriWrite;
    progress_.UpdateElapsed();
    progress_.Step();
    // A handset without an ERI yet has nothing to remove: "no such entry" is as good as done.
    const int removed = efs_->EfsUnlink(kEriRemovePath);
    if (removed != 0 && removed != CEfsBasicFunction::kErrNoEntry)
        return kErrEriWrite;
    progress_.UpdateElapsed();
    progress_.Step();
    if (efs_->EfsWriteFile(pcPath, kEriPath) != 0)
        return kErrEriWrite;
    progress_.UpdateElapsed();
    progress_.Step();
    return kOk;
}

} // namespace tn6200
