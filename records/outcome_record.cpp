/*
 * Turns a started record into its ended revision from a job's outcome, fingerprinting every file
 * the job made or kept.
 */
#include "records/outcome_record.h"

#include "records/file_print.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tn6200::records {

void CompleteRecord(JobRecord& record, const JobOutcome& outcome, int result)
{
    record.revision = 2;
    record.state = kEnded;
    record.endedAt = RecordTimeNow();
    record.result = result;
    record.location = outcome.location;
    record.contents = outcome.contents;
    record.cause = outcome.lineCause;
    record.reason = outcome.reason;
    // An ESN of 0 keeps the started record's value; any other is written as eight zero-padded hex
    // digits, 0x1a2b giving "00001a2b".
    if (outcome.esn != 0) {
        char esn[9];
        std::snprintf(esn, sizeof esn, "%08x", static_cast<unsigned>(outcome.esn));
        record.esn = esn;
    }
    if (!outcome.version.empty())
        record.versionAfter = outcome.version;
    // Made files come before kept ones, together capped at kMaxFiles; a path that cannot be made
    // absolute is fingerprinted as given.
    record.files.clear();
    for (const auto* list : {&outcome.made, &outcome.kept})
        for (const auto& f : *list)
            if (record.files.size() < kMaxFiles) {
                // The path as it names the file from anywhere (a later look runs elsewhere).
                std::error_code ec;
                const auto absolute = std::filesystem::absolute(f.path, ec);
                record.files.push_back(Fingerprint(f.role, ec ? f.path : absolute.lexically_normal().string()));
            }
}

} // namespace tn6200::records
