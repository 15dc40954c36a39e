#include "cli/job_output.h"

#include "api/context.h"
#include "build_version.h"
#include "ui/terminal_operator.h"

#include <functional>
#include <ostream>

namespace tn6200::cli {

ErrorDescription DescribeError(int errorNumber, const ErrorTextSources& sources, const ErrorReportFiles& files,
                               const std::string& softwareVersion)
{
    ErrorDescription d;
    d.number = errorNumber;
    d.location = LocationText(errorNumber);
    d.contents = DetailText(errorNumber, sources);
    d.cause = sources.lineCause;
    d.message = MessageText(errorNumber, sources);
    d.report = ErrorReport(errorNumber, d.message, files, softwareVersion, TN6200_LIBRARY_VERSION);
    return d;
}

ErrorDescription DescribeError(int errorNumber, Context& ctx)
{
    auto text = [](const std::function<std::string()>& f) { return f ? f() : std::string(); };
    const auto& hooks = ctx.progress.hooks;
    ErrorTextSources sources;
    sources.scriptErrors = &ctx.shared.scriptErrors;
    sources.failedLines = &ctx.shared.failedLines;
    sources.lastFailingFile = text(hooks.lastFailingFile);
    sources.lineCause = ctx.link.LineCause();
    ErrorReportFiles files{text(hooks.imagePath), text(hooks.prlPath), text(hooks.scriptPath)};
    return DescribeError(errorNumber, sources, files, ctx.shared.softwareVersion);
}

void PrintJobFailure(std::ostream& out, const std::string& command, const ErrorDescription& error)
{
    out << "tn6200 " << command << ": failed with error " << error.number << "\n"
        << "  Location : " << TerminalSafe(error.location) << "\n"
        << "  Contents : " << TerminalSafe(error.contents) << "\n";
}

nlohmann::json ErrorJson(const ErrorDescription& error)
{
    return nlohmann::json{{"error", error.number},
                          {"location", error.location},
                          {"contents", error.contents},
                          {"cause", error.cause},
                          {"message", error.message},
                          {"report", error.report}};
}

std::string DumpJson(const nlohmann::json& j)
{
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tn6200::cli
