/*
 * Turns an error number into the texts the operator and the host see. A number splits into a
 * location code, rounded down to a multiple of 1000, and a remainder that picks the detail. Both
 * are looked up in fixed tables by linear search. LocationText and DetailText build the two
 * halves, MessageText joins them, and ErrorReport wraps the message with the number, a file chosen
 * by location and two version strings. A whole number found in the location table overrides the
 * split: it gives its own location text and no table detail.
 */
#include "ui/error_texts.h"

#include "ui/error_locations.h"

namespace tn6200 {

namespace {

// Location texts. The texts are the operator's; their spelling (doubled quotes included) is
// kept as operators and the host's error collection know it.
constexpr ErrorTextRow kLocations[] = {
    {location::kSteppedConnect, "'ChangeToDM' Function in Upgrade"},
    {location::kSteppedNvRead, "'Read_NV' Function in Upgrade"},
    {location::kSteppedFlashNor, "'DownLoadThreadProc' Function in Upgrade"},
    {location::kSteppedReconnect, "'ChangeToDM' Function in Upgrade"},
    {location::kSteppedNvWrite, "'Write_NV' Function in Upgrade"},
    {location::kSteppedPrlWrite, "'PRLWrite' Function in Upgrade"},
    {location::kSteppedScript, "'ScriptDownProcess' Function in Upgrade"},
    {location::kFullConnect, "'ChangeToDM' Function in Upgrade"},
    {location::kFullNvRead, "'Read_NV' Function in Upgrade"},
    {location::kEfsRead, "'EfsRead' Function in Upgrade"},
    {location::kFullFlash, "'DownLoadThreadProc' Function in Upgrade"},
    {location::kFullReconnect, "'ChangeToDM' Function in Upgrade. Please capture DUDA screen and Device Manager to check the port status after closing the error dialog"},
    {location::kEfsWrite, "'EfsWrite' Function in Upgrade"},
    {location::kFullScript, "'ScriptDownProcess' Function in Upgrade"},
    {location::kAfterScriptConnect, "'ChangeToDM' Function in Upgrade"},
    {location::kFullNvWrite, "'Write_NV' Function in Upgrade"},
    {location::kFullPrlWrite, "'PRLWrite' Function in Upgrade"},
    {location::kLoadImage, "'SetBinFile' Function in Upgrade"},
    {location::kModeReset, "'ModeReset' Function in Upgrade"},
    {location::kModelCheck, "Invalid Binary File (TN62xxxx.BIN)"},
    {location::kModelCheckT85kp, "Invalid Binary File (T85KPxxx.BIN)"},
    {location::kModelCheckT85zk, "Invalid Binary File (T85ZKxxx.BIN)"},
    {location::kNandImageRefused, "This file is the master bin. There is no support for master bin download during upgrade. Please check the bin file type."},
    {location::kCopiesWaiting, "The copies an earlier upgrade kept of this handset's files or PRLs are still waiting to be put back. Put them back (or move them away), then upgrade again."},
    {location::kFullPrlRead, "'PRLRead' Function in Upgrade"},
    {location::kBinImage, "'SetBinFile' Function in BIN Download"},
    {location::kBinConnect, "'ChangeToDM' Function in BIN Download"},
    {location::kBinNvRead, "'Read_NV' Function in BIN Download"},
    {location::kBinFlash, "'DownLoadThreadProc' Function in BIN Download"},
    {location::kBinReconnect, "'ChangeToDM' Function in BIN Download"},
    {location::kBinNvWrite, "'Write_NV' Function in BIN Download"},
    {location::kBinModeReset, "'ModeReset' Function in BIN Download"},
    {location::kScript, "'ScriptDownProcess' Function in SCR Download"},
    {location::kScriptBrewReset, " 'ModeReset while Brew process' Function in SCR Download"},
    {location::kScriptKeyWrite, " MOD RC Write Key Error"},
    {location::kNoBrewFolder, "'Brew_Script' Directory is out of existence"},
    {location::kPrlReadFile, "'PRLReadProc' Function in PRL Read"},
    {location::kPrlWriteConnect, "'ChangeToDM' Function in PRL Download"},
    {location::kPrlWriteOffline, "'ModeOffline_D' Function in PRL Download"},
    {location::kPrlWriteSpc, "'SPCWrite' Function in PRL Download"},
    {location::kPrlWriteList, "'PRLDownloadProc' Function in PRL Download"},
    {location::kPrlWriteReset, "'ModeReset' Function in PRL Download"},
    {location::kPrlReadConnect, "'ChangeToDM' Function in PRL Read"},
    {location::kEriReadFile, "'PRLReadProc' Function in ERI Read"},
    {location::kEriWriteConnect, "'ChangeToDM' Function in ERI Download"},
    {location::kEriWriteOffline, "'ModeOffline_D' Function in ERI Download"},
    {location::kEriWriteSpc, "'SPCWrite' Function in ERI Download"},
    {location::kEriWriteFile, "'ERIDownloadProc' Function in ERI Download"},
    {location::kEriWriteReset, "'ModeReset' Function in ERI Download"},
    {location::kEriReadConnect, "'ChangeToDM' Function in ERI Read"},
    {location::kRefurbishConnect, "'ChangeToDM' Function in Refurbish"},
    {location::kRefurbishNvRead, "'Read_NV' Function in Refurbish"},
    {location::kRefurbishErase, "'DataEraseProc' Function in Refurbish"},
    {location::kRefurbishReconnect, "'ChangeToDM' Function in Refurbish"},
    {location::kRefurbishNvWrite, "'Write_NV' Function in Refurbish"},
    {location::kRefurbishScript, "'ScriptDownProcess' Function in Refurbish"},
    {location::kEmergencyPort, "'PortOpen' Function in Emergency"},
    {location::kEmergencyFlash, "'DownLoadThreadProc' Function in Emergency"},
    {location::kEditOpenConnect, "''ChangeToDM' Function in NV Edit"},
    {location::kEditOpenRead, "'Read_NV' Function in NV Edit"},
    {location::kEditWriteConnect, "''ChangeToDM' Function in NV Edit"},
    {location::kEditWrite, "'Write_NV' Function in NV Edit"},
    {location::kEditReadConnect, "''ChangeToDM' Function in NV Edit"},
    {location::kEditRead, "'Read_NV' Function in NV Edit"},
    {location::kEditClosed, "Closing Process in NV Edit"},
    {location::kCopyConnect, "'ChangeToDM' Function in Memory Transfer"},
    {location::kCopyFastBaud, "'ChangeToDM115200' Function in Memory Transfer"},
    {location::kCopyRead, "'EFS Read' Function in Memory Transfer"},
    {location::kCopyWrite, "'EFS Write' Function in Memory Transfer"},
    {location::kCopyReset, "'Mode Reset' Function in Memory Transfer"},
};

// Detail texts. Codes 50 and 53 come from the process-wide lists; code 40 and every code not
// here has no text.
constexpr ErrorTextRow kDetails[] = {
    {2, "Can't Change DM mode."},
    {3, "SPC Unlock"},
    {4, "Can't get Phone S/W Version Inform"},
    {5, "Dload_f Command fail"},
    {6, "Can't write Ram File to phone"},
    {7, "Download mode fail"},
    {8, "Can't erase Flash memory"},
    {9, "Can't write BIN file."},
    {10, "Incorrect Binary from phone"},
    {11, "Reset Fail after download"},
    {14, "Can't initializing IMAGE BIN file."},
    {15, "Can't write IMAGE BIN file."},
    {20, "Can't open binary file"},
    {21, "Invalid SPC Code"},
    {22, "Can't read ZK.cfg file in your phone"},
    {23, "zk.cfg file has problem"},
    {24, "'pim' and 'sch' folder does not exist in your zk.cfg file"},
    {25, "Can't get file index from '%s' folder."},
    {26, "Can't read '%s' file from EFS."},
    {27, "Can't read '%s' file from EFS."},
    {28, "Can't write '%s' file to EFS."},
    {29, "Dload_f fail."},
    {30, "Can't write RAM file to phone"},
    {31, "Can't change download mode"},
    {32, "Can't erase flash memroy"},
    {33, "Phone Reset fail"},
    {34, "can't create prl file to pc"},
    {35, "Can't read prl file from phone"},
    {36, "Can't change Mode offline-d"},
    {37, "Can't change Mode Offline-d."},
    {38, "Can't change Mode Offline-d"},
    {39, "Can't unlock spc"},
    {41, "Can't open prl file"},
    {42, "Can't write prl file to phone."},
    {43, "Can't write prl file to phone."},
    {44, "Can't Reset phone."},
    {45, "Can't Reset phone."},
    {46, "Can't open Scr file"},
    {47, "No Response from phone during NV Reading/Writing"},
    {48, "Cal data does not exist"},
    {49, "Cal data does not exist"},
    {51, "No response from phone during NV Reading/Writing"},
    {52, "No response from phone during NV Reading/Writing"},
    {54, "Can't remove file from EFS"},
    {55, "Can't write file to EFS"},
    {60, "Can't save the NV backup file on the PC: nothing was flashed"},
    {location::kDetailNoKeyFiles, "No key files: set [Resources] 1186 and 1187 in the profile, or Placeholders=1"},
    {location::kDetailOtherHandset, "The backup file is of another handset (ESN differs): nothing was written"},
};

// Returns the first matching row's text, or null when no row has the code; int row codes widen to
// long long, so codes from LocationCodeOf compare directly.
const char* Find(std::span<const ErrorTextRow> table, long long code)
{
    for (const auto& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}

// The two rows keyed by a whole error number: such a number shows its own row's text as the
// location and no contents, since the remainder's detail text would tell something else.
bool HasExactRow(int errorNumber)
{
    // A multiple of 1000 never counts as exact, so a plain location code keeps its ordinary split;
    // only a number with a nonzero remainder that itself has a location row qualifies.
    return errorNumber % 1000 != 0 && Find(kLocations, errorNumber) != nullptr;
}

// Concatenates with no separator, so any line breaks must already be inside the lines; a null list
// yields an empty string.
std::string Joined(const std::vector<std::string>* lines)
{
    std::string out;
    if (lines != nullptr)
        for (const auto& l : *lines)
            out += l;
    return out;
}

} // namespace

// Both accessors expose the static tables as read-only spans, valid for the whole run.
std::span<const ErrorTextRow> LocationTable() { return kLocations; }
std::span<const ErrorTextRow> DetailTable() { return kDetails; }

long long LocationCodeOf(int errorNumber)
{
    // Widened before the arithmetic so that negating and adding 999 below cannot overflow int.
    const long long n = errorNumber;
    // Rounds toward negative infinity: 305001 gives 305, and -1500 gives -((1500 + 999) / 1000) =
    // -2, so its code is -2000 where plain division would give -1000.
    const long long q = n >= 0 ? n / 1000 : -((-n + 999) / 1000);
    return q * 1000;
}

// The C++ remainder keeps the dividend's sign, so -1500 gives -500, which matches no detail row;
// 305001 gives 1.
int DetailCodeOf(int errorNumber) { return errorNumber % 1000; }

std::string LocationText(int errorNumber)
{
    // An exact row wins over the rounded-down location; a location without a row gives an empty
    // text instead of null.
    const char* t = HasExactRow(errorNumber) ? Find(kLocations, errorNumber)
                                               : Find(kLocations, LocationCodeOf(errorNumber));
    return t != nullptr ? t : "";
}

namespace {
std::string TableDetail(int errorNumber, const ErrorTextSources& sources)
{
    // An exact row's location text already names the failure, so no table detail is returned;
    // DetailText can still add the line cause.
    if (HasExactRow(errorNumber))
        return {};
    const int code = DetailCodeOf(errorNumber);
    // Codes 50 and 53 take their text from the caller's lists, so the same number can give
    // different text between calls.
    if (code == kDetailScriptErrors)
        return Joined(sources.scriptErrors);
    if (code == kDetailFailedLines)
        return Joined(sources.failedLines);
    // Code 40, codes missing from the table and negative remainders all give an empty detail here.
    const char* t = Find(kDetails, code);
    if (t == nullptr)
        return {};
    // The file name is put in as it stands, never used as a format.
    std::string text = t;
    // Only the first "%s" is replaced, by plain substitution, so a name containing % comes out
    // literally; an empty lastFailingFile just removes the placeholder.
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, sources.lastFailingFile);
    return text;
}
} // namespace

std::string DetailText(int errorNumber, const ErrorTextSources& sources)
{
    std::string text = TableDetail(errorNumber, sources);
    // Without a line cause the table text is returned as is, even when empty.
    if (sources.lineCause.empty())
        return text;
    // Example: detail "Can't Reset phone." with cause "handset disconnected" gives "Can't Reset
    // phone. - handset disconnected"; with no table text the cause stands alone, without the dash.
    return text.empty() ? sources.lineCause : text + " - " + sources.lineCause;
}

std::string MessageText(int errorNumber, const ErrorTextSources& sources)
{
    // Both labels always appear, so a number with no rows still yields the two labels with nothing
    // after them, separated by a blank line.
    return "Location : " + LocationText(errorNumber) + "\r\n\r\nContents : " + DetailText(errorNumber, sources);
}

std::string ReportFileName(int errorNumber, const ErrorReportFiles& files)
{
    // Only the location code matters, so 305001 and 305999 both name the script file; any other
    // location, negative ones included, gives the literal "No File Name".
    switch (LocationCodeOf(errorNumber)) {
    case 103000:
    case 112000:
    case 204000:
    case 602000:
        return files.imagePath;
    case 106000:
    case 118000:
    case 405000:
        return files.prlPath;
    case 108000:
    case 115000:
    case 305000:
    case 308000:
    case 506000:
        return files.scriptPath;
    default:
        return "No File Name";
    }
}

std::string ErrorReport(int errorNumber, const std::string& message, const ErrorReportFiles& files,
                        const std::string& softwareVersion, const std::string& libraryVersion)
{
    // Lines end in CRLF and sections are parted by a blank line; the message goes in verbatim, so
    // its own CRLFs from MessageText carry through.
    std::string r = "Error Message Number : " + std::to_string(errorNumber) + "\r\n\r\n";
    r += message + "\r\n\r\n";
    r += "Error File Name : " + ReportFileName(errorNumber, files) + "\r\n";
    // The leading CRLF on each version line puts a blank line between the file name and each
    // version.
    r += "\r\nSoftware Version : " + softwareVersion + "\r\n";
    r += "\r\nDLL Version : " + libraryVersion + "\r\n";
    return r;
}

} // namespace tn6200
