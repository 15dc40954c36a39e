/*
 * Runs the two backup jobs over the diag link. Each job opens the port with the caller's words and
 * the service code, runs the NV half through the NV backup, then runs the file-tree half through
 * the injected tree copier, and closes the port. Fail formats a step's result into its message,
 * shows it only when windows are allowed and an operator exists, closes the port and returns the
 * text as the outcome's reason.
 */
#include "jobs/data_backup.h"

#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "ui/common_process.h"

#include <cstdio>

namespace tn6200 {

namespace {
constexpr const char* kCaption = "TN6200";
} // namespace

DataBackupJobs::DataBackupJobs(platform::Environment& env, CCommonProcess& progress, CDiagLink& link,
                               CNVBackup& nvBackup)
    : env_(env), progress_(progress), link_(link), nv_(nvBackup)
{
}

bool DataBackupJobs::Open(const CallerInfo& caller, std::string_view code)
{
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1, caller.word2,
                        caller.word3);
    link_.SetSpc(code);
    // Only a result of exactly 1 counts as open. Any other value makes the job return 0 with no
    // message and no close.
    return link_.OpenPort(caller.portIndex) == 1;
}

JobOutcome DataBackupJobs::Read(const CallerInfo& caller, std::string_view code, const std::string& folder)
{
    if (!Open(caller, code))
        return 0;
    const int nv = nv_.ReadAll(true);
    if (nv != 1)
        return Fail("Read Nv Error #%d", nv);
    // Without a file-system layer the tree cannot be read: that is a failed step too.
    const int efs = read_ ? read_(folder) : 0;
    if (efs != 1)
        return Fail("Read EFS Error #%d", efs);
    link_.ClosePort();
    return 1;
}

JobOutcome DataBackupJobs::Write(const CallerInfo& caller, std::string_view code, const std::string& folder)
{
    if (!Open(caller, code))
        return 0;
    // Called before WriteAll, so the identity notes read after the write come from this write.
    nv_.CompareIdentityOnWrite();
    const int nv = nv_.WriteAll(true);
    // A file of another handset: what was kept of the handset's own identity.
    const std::vector<std::string> notes = nv_.IdentityNotes();
    JobOutcome outcome(1);
    if (nv != 1) {
        outcome = Fail("Write Nv Error #%d", nv);
    } else if (const int efs = write_ ? write_(folder) : 0; efs != 1) {
        outcome = Fail("Write EFS Error #%d", efs);
    } else {
        link_.ClosePort();
    }
    // The identity notes go ahead of any log lines Fail left, and they are added whether the write
    // succeeded or failed.
    outcome.log.insert(outcome.log.begin(), notes.begin(), notes.end());
    return outcome;
}

JobOutcome DataBackupJobs::Fail(const char* format, int result)
{
    char text[64];
    // snprintf cuts the text to 63 characters. For example, "Read Nv Error #%d" with a result of 3
    // gives "Read Nv Error #3".
    std::snprintf(text, sizeof text, format, result);
    if (!progress_.NoWindows() && env_.op != nullptr)
        env_.op->MessageBox(text, kCaption, platform::kMbOk);
    link_.ClosePort();
    JobOutcome outcome(0);
    outcome.reason = text;
    return outcome;
}

} // namespace tn6200
