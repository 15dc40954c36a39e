#include "api/job_wrappers.h"

#include "api/context.h"
#include "build_version.h"
#include "ui/error_texts.h"

#include <algorithm>

#include <exception>

namespace tn6200 {

CallerInfo SerialCaller(short callerMode, short portMask)
{
    CallerInfo c;
    c.mode = callerMode;
    c.portIndex = CDiagLink::ComMaskToIndex(static_cast<std::uint16_t>(portMask));
    return c;
}

CallerInfo IndexCaller(short callerMode, short portIndex, short word1, short word2, short word3)
{
    CallerInfo c;
    c.mode = callerMode;
    c.portIndex = portIndex;
    c.word1 = static_cast<std::uint16_t>(word1);
    c.word2 = static_cast<std::uint16_t>(word2);
    c.word3 = static_cast<std::uint16_t>(word3);
    return c;
}

ErrorTexts DescribeErrorNumber(Context& ctx, int errorNumber)
{
    auto text = [](const std::function<std::string()>& f) { return f ? f() : std::string(); };
    const auto& hooks = ctx.progress.hooks;
    ErrorTextSources sources;
    sources.scriptErrors = &ctx.shared.scriptErrors;
    sources.failedLines = &ctx.shared.failedLines;
    sources.lastFailingFile = text(hooks.lastFailingFile);
    sources.lineCause = ctx.link.LineCause();
    const ErrorReportFiles files{text(hooks.imagePath), text(hooks.prlPath), text(hooks.scriptPath)};
    ErrorTexts t;
    t.location = LocationText(errorNumber);
    t.contents = DetailText(errorNumber, sources);
    t.cause = sources.lineCause;
    t.message = MessageText(errorNumber, sources);
    t.report = ErrorReport(errorNumber, t.message, files, ctx.shared.softwareVersion, TN6200_LIBRARY_VERSION);
    return t;
}

namespace {

// What every job's outcome holds besides the job's own parts: the line, the handset, the step
// log and the error number's texts.
void CompleteOutcome(Context& ctx, JobOutcome& outcome)
{
    outcome.lineCause = ctx.link.LineCause();
    outcome.lineFailed = ctx.link.LineFailed();
    outcome.esn = ctx.shared.handsetEsn;
    const int steps = std::min(ctx.dl.m_nStepCount, static_cast<int>(CDLCommon::kStepEntries));
    outcome.steps.clear();
    for (int i = 0; i < steps; ++i) {
        const auto n = static_cast<std::size_t>(i);
        outcome.steps.push_back({CDLCommon::StepEntry(ctx.dl.StepNames(), n), CDLCommon::StepEntry(ctx.dl.StepTimes(), n)});
    }
    const int shown = outcome.ConfirmedResult();
    if (shown == 1)
        return;
    ErrorTexts t = DescribeErrorNumber(ctx, shown);
    outcome.location = std::move(t.location);
    outcome.contents = std::move(t.contents);
    outcome.message = std::move(t.message);
    outcome.report = std::move(t.report);
}

// The exported function's 1 or 0, the host's result cell and the error window, from the outcome.
void Report(Context& ctx, const WrapperRule& rule, JobOutcome& outcome)
{
    const int result = outcome.result;
    const bool success = result == 1 || (rule.anyNonZeroSucceeds && result != 0);
    outcome.exported = success ? 1 : 0;
    if (!rule.reports)
        return;
    const auto& host = ctx.shared.host;
    if (host.Active()) {
        if (success) {
            host.WriteResult(1);
            return;
        }
        if (rule.closeAfterHostFailure)
            ctx.progress.CloseProgress();
        host.WriteResult(result);
        return;
    }
    if (success)
        return;
    try {
        ctx.progress.ShowErrorDialog(result);
    } catch (...) {
    }
}

} // namespace

JobOutcome RunJob(Context& ctx, const WrapperRule& rule, const std::function<JobOutcome(Context&)>& flow) noexcept
{
    switch (rule.noWindows) {
    case WrapperRule::NoWindows::Clear:
        ctx.dl.m_bNoProgress = false;
        break;
    case WrapperRule::NoWindows::Set:
        ctx.dl.m_bNoProgress = true;
        break;
    case WrapperRule::NoWindows::Keep:
        break;
    }
    // An earlier job's flags must not make this job's error window save a stale backup.
    ctx.progress.ClearJobFlags();
    // Nor may a switch an earlier job set shape this one: the board download reads no
    // protected items, a refurbish after it must read its keys.
    ctx.shared.protectedRead = false;
    JobOutcome outcome;
    try {
        outcome = flow(ctx);
    } catch (const std::exception& e) {
        if (ctx.env.debug != nullptr)
            ctx.env.debug->Output(std::string("job ended by an exception: ") + e.what());
        outcome = JobOutcome(0);
    } catch (...) {
        outcome = JobOutcome(0);
    }
    Report(ctx, rule, outcome);
    try {
        CompleteOutcome(ctx, outcome);
    } catch (...) {
    }
    ctx.lastOutcome = outcome;
    return outcome;
}

} // namespace tn6200
