#pragma once
// The NV script language: loads a script, cuts it into lines and tokens, and runs each line's
// command at once; the first failing line ends the run. NV values go into the script's NV value
// record and are handed, one item at a time, to the NV writer.
#include "state/shared_state.h"
#include "nv/nv_item_table.h"
#include "nv/nv_record.h"
#include "platform/environment.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class CCommonProcess;
struct ItemLayout;

// What a script does to the handset. The NV and file-system layers provide it over the link;
// tests provide a fake that records the calls.
class ScriptActions {
public:
    virtual ~ScriptActions() = default;
    virtual void GoOffline() = 0;  // result not looked at
    virtual void ResetPhone() = 0; // result not looked at; closes the port
    // The first 6 characters of the code; true when the handset accepted it.
    virtual bool SendSpcCode(std::string_view code) = 0;
    // Names in a handset folder joined by "|", or "NULL", "ERROR", "NOT_EXIST_DIR", ...
    virtual std::string EfsListDir(const std::string& folder) = 0;
    // Copy a PC file to a handset path: 0 on success.
    virtual int EfsWriteFile(const std::string& pcPath, const std::string& handsetPath) = 0;
    // Remove a handset file: 0 removed, the handset's error number, or -1 without an answer.
    virtual int EfsRemove(const std::string& handsetPath) = 0;
    // The NV writer: write (item, index) packed from `record` (index kNvNoIndex for items
    // without NAM or profile). On failure it has already put its message in the script error
    // list and set the script-error flag.
    virtual bool WriteNvItem(const NvRecord& record, int item, int index, const std::string& name) = 0;
    // The call-history read and restore that keep the lifetime call totals.
    virtual bool ReadCallHistory() = 0;
    virtual bool RestoreCallHistory() = 0;
};

struct ScriptLineResult {
    bool ok = true;
    std::string reason; // why the line failed (the message shown or listed, or a description)
    std::string note;   // something the operator was told while the line went on
};

// A line that would fail, or that runs with a note, found by Check.
struct ScriptIssue {
    int line = 0; // 1-based line number in the file; 0 for the file as a whole
    std::string text;
    std::string reason;
    bool fails = true;
};

class CScriptParser {
public:
    CScriptParser(platform::Environment& env, SharedState& shared, CCommonProcess& progress);
    ~CScriptParser();
    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // The handset actions (not owned); without them every handset action fails.
    void SetActions(ScriptActions* actions);
    // The parser's copy of the caller mode of the current job.
    void SetCallerMode(int mode) { m_nCallerMode = mode; }
    int CallerMode() const { return m_nCallerMode; }

    // Read a script: 1, or 0 when the file cannot be read. Replaces the lines, the file-copy
    // folder and the file name, shows the file name as the progress sub-text and empties the
    // script NV value record.
    int LoadScript(const std::string& path);
    // The same for a script already in memory; `path` names its file.
    void LoadText(std::string_view text, const std::string& path);

    // Run every line in order: 1 when all succeeded, 0 at the first failing line (its text
    // goes into the failed-line list).
    int RunScript();
    // The single line "nv_write touchpad_down {1}" run as a script, after a 100 ms wait.
    int RunBuiltInLine();
    // One line as the script runs it.
    ScriptLineResult RunLine(std::string_view line);

    // Every line that would fail, and why, without a handset: handset actions succeed (an
    // EFS copy only when its PC file can be read), nothing waits and no message box is shown.
    // The error lists and the script record are left as they were.
    std::vector<ScriptIssue> Check();

    // The line where the last RunScript stopped (1-based, 0 when none failed) and why.
    int FailedLineNumber() const { return failedLine_; }
    const std::string& FailedLineReason() const { return failedReason_; }

    NvRecord& ScriptRecord() { return record_; }
    const NvRecord& ScriptRecord() const { return record_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& CopyFolder() const { return copyFolder_; }

private:
    using Tokens = std::vector<std::string_view>;
    struct Command;
    static const Command kCommands[];

    ScriptLineResult Mode(const Tokens& t);
    ScriptLineResult Spc(const Tokens& t);
    ScriptLineResult Nothing(const Tokens& t);
    ScriptLineResult NvWrite(const Tokens& t);
    ScriptLineResult Efs(const Tokens& t);
    ScriptLineResult Wait(const Tokens& t);
    ScriptLineResult EfsRemove(const Tokens& t);

    ScriptLineResult Fail(std::string message); // listed, flag set
    ScriptLineResult ArityFail();               // message box
    int ShowMessage(const std::string& text);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    std::unique_ptr<ScriptActions> noHandset_;
    ScriptActions* actions_;
    int m_nCallerMode = 0;
    bool checking_ = false;

    std::vector<std::string> lines_;
    int failedLine_ = 0;
    std::string failedReason_;
    std::size_t unterminated_ = 0;
    std::string copyFolder_;
    std::string fileName_;
    NvRecord record_;
    Tokens tokens_;
};

} // namespace tn6200
