#pragma once
// The emergency download: writes a firmware image into a handset that no longer starts and
// already waits in its flash-download mode. No DM-mode entry, offline or mode switch: the port
// is opened at 115200 bit/s and the NOR or NAND sequence runs at once.
#include "ui/error_locations.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "platform/environment.h"
#include "state/shared_state.h"

#include <string>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CDLCommon;
class CScriptParser;

class CEmergency {
public:
    static constexpr int kErrImage = location::kBinImage;
    static constexpr int kErrPort = location::kEmergencyPort;
    static constexpr int kErrNand = location::kBinFlash;
    static constexpr int kErrNor = location::kEmergencyFlash;

    CEmergency(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
               CDLCommon& dl, CScriptParser& script);
    CEmergency(const CEmergency&) = delete;
    CEmergency& operator=(const CEmergency&) = delete;

    // 1, or 201000 + r (the image did not load), 601000 (the port did not open), 204000 + r (a
    // NAND image failed), 602000 + r (a NOR image failed).
    JobOutcome Emergency(const CallerInfo& caller, const std::string& imagePath, char flag);

private:
    int Run(const CallerInfo& caller, const std::string& imagePath, char flag);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CDLCommon& dl_;
    CScriptParser& script_;
};

} // namespace tn6200
