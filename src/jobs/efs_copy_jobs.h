#pragma once
// The EFS copy jobs: the categories of user data an operator chooses (category_choice.h), read
// from the handset into "<folder>/EFS" or written back from it, then a reset and the closing
// wait. They are the only jobs that ask the operator before they touch the handset.
#include "ui/error_locations.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "platform/environment.h"
#include "state/shared_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CDLCommon;
class CEfsDownload;
class CPacketProcess;

class EfsCopyJobs {
public:
    static constexpr int kErrDmEntry = location::kCopyConnect;
    static constexpr int kErrFastBaud = location::kCopyFastBaud;
    static constexpr int kErrRead = location::kEfsRead;
    static constexpr int kErrWrite = location::kEfsWrite;
    static constexpr int kErrReset = location::kModeReset;
    // The PC folder holds no category folder to write: this plus the write's "not written".
    static constexpr int kErrNothingToWrite = location::kEfsWrite + 28;
    static constexpr int kClosingWaitMs = 13000;

    EfsCopyJobs(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                CPacketProcess& packets, CDLCommon& dl, CEfsDownload& efsDownload);
    EfsCopyJobs(const EfsCopyJobs&) = delete;
    EfsCopyJobs& operator=(const EfsCopyJobs&) = delete;

    // The chosen categories of the handset into "<folder>/EFS": 1 (also when the operator
    // cancelled the choice: nothing is done then, and the outcome says the handset was not
    // touched), or an error number. The outcome names the folder, the categories copied and
    // the number of files.
    JobOutcome EfsRead(const CallerInfo& caller, const std::string& folder);
    // The chosen category folders of "<folder>/EFS" into the handset: as EfsRead (the outcome
    // names the folders written).
    JobOutcome EfsWrite(const CallerInfo& caller, const std::string& folder);

    // Categories (indexes into CEfsDownload::Categories()) that the next job's choice takes in
    // place of asking the operator; used once. A host that knows what to copy sets it.
    void SetCategoryChoice(std::optional<std::vector<std::size_t>> categories) { preset_ = std::move(categories); }

private:
    JobOutcome OutcomeOf(bool read, const std::string& folder, int result) const;
    int Run(bool read, const CallerInfo& caller, const std::string& folder);
    int Copy(bool read, const CallerInfo& caller, const std::string& folder);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CDLCommon& dl_;
    CEfsDownload& efs_;
    std::optional<std::vector<std::size_t>> preset_;
    // Whether the job asked the handset anything (a cancelled choice does not).
    bool touchedHandset_ = false;
};

} // namespace tn6200
