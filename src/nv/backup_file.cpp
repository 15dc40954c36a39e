/*
 * Converts between an NV value record with its list status bytes and the bytes of a backup file.
 * BuildBackupFile zero-fills a file of the kind's plain size, copies the record's block to its
 * start, and writes one 12-byte entry per list item: list A always, B and C only for a full file.
 * It appends the extension when the record has overflow slots. ParseBackupFile picks the kind from
 * the size and checks that each list block names this build's items. It loads the record into a
 * temporary and fills the caller's outputs only after every check passes.
 */
#include "nv/backup_file.h"

#include <algorithm>

namespace tn6200 {

namespace {

// Little-endian, so 0x01020304 is stored as 04 03 02 01, which is the order Get32 reads back.
void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One list block: per entry the item number, the word without meaning (0), then `statuses`
// status bytes.
template <std::size_t N>
void PutList(std::uint8_t* out, NvList list, const std::array<std::uint8_t, N>* one,
             const std::array<std::array<std::uint8_t, 2>, N>* two)
{
    const auto entries = NvListEntries(list);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = out + i * kBackupEntrySize;
        Put32(e, static_cast<std::uint32_t>(entries[i].item));
        Put32(e + 4, 0);
        // Only one of the two status arrays is passed: one byte per entry for lists A and B, or a
        // NAM 0 / NAM 1 pair at bytes 8 and 9 for list C.
        if (one != nullptr)
            e[8] = (*one)[i];
        else {
            e[8] = (*two)[i][0];
            e[9] = (*two)[i][1];
        }
    }
}

// Whether a list block names the items of this build's list, in order.
bool SameItems(const std::uint8_t* block, NvList list)
{
    // Only the item numbers are compared; the status bytes and the unused word may hold anything.
    const auto entries = NvListEntries(list);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Get32(block + i * kBackupEntrySize) != static_cast<std::uint32_t>(entries[i].item))
            return false;
    return true;
}

} // namespace

std::vector<std::uint8_t> BuildBackupFile(const NvRecord& record, const NvListStatus& status, BackupFileKind kind)
{
    std::vector<std::uint8_t> out(kind == BackupFileKind::Full ? kFullBackupFileSize : kCalBackupFileSize, 0);
    const auto block = record.Bytes();
    std::copy(block.begin(), block.end(), out.begin());
    PutList<kNvListASize>(out.data() + kBackupListAOffset, NvList::A, &status.a, nullptr);
    if (kind == BackupFileKind::Full) {
        PutList<kNvListBSize>(out.data() + kBackupListBOffset, NvList::B, &status.b, nullptr);
        PutList<kNvListCSize>(out.data() + kBackupListCOffset, NvList::C, nullptr, &status.c);
    }
    // With no overflow the file keeps its plain size of 26300 or 22952 bytes.
    const auto overflow = record.Overflow();
    if (!overflow.empty()) {
        const std::size_t at = out.size();
        out.resize(at + kBackupExtensionHeader + overflow.size());
        std::copy(std::begin(kBackupExtensionTag), std::end(kBackupExtensionTag), out.begin() + static_cast<std::ptrdiff_t>(at));
        // The byte count follows the 8-byte tag: 100 overflow bytes on a full file give 26412
        // bytes, with 100 stored at offset 26308.
        Put32(out.data() + at + 8, static_cast<std::uint32_t>(overflow.size()));
        std::copy(overflow.begin(), overflow.end(), out.begin() + static_cast<std::ptrdiff_t>(at + kBackupExtensionHeader));
    }
    return out;
}

namespace {

// Whether the extension starts at `at` and runs exactly to the end of the file.
bool ExtensionAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    if (bytes.size() < at + kBackupExtensionHeader)
        return false;
    if (!std::equal(std::begin(kBackupExtensionTag), std::end(kBackupExtensionTag), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
        return false;
    // The stored count must equal the bytes left exactly, so trailing bytes or a cut-short
    // extension are refused rather than partly loaded.
    return Get32(bytes.data() + at + 8) == bytes.size() - at - kBackupExtensionHeader;
}

} // namespace

BackupFileCheck ParseBackupFile(std::span<const std::uint8_t> bytes, NvRecord& record, NvListStatus& status,
                                BackupFileKind& kind)
{
    BackupFileKind k;
    std::size_t extension = 0; // where the extension starts; 0 for none
    if (bytes.size() == kFullBackupFileSize) {
        k = BackupFileKind::Full;
    } else if (bytes.size() == kCalBackupFileSize) {
        k = BackupFileKind::Calibration;
    } else if (bytes.size() <= kMaxBackupFileSize && ExtensionAt(bytes, kCalBackupFileSize)) {
        // A full file holds list B's first entry here, never the tag.
        k = BackupFileKind::Calibration;
        extension = kCalBackupFileSize;
    } else if (bytes.size() <= kMaxBackupFileSize && ExtensionAt(bytes, kFullBackupFileSize)) {
        k = BackupFileKind::Full;
        extension = kFullBackupFileSize;
    } else {
        return BackupFileCheck::WrongSize;
    }

    const std::uint8_t* p = bytes.data();
    // All list checks run before the record is assigned, so a file whose lists name other items is
    // reported as OtherLists even when its record block is well formed.
    if (!SameItems(p + kBackupListAOffset, NvList::A))
        return BackupFileCheck::OtherLists;
    if (k == BackupFileKind::Full &&
        (!SameItems(p + kBackupListBOffset, NvList::B) || !SameItems(p + kBackupListCOffset, NvList::C)))
        return BackupFileCheck::OtherLists;
    // Loading into a local record means a failed Assign or AssignOverflow leaves the caller's
    // record untouched.
    NvRecord loaded;
    if (!loaded.Assign(bytes.first(kNvRecordSize)))
        return BackupFileCheck::BadRecord;
    if (extension != 0 && !loaded.AssignOverflow(bytes.subspan(extension + kBackupExtensionHeader)))
        return BackupFileCheck::BadRecord;

    record = loaded;
    for (std::size_t i = 0; i < kNvListASize; ++i)
        status.a[i] = p[kBackupListAOffset + i * kBackupEntrySize + 8];
    // For a calibration file, the B and C status arrays keep whatever the caller already held.
    if (k == BackupFileKind::Full) {
        for (std::size_t i = 0; i < kNvListBSize; ++i)
            status.b[i] = p[kBackupListBOffset + i * kBackupEntrySize + 8];
        for (std::size_t i = 0; i < kNvListCSize; ++i) {
            status.c[i][0] = p[kBackupListCOffset + i * kBackupEntrySize + 8];
            status.c[i][1] = p[kBackupListCOffset + i * kBackupEntrySize + 9];
        }
    }
    kind = k;
    return BackupFileCheck::Ok;
}

} // namespace tn6200
