/*
 * Carries out an NV script's actions on a handset: phone commands go to CPacketProcess, NV writes
 * to CNVBackup, file operations to the Files callbacks, and the call-history read and restore
 * through CDiagLink using the member request and reply buffers. RestoreCallHistory writes back the
 * block the last ReadCallHistory stored, so the read must come first.
 */
#include "nv/script_handset.h"

#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"

#include <algorithm>
#include <array>

namespace tn6200 {

ScriptHandsetActions::ScriptHandsetActions(CDiagLink& link, CPacketProcess& packets, CNVBackup& nv)
    : link_(link), packets_(packets), nv_(nv)
{
}

void ScriptHandsetActions::GoOffline() { packets_.GoOffline(); }

void ScriptHandsetActions::ResetPhone() { packets_.ResetPhone(); }

bool ScriptHandsetActions::SendSpcCode(std::string_view code)
{
    // Takes the first six characters of the code; a shorter code is padded with zero chars.
    std::array<char, 6> digits{};
    std::copy_n(code.begin(), std::min(code.size(), digits.size()), digits.begin());
    return packets_.SendSpcCode(digits.data()) == 1;
}

std::string ScriptHandsetActions::EfsListDir(const std::string& folder)
{
    // Unset callbacks give "ERROR" for a listing and -1 for a write or remove.
    return files_.list ? files_.list(folder) : std::string("ERROR");
}

int ScriptHandsetActions::EfsWriteFile(const std::string& pcPath, const std::string& handsetPath)
{
    return files_.write ? files_.write(pcPath, handsetPath) : -1;
}

int ScriptHandsetActions::EfsRemove(const std::string& handsetPath)
{
    return files_.remove ? files_.remove(handsetPath) : -1;
}

bool ScriptHandsetActions::WriteNvItem(const NvRecord& record, int item, int index, const std::string& name)
{
    return nv_.NvWriteFromScript(record, item, index, name) == 1;
}

int ScriptHandsetActions::Exchange(const std::vector<std::uint8_t>& request)
{
    // A request longer than kDiagReqSize is cut to that size, and the cut length is what is sent.
    const std::size_t n = std::min(request.size(), kDiagReqSize);
    std::copy_n(request.begin(), n, req_.bytes);
    return link_.Transact(&req_, &rsp_, static_cast<int>(n), kCallHistoryTimeoutMs);
}

bool ScriptHandsetActions::ReadCallHistory()
{
    // Reset first so a failed read keeps nothing from an earlier handset.
    callHistory_ = CallHistoryBlock{};
    if (Exchange(BuildCallHistoryRead()) != CDiagLink::kAccepted)
        return false;
    const PacketReader reply = link_.Reply(rsp_);
    return ParseCallHistoryRead(reply.Bytes(0, reply.Size()), callHistory_);
}

bool ScriptHandsetActions::RestoreCallHistory()
{
    KeepLifetimeTotals(callHistory_);
    const auto request = BuildCallHistoryWrite(callHistory_);
    restoreFailure_.clear();
    if (request.empty()) {
        restoreFailure_ = "nothing was read from this handset";
        return false; // nothing was read from this handset: nothing to put back
    }
    // Only a transaction with no working link is tried again; the first answer, accepted or
    // refused, ends the loop, and success needs a status of 0.
    for (int i = 0; i < kCallHistoryWriteTries; ++i) {
        Exchange(request);
        if (!link_.m_bLinkOk)
            continue;
        // Answered: written only when the handset says so.
        const PacketReader reply = link_.Reply(rsp_);
        const auto status = ParseCallHistoryWriteStatus(reply.Bytes(0, reply.Size()));
        if (status && *status == 0)
            return true;
        restoreFailure_ = status ? "refused by the handset (status " + std::to_string(*status) + ")"
                                 : "refused by the handset (no write answer)";
        return false;
    }
    restoreFailure_ = "no answer";
    return false;
}

} // namespace tn6200
