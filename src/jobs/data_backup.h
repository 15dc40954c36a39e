#pragma once
// The data backup jobs: the handset's NV items (with the user items) and its whole file tree
// into a PC folder, and back. Both halves must go through: a backup missing its NV items or its
// files is not one to restore from.
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "platform/environment.h"

#include <functional>
#include <string>
#include <string_view>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CNVBackup;

class DataBackupJobs {
public:
    DataBackupJobs(platform::Environment& env, CCommonProcess& progress, CDiagLink& link, CNVBackup& nvBackup);
    DataBackupJobs(const DataBackupJobs&) = delete;
    DataBackupJobs& operator=(const DataBackupJobs&) = delete;

    // The file-system layer's whole-tree copies (1 on success), wired by the context.
    using TreeCopy = std::function<int(const std::string& folder)>;
    void SetEfsTree(TreeCopy read, TreeCopy write)
    {
        read_ = std::move(read);
        write_ = std::move(write);
    }

    // NV read all with the user items into the NV record, then the handset's file tree into the
    // PC folder. Result 1; 0 when the port cannot be opened or a step failed (its message shown:
    // "Read Nv Error #n", "Read EFS Error #n", and given as the outcome's reason).
    JobOutcome Read(const CallerInfo& caller, std::string_view code, const std::string& folder);
    // NV write all from the record, then the PC folder's tree into the handset: as Read ("Write Nv
    // Error #n", "Write EFS Error #n").
    JobOutcome Write(const CallerInfo& caller, std::string_view code, const std::string& folder);

private:
    bool Open(const CallerInfo& caller, std::string_view code);
    // Shows the step's message, closes the port: a failed job.
    JobOutcome Fail(const char* format, int result);

    platform::Environment& env_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CNVBackup& nv_;
    TreeCopy read_;
    TreeCopy write_;
};

} // namespace tn6200
