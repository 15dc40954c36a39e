// The exported script download functions: the script family (full job), the test family and
// the silent family, each under its wrapper rule (the C++ job interface holds the rules).
#include "tn6200/tn6200.h"

#include "api/context.h"
#include "api/job_interface.h"
#include "api/job_wrappers.h"

namespace {

using namespace tn6200;

// Runs a job on the library instance and hands the C host the outcome's exported number; any
// exception becomes 0, so nothing is thrown across the C boundary.
int Exported(const std::function<JobOutcome(Context&)>& job) noexcept
{
    try {
        return job(LibraryContext()).exported;
    } catch (...) {
        return 0;
    }
}

// Gathers the host's texts through HostText; `option` is taken as the PRL slot.
ScriptJobOptions Options(ScriptJobKind kind, const char* script, const char* prl, int option, const char* eri)
{
    ScriptJobOptions o;
    o.kind = kind;
    o.script = HostText(script);
    o.prl = HostText(prl);
    o.prlSlot = option;
    o.eri = HostText(eri);
    return o;
}

// job::Script picks the wrapper rule from options.kind: Full runs under the script rule, Test
// under the test family's USB rule, and Silent under the silent rule. Full therefore also serves
// the silent family.
int Full(const CallerInfo& caller, const char* code, const ScriptJobOptions& options)
{
    return Exported([&](Context& ctx) { return job::Script(ctx, TargetOf(caller, HostText(code)), options); });
}

// The test family: TestSCRDownload_Interface under the upgrade family's rule, the USB function
// under its own.
int Test(const CallerInfo& caller, const char* code, const ScriptJobOptions& options, bool usb)
{
    // The USB variant goes through job::Script so that the Test kind picks the test family's USB
    // rule. The port-mask variant runs TestScript directly under the upgrade family's rule.
    return Exported([&](Context& ctx) {
        const JobTarget target = TargetOf(caller, HostText(code));
        return usb ? job::Script(ctx, target, options) : job::TestScript(ctx, kUpgradeRule, target, options);
    });
}

int Silent(const CallerInfo& caller, const char* code, const char* script)
{
    // Kind Silent with an empty PRL and ERI and slot 0 sends job::Script down its silent branch,
    // which uses the script path alone.
    return Full(caller, code, Options(ScriptJobKind::Silent, script, "", 0, ""));
}

} // namespace

extern "C" {

// The unnamed int is ignored, and the port mask becomes the caller. No ERI file is passed.
TN6200_API int SCRDownload_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                     const char* prlPath, int option, short portMask)
{
    return Full(SerialCaller(callerMode, portMask), code, Options(ScriptJobKind::Full, scriptPath, prlPath, option, ""));
}

// This is the same as SCRDownload_Interface, but it also takes an ERI file.
TN6200_API int SCRDownloadNew_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                        const char* prlPath, int option, short portMask, const char* eriPath)
{
    return Full(SerialCaller(callerMode, portMask), code,
                Options(ScriptJobKind::Full, scriptPath, prlPath, option, eriPath));
}

// The caller is built from the port index and the three caller words instead of a port mask.
TN6200_API int SCRDownloadUSB_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                        const char* prlPath, int option, short portIndex, const char* eriPath,
                                        short word1, short word2, short word3)
{
    return Full(IndexCaller(callerMode, portIndex, word1, word2, word3), code,
                Options(ScriptJobKind::Full, scriptPath, prlPath, option, eriPath));
}

TN6200_API int TestSCRDownload_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                         const char* prlPath, int option, short portMask)
{
    // The port-mask test function, with no ERI file, runs under the upgrade family's rule.
    return Test(SerialCaller(callerMode, portMask), code, Options(ScriptJobKind::Test, scriptPath, prlPath, option, ""),
                false);
}

TN6200_API int TestSCRDownloadUSB_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                            const char* prlPath, int option, short portIndex, const char* eriPath,
                                            short word1, short word2, short word3)
{
    // With usb set to true, this runs under the test family's USB rule.
    return Test(IndexCaller(callerMode, portIndex, word1, word2, word3), code,
                Options(ScriptJobKind::Test, scriptPath, prlPath, option, eriPath), true);
}

TN6200_API int ScriptDown_UPST_Interface(short callerMode, const char* code, const char* scriptPath, short portIndex)
{
    // The caller is built from the mode and port index alone.
    return Silent(IndexCaller(callerMode, portIndex), code, scriptPath);
}

TN6200_API int ScriptDownUSB_UPST_Interface(short callerMode, const char* code, const char* scriptPath,
                                            short portIndex, short word1, short word2, short word3)
{
    // This is the same silent job as ScriptDown_UPST_Interface, but the caller also carries the
    // host's three caller words.
    return Silent(IndexCaller(callerMode, portIndex, word1, word2, word3), code, scriptPath);
}

} // extern "C"
