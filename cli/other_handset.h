#pragma once
// A backup file of another handset written back (nv restore, data-backup write): the command
// line refuses it unless the operator says --other-handset, and reports what the handset kept.
#include "jobs/job_outcome.h"
#include "nv/nv_backup.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace tn6200::cli {

void AddOtherHandsetOption(CLI::App* cmd, bool& otherHandset);

// The comparison's fields ("other_handset": file and handset ESN, the identity items kept)
// for a file of another handset, and the refusal's reason naming both numbers.
void AddIdentityFields(const CNVBackup& nv, JobOutcome& outcome, nlohmann::json& extra);

} // namespace tn6200::cli
