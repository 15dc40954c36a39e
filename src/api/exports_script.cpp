// The exported script download functions: the script family (full job), the test family and
// the silent family, each under its wrapper rule.
#include "tn6200/tn6200.h"

#include "api/context.h"
#include "api/job_wrappers.h"

namespace {

using namespace tn6200;

// The script family: the no-window flag cleared; in host mode the result cell, without closing
// the window after a failure; otherwise the error window names the script.
constexpr WrapperRule kScriptRule{WrapperRule::NoWindows::Clear, true, false, false};
// The test family: as the upgrade family; the USB function leaves the no-window flag as it is.
constexpr WrapperRule kTestUsbRule{WrapperRule::NoWindows::Keep, true, true, false};

int Guarded(const WrapperRule& rule, const std::function<int(Context&)>& flow) noexcept
{
    try {
        return RunJob(LibraryContext(), rule, flow);
    } catch (...) {
        return 0;
    }
}

ScriptJob MakeJob(const CallerInfo& caller, const char* code, const char* script, const char* prl, int option,
                  const char* eri)
{
    ScriptJob job;
    job.caller = caller;
    job.code = HostText(code);
    job.script = HostText(script);
    job.prl = HostText(prl);
    job.prlSlot = option;
    job.eri = HostText(eri);
    return job;
}

int Full(const ScriptJob& job)
{
    return Guarded(kScriptRule, [&](Context& ctx) { return ctx.scriptProcess.ScriptDownload(job); });
}

int Test(const WrapperRule& rule, const ScriptJob& job)
{
    return Guarded(rule, [&](Context& ctx) { return ctx.scriptProcess.TestScriptDownload(job); });
}

int Silent(const CallerInfo& caller, const char* code, const char* script)
{
    const std::string c = HostText(code);
    const std::string s = HostText(script);
    return Guarded(kSilentRule, [&](Context& ctx) { return ctx.scriptProcess.SilentScriptDownload(caller, c, s); });
}

} // namespace

extern "C" {

TN6200_API int SCRDownload_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                     const char* prlPath, int option, short portMask)
{
    return Full(MakeJob(SerialCaller(callerMode, portMask), code, scriptPath, prlPath, option, ""));
}

TN6200_API int SCRDownloadNew_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                        const char* prlPath, int option, short portMask, const char* eriPath)
{
    return Full(MakeJob(SerialCaller(callerMode, portMask), code, scriptPath, prlPath, option, eriPath));
}

TN6200_API int SCRDownloadUSB_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                        const char* prlPath, int option, short portIndex, const char* eriPath,
                                        short word1, short word2, short word3)
{
    return Full(MakeJob(IndexCaller(callerMode, portIndex, word1, word2, word3), code, scriptPath, prlPath, option,
                        eriPath));
}

TN6200_API int TestSCRDownload_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                         const char* prlPath, int option, short portMask)
{
    return Test(kUpgradeRule, MakeJob(SerialCaller(callerMode, portMask), code, scriptPath, prlPath, option, ""));
}

TN6200_API int TestSCRDownloadUSB_Interface(short callerMode, int, const char* code, const char* scriptPath,
                                            const char* prlPath, int option, short portIndex, const char* eriPath,
                                            short word1, short word2, short word3)
{
    return Test(kTestUsbRule, MakeJob(IndexCaller(callerMode, portIndex, word1, word2, word3), code, scriptPath,
                                      prlPath, option, eriPath));
}

TN6200_API int ScriptDown_UPST_Interface(short callerMode, const char* code, const char* scriptPath, short portIndex)
{
    return Silent(IndexCaller(callerMode, portIndex), code, scriptPath);
}

TN6200_API int ScriptDownUSB_UPST_Interface(short callerMode, const char* code, const char* scriptPath,
                                            short portIndex, short word1, short word2, short word3)
{
    return Silent(IndexCaller(callerMode, portIndex, word1, word2, word3), code, scriptPath);
}

} // extern "C"
