// A backup file written back into a handset: whose identity it holds. Settings move to a
// replacement handset as normal service work, but the serial number, the MEID and the keys
// derived from them stay with the handset that holds them.
#include "nv/identity_items.h"
#include "nv/nv_backup.h"

#include <cstdio>

namespace tn6200 {

namespace {

// The little-endian value of the first `bytes` bytes of (item, no index) in a record, or
// nothing when the record does not hold it.
std::optional<std::uint64_t> ValueOf(const NvRecord& record, int item, std::size_t bytes)
{
    if (!record.Holds(item, kNvNoIndex))
        return std::nullopt;
    NvDataField field;
    if (!record.Pack(item, kNvNoIndex, field))
        return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(field[i]) << (8 * i);
    return v;
}

constexpr std::size_t kEsnBytes = 4;
constexpr std::size_t kMeidBytes = 7;

std::string Hex(std::uint64_t v, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(v));
    return text;
}

} // namespace

int CNVBackup::CheckIdentity()
{
    m_identity = IdentityCheck{};
    m_bKeepIdentity = false;
    // Calibration files carry no serial number; a record read from this handset for its own
    // write-back (the image jobs) needs no comparison.
    if (!m_bCompareIdentity || m_nRestoreMode != kRestoreFull)
        return 1;
    // A file whose ESN slot was not read says nothing about whose it is.
    const auto fileEsn = ItemStatus(kEsnItem, kNvNoIndex) == 1 ? ValueOf(m_record, kEsnItem, kEsnBytes) : std::nullopt;
    const auto fileMeid =
        ItemStatus(kMeidItem, kNvNoIndex) == 1 ? ValueOf(m_record, kMeidItem, kMeidBytes) : std::nullopt;

    // The handset's own values, read without disturbing the file's record or the job's lists.
    const NvRecord fileRecord = m_record;
    const auto errors = shared_.scriptErrors;
    const bool errorFlag = shared_.scriptErrorFlag;
    const int failCount = m_nFailCount;
    m_record.Clear();
    std::optional<std::uint64_t> handsetEsn, handsetMeid;
    if (ReadItem(kEsnItem, kNvNoIndex, "NV_ESN_I") == ReadOutcome::Stored)
        handsetEsn = ValueOf(m_record, kEsnItem, kEsnBytes);
    if (fileMeid && ReadItem(kMeidItem, kNvNoIndex, "NV_MEID_I") == ReadOutcome::Stored)
        handsetMeid = ValueOf(m_record, kMeidItem, kMeidBytes);
    m_record = fileRecord;
    shared_.scriptErrors = errors;
    shared_.scriptErrorFlag = errorFlag;
    m_nFailCount = failCount;

    m_identity.compared = true;
    m_identity.fileEsn = static_cast<std::uint32_t>(fileEsn.value_or(0));
    m_identity.handsetEsn = static_cast<std::uint32_t>(handsetEsn.value_or(0));
    m_identity.fileMeid = fileMeid.value_or(0);
    m_identity.handsetMeid = handsetMeid.value_or(0);
    // A handset that reports no identity of its own (erased, new) takes the file's.
    const bool esnDiffers = fileEsn && handsetEsn && !IsNoEsn(m_identity.fileEsn) &&
                            !IsNoEsn(m_identity.handsetEsn) && m_identity.fileEsn != m_identity.handsetEsn;
    // (0 stands for a MEID the file does not hold or the handset did not give.)
    const bool meidDiffers = m_identity.fileMeid != 0 && m_identity.handsetMeid != 0 &&
                             !IsNoEsn(m_identity.handsetEsn) && m_identity.fileMeid != m_identity.handsetMeid;
    m_identity.mismatch = esnDiffers || meidDiffers;
    if (!m_identity.mismatch)
        return 1;
    if (env_.debug != nullptr)
        env_.debug->Output("NV backup: the file is of another handset (file ESN " + Hex(m_identity.fileEsn, 8) +
                           ", handset ESN " + Hex(m_identity.handsetEsn, 8) + ")" +
                           (m_bRefuseOtherHandset ? ": nothing is written" : ": its identity items are left out"));
    if (m_bRefuseOtherHandset)
        return kErrOtherHandset;
    m_bKeepIdentity = true;
    return 1;
}

bool CNVBackup::KeepsIdentity(int item, int index, const char* name)
{
    if (!m_bKeepIdentity || !IsIdentityItem(item))
        return false;
    std::string kept = name;
    if (index != kNvNoIndex)
        kept += "[" + std::to_string(index) + "]";
    m_identity.kept.push_back(kept);
    if (env_.debug != nullptr)
        env_.debug->Output("NV backup: kept the handset's own " + kept);
    return true;
}

std::vector<std::string> CNVBackup::IdentityNotes() const
{
    std::vector<std::string> notes;
    if (!m_identity.mismatch)
        return notes;
    std::string line = "the backup file is of another handset: file ESN " + Hex(m_identity.fileEsn, 8) +
                       ", handset ESN " + Hex(m_identity.handsetEsn, 8);
    if (m_identity.fileMeid != 0)
        line += ", file MEID " + Hex(m_identity.fileMeid, 14) + ", handset MEID " + Hex(m_identity.handsetMeid, 14);
    notes.push_back(line);
    if (m_identity.kept.empty()) {
        notes.push_back(m_bKeepIdentity ? "no identity item of the file was written" : "nothing was written");
        return notes;
    }
    std::string kept = "kept the handset's own identity items (the file's were not written):";
    for (const auto& k : m_identity.kept)
        kept += " " + k;
    notes.push_back(kept);
    return notes;
}

} // namespace tn6200
