// Arbitrary bytes as an NV backup file: as they come, and written over a well-formed full or
// calibration file so that the record and list checks see them too.
#include "nv/backup_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200;
    NvRecord record;
    NvListStatus status;
    BackupFileKind kind;
    ParseBackupFile({data, size}, record, status, kind);
    if (size < 2)
        return 0;

    const BackupFileKind base = (data[0] & 1) ? BackupFileKind::Full : BackupFileKind::Calibration;
    std::vector<std::uint8_t> file = BuildBackupFile(NvRecord{}, NvListStatus{}, base);
    // Bytes go to the record's start and the first list entries alike.
    for (std::size_t i = 1; i < size; ++i)
        file[(i - 1) % 64 + ((data[i - 1] & 0x80) ? kBackupListAOffset : 0)] = data[i];
    if (ParseBackupFile(file, record, status, kind) == BackupFileCheck::Ok) {
        // What was taken comes back out the same.
        const auto again = BuildBackupFile(record, status, kind);
        if (!std::equal(again.begin(), again.begin() + kNvRecordSize, file.begin()))
            __builtin_trap();
    }
    return 0;
}
