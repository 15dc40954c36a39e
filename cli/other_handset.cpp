/*
 * Adds the --other-handset flag to commands that write an NV backup. After such a job, it reports
 * in the JSON extras how the backup's ESN and MEID compare with the handset's. When they differ
 * and no identity items were kept, the job's reason becomes a refusal naming both ESNs, and the
 * same text goes into the extras.
 */
#include "cli/other_handset.h"

#include <cstdio>

namespace tn6200::cli {

namespace {
std::string Hex(std::uint64_t v, int digits)
{
    char text[24];
    // %0*llx pads to the given width with zeros in lowercase hex: Hex(0x1a2b, 8) is "00001a2b". A
    // longer value prints in full, and the 24-byte buffer holds all 16 digits.
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(v));
    return text;
}
} // namespace

void AddOtherHandsetOption(CLI::App* cmd, bool& otherHandset)
{
    cmd->add_flag("--other-handset", otherHandset,
                  "The backup file is of another handset (settings moved to a replacement): write every item but "
                  "the identity ones (ESN, MEID, A-key and its checksum, SSD A and B), which stay the handset's "
                  "own. Without it a file whose ESN differs from the handset's is refused before any write");
}

void AddIdentityFields(const CNVBackup& nv, JobOutcome& outcome, nlohmann::json& extra)
{
    const auto& id = nv.m_identity;
    // A matching identity adds nothing to extra and leaves the outcome as the job left it.
    if (!id.mismatch)
        return;
    nlohmann::json other{{"file_esn", Hex(id.fileEsn, 8)}, {"handset_esn", Hex(id.handsetEsn, 8)}, {"kept", id.kept}};
    // A file MEID of 0 is taken as none, so both MEIDs are added, as 14 digits, only when the file
    // has one.
    if (id.fileMeid != 0) {
        other["file_meid"] = Hex(id.fileMeid, 14);
        other["handset_meid"] = Hex(id.handsetMeid, 14);
    }
    extra["other_handset"] = other;
    // Refused: a file of another handset always has its ESN to keep when it is written.
    if (id.kept.empty()) {
        outcome.reason = "the backup file is of the handset with ESN " + Hex(id.fileEsn, 8) +
                         ", not of this one (ESN " + Hex(id.handsetEsn, 8) +
                         "): nothing was written; --other-handset writes every item but the identity ones";
        extra["refused"] = outcome.reason;
    }
}

} // namespace tn6200::cli
