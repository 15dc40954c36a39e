#pragma once
// What every exported job function puts around its flow, as data: one rule per family of
// functions (whether the no-window flag is cleared or set, where the result goes in host mode,
// whether the port and window are closed after a failure), and the port conventions.
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"

#include <functional>
#include <string>

namespace tn6200 {

class Context;

struct WrapperRule {
    enum class NoWindows { Clear, Set, Keep };
    NoWindows noWindows = NoWindows::Keep;
    // Host mode: the result goes to the host's result cell; otherwise a failure opens the error
    // window. A silent rule does neither.
    bool reports = true;
    // Host mode: a failure closes the port and the progress window first.
    bool closeAfterHostFailure = false;
    // Any non-zero flow result counts as success (else only 1).
    bool anyNonZeroSucceeds = false;
};

// The upgrade family: the no-window flag cleared, the result cell, a failure closes first.
inline constexpr WrapperRule kUpgradeRule{WrapperRule::NoWindows::Clear, true, true, false};
// The PRL write functions: as the upgrade family, without closing after a failure.
inline constexpr WrapperRule kPrlWriteRule{WrapperRule::NoWindows::Clear, true, false, false};
// The functions whose flows end in a message of their own (PRL read, ERI read and write): the
// no-window flag as it is; a failure's number reaches the host or the error window.
inline constexpr WrapperRule kPlainResultRule{WrapperRule::NoWindows::Keep, true, false, false};
// The silent family (_UPST): no window at all, the result cell untouched, 1 or 0 returned.
inline constexpr WrapperRule kSilentRule{WrapperRule::NoWindows::Set, false, false, false};

// The caller of a serial function: the port from the lowest set bit of the mask, words 0, 0, -1.
CallerInfo SerialCaller(short callerMode, short portMask);
// The caller of a function that takes the port index (and, for the USB functions, the words).
CallerInfo IndexCaller(short callerMode, short portIndex, short word1 = 0, short word2 = 0, short word3 = -1);

// A string argument from the host: NULL is an empty text.
inline std::string HostText(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// Runs one job under its family's rule on the instance and completes its outcome: what the
// exported function returns for it (exported), the line's cause, the handset's identity, the
// step log and, for a failure, the error number's texts and report. The host's result cell and
// the error window are served from it here. The outcome is also kept in ctx.lastOutcome.
// Nothing is thrown.
JobOutcome RunJob(Context& ctx, const WrapperRule& rule, const std::function<JobOutcome(Context&)>& flow) noexcept;

// The texts of an error number as this instance's job left them: location, contents (with the
// line's cause), message and the error report (with the job's files and the software version).
struct ErrorTexts {
    std::string location;
    std::string contents;
    std::string cause;
    std::string message;
    std::string report;
};
ErrorTexts DescribeErrorNumber(Context& ctx, int errorNumber);

} // namespace tn6200
