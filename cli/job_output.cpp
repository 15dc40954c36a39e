/*
 * Turns a job's error number into the texts a failed command shows: location, detail contents, the
 * line's cause, the joined message and the full error report. These come either from given text
 * sources and report files or from what a library instance kept after its job. PrintJobFailure and
 * ErrorJson then shape one description for the text and the JSON outputs, and DumpJson writes that
 * JSON as one line.
 */
#include "cli/job_output.h"

#include "api/context.h"
#include "api/job_wrappers.h"
#include "build_version.h"
#include "ui/terminal_operator.h"

#include <functional>
#include <ostream>

namespace tn6200::cli {

// The message is built before the report because the report embeds it, together with both the
// software and the library versions.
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
    // One lookup on the instance yields every text; they are copied field by field into the same
    // shape the other overload returns.
    const ErrorTexts t = DescribeErrorNumber(ctx, errorNumber);
    ErrorDescription d;
    d.number = errorNumber;
    d.location = t.location;
    d.contents = t.contents;
    d.cause = t.cause;
    d.message = t.message;
    d.report = t.report;
    return d;
}

void PrintJobFailure(std::ostream& out, const std::string& command, const ErrorDescription& error)
{
    // Only the location and contents are printed here; cause, message and report are not.
    out << "tn6200 " << command << ": failed with error " << error.number << "\n"
        << "  Location : " << TerminalSafe(error.location) << "\n"
        << "  Contents : " << TerminalSafe(error.contents) << "\n";
}

nlohmann::json ErrorJson(const ErrorDescription& error)
{
    return nlohmann::json{{"number", error.number},
                          {"location", error.location},
                          {"contents", error.contents},
                          {"cause", error.cause}};
}

std::string DumpJson(const nlohmann::json& j)
{
    // Indent -1 keeps it on one line, and ensure_ascii false leaves valid UTF-8 as it is. The
    // replace handler swaps invalid bytes for U+FFFD where dump would otherwise throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tn6200::cli
