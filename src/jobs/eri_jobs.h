#pragma once
// The ERI jobs: the handset's roaming indicator file read into a PC file, and a PC file written
// into the handset, each also in a silent variant without windows.
#include "state/shared_state.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "platform/environment.h"

#include <string>
#include <string_view>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CPacketProcess;
class CDLCommon;

class EriDownload {
public:
    // Location codes of the error numbers.
    static constexpr int kErrRead = 411000;
    static constexpr int kErrWriteConnect = 412000; // + DM entry's result
    static constexpr int kErrWriteOffline = 413000; // + GoOffline's result
    static constexpr int kErrWriteSpc = 414000;     // + UnlockSpc's result
    static constexpr int kErrWrite = 415000;
    static constexpr int kErrWriteReset = 416000;
    static constexpr int kErrReadConnect = 417000;  // + DM entry's result

    EriDownload(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                CPacketProcess& packets, CDLCommon& dl);
    EriDownload(const EriDownload&) = delete;
    EriDownload& operator=(const EriDownload&) = delete;

    // The handset's ERI into the PC file; the handset stays offline in DM mode.
    JobOutcome EriRead(const CallerInfo& caller, std::string_view code, const std::string& pcPath);
    // The same without the closing message.
    JobOutcome EriReadUpst(const CallerInfo& caller, std::string_view code, const std::string& pcPath);
    // The PC file into the handset, then a reset; without a host the success window may start
    // it again for the next handset.
    JobOutcome EriWrite(const CallerInfo& caller, std::string_view code, const std::string& pcPath);
    // The PC file into the handset with the code already in the link, no reset.
    JobOutcome EriWriteUpst(const CallerInfo& caller, const std::string& pcPath);

private:
    void Begin(const CallerInfo& caller);
    int Read(const CallerInfo& caller, std::string_view code, const std::string& pcPath, bool tell);
    // Connect, offline, unlock, write: 1 or an error number.
    int Write(const std::string& pcPath);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CDLCommon& dl_;
};

} // namespace tn6200
