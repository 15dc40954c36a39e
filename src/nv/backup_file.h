#pragma once
// The NV backup file: the NV value record followed by the status blocks of lists A, B and C.
// Binary, no header, little-endian:
//   0      20864  the NV value record
//   20864   2088  list A: 174 entries of 12 bytes (item u32, a u32 with no meaning, status u8, 3 pad)
//   22952   2592  list B: 216 entries laid out as list A
//   25544    756  list C: 63 entries (item u32, unused u32, status NAM 0, status NAM 1, 2 pad)
// A full backup file has all four blocks (26300 bytes), a calibration backup file the first two
// (22952 bytes).
//
// Extension, written only when the record holds more slots than its 20864-byte block takes (the
// file then ends with all of them, where a file of the plain size would drop some): right after
// the last block of either kind,
//   0   8  the tag "TN62NVX1"
//   8   4  n, the byte count of the slots that follow (u32, at most kNvOverflowMax)
//   12  n  the overflow slots, in the record's slot layout (u16 item, u8 index, u8 length, data)
// so an extended full file is 26312 + n bytes and an extended calibration file 22964 + n. Files
// without overflow keep the plain sizes, byte for byte as before.
#include "nv/nv_backup_lists.h"
#include "nv/nv_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tn6200 {

inline constexpr std::size_t kBackupEntrySize = 12;
inline constexpr std::size_t kBackupListAOffset = kNvRecordSize;
inline constexpr std::size_t kBackupListBOffset = kBackupListAOffset + kNvListASize * kBackupEntrySize;
inline constexpr std::size_t kBackupListCOffset = kBackupListBOffset + kNvListBSize * kBackupEntrySize;
inline constexpr std::size_t kCalBackupFileSize = kBackupListBOffset;
inline constexpr std::size_t kFullBackupFileSize = kBackupListCOffset + kNvListCSize * kBackupEntrySize;
inline constexpr char kBackupExtensionTag[8] = {'T', 'N', '6', '2', 'N', 'V', 'X', '1'};
inline constexpr std::size_t kBackupExtensionHeader = 12;
// The largest file a reader takes: an extended full file with the whole overflow area.
inline constexpr std::size_t kMaxBackupFileSize = kFullBackupFileSize + kBackupExtensionHeader + kNvOverflowMax;
static_assert(kBackupListBOffset == 22952 && kBackupListCOffset == 25544 && kFullBackupFileSize == 26300);

// The status bytes of the lists: 1 when the item was read in the last read all (or loaded from
// a backup file), else 0. Only items with status 1 are written back.
struct NvListStatus {
    std::array<std::uint8_t, kNvListASize> a{};
    std::array<std::uint8_t, kNvListBSize> b{};
    std::array<std::array<std::uint8_t, 2>, kNvListCSize> c{}; // NAM 0, NAM 1
    std::array<std::array<std::uint8_t, kNvMaxProfiles>, kNvListPSize> p{};
    std::array<std::array<std::uint8_t, 2>, kNvListKSize> k{}; // NAM 0, NAM 1
    std::array<std::uint8_t, 2> aKey{};                           // NAM 0, NAM 1
};

enum class BackupFileKind { Full, Calibration };

// The bytes of a backup file.
std::vector<std::uint8_t> BuildBackupFile(const NvRecord& record, const NvListStatus& status, BackupFileKind kind);

enum class BackupFileCheck {
    Ok,
    Unreadable,   // the file cannot be read
    WrongSize,    // neither 26300 nor 22952 bytes, nor either followed by a whole extension
    BadRecord,    // the first block is not a well-formed NV value record
    OtherLists,   // the list blocks name other items than this build's lists
};

// Read a backup file: on Ok the record and the status bytes of lists A (and B and C for a full
// file) are replaced and kind says which file it was; on any other result nothing is changed.
BackupFileCheck ParseBackupFile(std::span<const std::uint8_t> bytes, NvRecord& record, NvListStatus& status,
                                BackupFileKind& kind);

} // namespace tn6200
