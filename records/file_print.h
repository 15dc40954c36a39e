#pragma once
// The fingerprint of a file or folder a job left (size and SHA-256), and whether it is still
// what the record says.
#include "records/job_record.h"

#include <string>

namespace tn6200::records {

// A folder's fingerprint covers at most this many files (more: no digest, size and count only).
inline constexpr int kMaxFolderFiles = 100000;

// Reads the file (or every regular file under the folder, symbolic links not followed) and
// fills size and sha256; a path that cannot be read keeps size -1 and no digest.
RecordFile Fingerprint(const std::string& role, const std::string& path);

// "intact", "changed", "missing" or "unreadable" (also for a record that has no digest).
std::string CheckFile(const RecordFile& recorded);

} // namespace tn6200::records
