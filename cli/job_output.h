#pragma once
// What the host prints about a job's error number: its location and contents texts (every job
// command prints them on failure) and, for the error lookup, the whole error report.
#include "ui/error_texts.h"

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace tn6200 {
class Context;
}

namespace tn6200::cli {

struct ErrorDescription {
    int number = 0;
    std::string location;
    std::string contents; // the detail text, with the line's cause when there is one
    std::string cause;    // what happened to the line ("handset disconnected (...)"), or empty
    std::string message; // "Location : ...\r\n\r\nContents : ..."
    std::string report;  // as the error login file holds it
};

ErrorDescription DescribeError(int errorNumber, const ErrorTextSources& sources, const ErrorReportFiles& files,
                               const std::string& softwareVersion);
// With the script error lists, the last failing file, the line's cause, the job's files and the
// software version of a library instance (after its job has run).
ErrorDescription DescribeError(int errorNumber, Context& ctx);

// "tn6200 <command>: failed with error N" and the location and contents lines, on `out`.
void PrintJobFailure(std::ostream& out, const std::string& command, const ErrorDescription& error);
// The "error" object of a failure's JSON: {"number": N, "location": ..., "contents": ...,
// "cause": ...} (the fix is added where the output is shaped).
nlohmann::json ErrorJson(const ErrorDescription& error);
// One line of JSON; bytes that are not UTF-8 (texts from a handset or a file may hold any)
// become U+FFFD instead of failing the dump.
std::string DumpJson(const nlohmann::json& j);

} // namespace tn6200::cli
