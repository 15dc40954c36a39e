#include "api/job_wrappers.h"

#include "api/context.h"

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

int RunJob(Context& ctx, const WrapperRule& rule, const std::function<int(Context&)>& flow) noexcept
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
    int result = 0;
    try {
        result = flow(ctx);
    } catch (const std::exception& e) {
        if (ctx.env.debug != nullptr)
            ctx.env.debug->Output(std::string("job ended by an exception: ") + e.what());
        result = 0;
    } catch (...) {
        result = 0;
    }
    ctx.lastJobResult = result;
    const bool success = result == 1 || (rule.anyNonZeroSucceeds && result != 0);
    if (!rule.reports)
        return success ? 1 : 0;
    const auto& host = ctx.shared.host;
    if (host.Active()) {
        if (success) {
            host.WriteResult(1);
            return 1;
        }
        if (rule.closeAfterHostFailure)
            ctx.progress.CloseProgress();
        host.WriteResult(result);
        return 0;
    }
    if (success)
        return 1;
    try {
        ctx.progress.ShowErrorDialog(result);
    } catch (...) {
    }
    return 0;
}

} // namespace tn6200
