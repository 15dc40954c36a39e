#pragma once
// The PRL jobs: the roaming list of one NAM read into a PC file, and one or two PC files written
// into the handset's NAMs, handset after handset while the operator goes on.
#include "ui/error_locations.h"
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
class CScriptParser;

class CPRLDown {
public:
    // Location codes of the error numbers.
    static constexpr int kErrReadFile = location::kPrlReadFile;     // + ReadPrlToFile's result
    static constexpr int kErrWriteConnect = location::kPrlWriteConnect; // + DM entry's result
    static constexpr int kErrWriteOffline = location::kPrlWriteOffline; // + GoOffline's result
    static constexpr int kErrWriteSpc = location::kPrlWriteSpc;     // + SendSpc's result (0 or 21)
    static constexpr int kErrWriteList = location::kPrlWriteList;    // + WritePrlList's result
    static constexpr int kErrWriteReset = location::kPrlWriteReset;
    static constexpr int kErrReadConnect = location::kPrlReadConnect;  // + DM entry's result

    CPRLDown(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
             CPacketProcess& packets, CDLCommon& dl, CScriptParser& script);
    CPRLDown(const CPRLDown&) = delete;
    CPRLDown& operator=(const CPRLDown&) = delete;

    // The PRL of NAM slot `nam` into the file at path: 1 or an error number.
    JobOutcome PrlRead(const CallerInfo& caller, std::string_view code, const std::string& path, int nam);
    // The PRL file at path into the NAMs the slot selector names (0 NAM 1, 1 NAM 2, 2 or -1
    // both): 1 or an error number. Without a host the success window may start it again.
    JobOutcome PrlWrite(const CallerInfo& caller, std::string_view code, const std::string& path, int selector);

    // The PRL file of the job that ran last (the error report names it).
    std::string m_strPrlPath;

private:
    void Begin(const CallerInfo& caller, std::string_view code, const std::string& path);
    int WritePass(int selector, const std::string& path);
    void Alert(const char* text);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CDLCommon& dl_;
    CScriptParser& script_;
};

} // namespace tn6200
