#pragma once
// A job's record completed from the outcome the job returned: its result and texts, the
// handset it read, and every file it made or kept, fingerprinted.
#include "jobs/job_outcome.h"
#include "records/job_record.h"

namespace tn6200::records {

// result: the result as the operator reads it (the outcome's confirmed result).
void CompleteRecord(JobRecord& record, const JobOutcome& outcome, int result);

} // namespace tn6200::records
