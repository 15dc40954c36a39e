#pragma once
// What an NV script does to a real handset: the phone commands, the NV writer of the backup
// object, the call-history read and restore through the link, and the file-system actions.
#include "nv/call_history.h"
#include "nv/script_parser.h"
#include "tn6200/diag_types.h"

#include <functional>

namespace tn6200 {

class CDiagLink;
class CPacketProcess;
class CNVBackup;

class ScriptHandsetActions : public ScriptActions {
public:
    // The file-system layer's operations, wired by the context; unset, they fail as a handset
    // that does not answer.
    struct Files {
        std::function<std::string(const std::string& folder)> list;   // names joined by "|"
        std::function<int(const std::string& pc, const std::string& handset)> write; // 0 done
        std::function<int(const std::string& handset)> remove;        // 0 done, -1 no answer
    };

    ScriptHandsetActions(CDiagLink& link, CPacketProcess& packets, CNVBackup& nv);
    void SetFiles(Files files) { files_ = std::move(files); }

    void GoOffline() override;
    void ResetPhone() override;
    bool SendSpcCode(std::string_view code) override;
    std::string EfsListDir(const std::string& folder) override;
    int EfsWriteFile(const std::string& pcPath, const std::string& handsetPath) override;
    int EfsRemove(const std::string& handsetPath) override;
    bool WriteNvItem(const NvRecord& record, int item, int index, const std::string& name) override;
    // The call-history block is kept between the read and the restore (the script download
    // job reads it before the user-data erase and restores it after the script).
    bool ReadCallHistory() override;
    bool RestoreCallHistory() override;

    const CallHistoryBlock& CallHistory() const { return callHistory_; }
    // Why the last call-history restore failed ("" after one that was written).
    const std::string& RestoreFailure() const { return restoreFailure_; }

private:
    int Exchange(const std::vector<std::uint8_t>& request);

    CDiagLink& link_;
    CPacketProcess& packets_;
    CNVBackup& nv_;
    Files files_;
    CallHistoryBlock callHistory_;
    std::string restoreFailure_;
    diag_req_type req_{};
    diag_rsp_type rsp_{};
};

} // namespace tn6200
