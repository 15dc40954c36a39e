#pragma once
// Error numbers as the operator reads them: a location code (a multiple of 1000 naming the job
// and its step) plus a detail code below 1000. The location and detail tables are data; the
// message text and the error report are built from them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

struct ErrorTextRow {
    int code;
    const char* text;
};

// Location texts by location code; two rows are keyed by a whole error number (305001 and
// 305002, both of the script download).
std::span<const ErrorTextRow> LocationTable();
// Detail texts by detail code; 25 to 28 hold "%s" for the last failing file.
std::span<const ErrorTextRow> DetailTable();

// Detail codes whose text comes from the process-wide lists, not from the table.
inline constexpr int kDetailScriptErrors = 50;
inline constexpr int kDetailFailedLines = 53;

// The location code of an error number: the number divided by 1000, rounded down, times 1000.
long long LocationCodeOf(int errorNumber);
// The detail code of an error number: its remainder modulo 1000 (negative for a negative
// number, which has no text).
int DetailCodeOf(int errorNumber);

// What the texts of one error depend on besides the number.
struct ErrorTextSources {
    const std::vector<std::string>* scriptErrors = nullptr; // shown by code 50
    const std::vector<std::string>* failedLines = nullptr;  // shown by code 53
    std::string lastFailingFile;                            // put in place of "%s" (25 to 28)
    // What happened to the line, when something did ("handset disconnected (...)"): added to
    // the detail text, so that the operator reads why the step failed.
    std::string lineCause;
};

// The location text, or "" when the number's location has no row.
std::string LocationText(int errorNumber);
// The detail text, or "" when the code has none (code 40, codes outside the table); the line's
// cause follows it after " - " (or stands alone when the code has no text).
std::string DetailText(int errorNumber, const ErrorTextSources& sources);
// "Location : <location>\r\n\r\nContents : <detail>".
std::string MessageText(int errorNumber, const ErrorTextSources& sources);

// The job's files the report names, chosen by location.
struct ErrorReportFiles {
    std::string imagePath;  // locations 103000, 112000, 204000, 602000
    std::string prlPath;    // locations 106000, 118000, 405000
    std::string scriptPath; // locations 108000, 115000, 305000, 308000, 506000
};

// The file the report names for an error number's location: one of the job's files, or
// "No File Name".
std::string ReportFileName(int errorNumber, const ErrorReportFiles& files);

// The error report: number, message text, file name by location, software version, library
// version.
std::string ErrorReport(int errorNumber, const std::string& message, const ErrorReportFiles& files,
                        const std::string& softwareVersion, const std::string& libraryVersion);

} // namespace tn6200
