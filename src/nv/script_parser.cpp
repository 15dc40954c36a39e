/*
 * Runs NV scripts. LoadScript or LoadText stores the lines, and RunScript passes each one to
 * RunLine, which tokenises it and dispatches its first word through kCommands to a handler that
 * acts through the current ScriptActions. NV_WRITE fills one item's bytes from the value tokens,
 * stores them in record_ and hands the item to the NV writer. Check runs every line against
 * CheckOnly, which accepts handset actions, and then restores the shared error lists, flag and
 * record. Until SetActions is called, actions_ points at NoHandset, whose handset calls report
 * failure.
 */
#include "nv/script_parser.h"
#include "platform/text.h"

#include "nv/nv_backup_lists.h"
#include "nv/nv_item_kinds.h"
#include "nv/protected_items.h"
#include "nv/script_lines.h"
#include "nv/script_values.h"
#include "platform/paths.h"
#include "ui/common_process.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tn6200 {

namespace {

// This NV item number, in caller modes 0 and 1 with flagA set, turns NV_WRITE into a call-history
// read and restore.
constexpr int kStackIdx = 59;
// LoadScript gives up once the text it has read grows past this many bytes.
constexpr std::size_t kMaxScriptBytes = 64u << 20;
constexpr char kBuiltInLine[] = "nv_write touchpad_down {1}";
constexpr char kArityMessage[] = "Number Of Parameter is incorrect!!!";
constexpr char kCaption[] = "TN6200";
constexpr char kClosingMark[] = "closing1.bit";
constexpr char kOpeningMark[] = "opening1.bit";

ScriptLineResult Ok() { return {}; }

// Unlike the member Fail, this only builds the result: nothing goes into the shared error list and
// the error flag is left alone.
ScriptLineResult Failed(std::string reason)
{
    ScriptLineResult r;
    r.ok = false;
    r.reason = std::move(reason);
    return r;
}

// A path with a ".." part would reach outside the script's file-copy folder.
bool ClimbsOut(std::string_view path)
{
    std::size_t start = 0;
    // Either slash separates parts. Because the test is <=, an empty trailing part is also
    // examined, and start = size + 1 ends the loop. For example, "a/../b" climbs out and "a..b"
    // does not.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// WAIT's seconds as a signed decimal, in milliseconds, kept within what a sleep takes.
int WaitMs(std::string_view token)
{
    std::size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+'))
        negative = token[i++] == '-';
    long long seconds = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        if (seconds < INT_MAX)
            seconds = seconds * 10 + (token[i] - '0');
    // A minus sign gives no wait at all. Parsing stops at the first non-digit, so "2.5" gives 2000
    // ms.
    if (negative)
        return 0;
    const long long ms = seconds * 1000;
    // For example, "3000000" seconds is 3e9 ms, which is clamped to INT_MAX.
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Without a handset: every action fails; the NV writer lists why, as the real one does.
class NoHandset : public ScriptActions {
public:
    explicit NoHandset(SharedState& shared) : shared_(shared) {}
    void GoOffline() override {}
    void ResetPhone() override {}
    bool SendSpcCode(std::string_view) override { return false; }
    std::string EfsListDir(const std::string&) override { return "ERROR"; }
    int EfsWriteFile(const std::string&, const std::string&) override { return -1; }
    int EfsRemove(const std::string&) override { return -1; }
    // The failure message is written into the shared list here, as the ScriptActions contract
    // requires of the writer, so NvWrite's failure reason picks it up.
    bool WriteNvItem(const NvRecord&, int, int, const std::string& name) override
    {
        shared_.scriptErrors.push_back(name + " : No response from the Phone");
        shared_.scriptErrorFlag = true;
        return false;
    }
    bool ReadCallHistory() override { return false; }
    bool RestoreCallHistory() override { return false; }

private:
    SharedState& shared_;
};

// For Check: the handset accepts everything; an EFS copy needs its PC file.
class CheckOnly : public ScriptActions {
public:
    void GoOffline() override {}
    void ResetPhone() override {}
    bool SendSpcCode(std::string_view) override { return true; }
    // "NULL" contains neither mark name, so during Check an Efs line always goes on to the PC-file
    // test.
    std::string EfsListDir(const std::string&) override { return "NULL"; }
    int EfsWriteFile(const std::string& pcPath, const std::string&) override
    {
        std::error_code ec;
        // The error_code overload turns a missing or unreadable path into false instead of an
        // exception.
        return std::filesystem::is_regular_file(pcPath, ec) ? 0 : -1;
    }
    int EfsRemove(const std::string&) override { return 0; }
    bool WriteNvItem(const NvRecord&, int, int, const std::string&) override { return true; }
    bool ReadCallHistory() override { return true; }
    bool RestoreCallHistory() override { return true; }
};

} // namespace

struct CScriptParser::Command {
    const char* word;
    std::size_t tokens; // exact token count of the line, 0 for any
    bool arityMessage;  // a wrong count shows "Number Of Parameter is incorrect!!!"
    // The handler receives the whole token list, with the command word at index 0.
    ScriptLineResult (CScriptParser::*run)(const Tokens&);
};

// In match order; NV_WRITE checks its count against the item table itself.
const CScriptParser::Command CScriptParser::kCommands[] = {
    {"MODE", 2, false, &CScriptParser::Mode},
    {"SPC", 2, false, &CScriptParser::Spc},
    {"NV_READ", 0, false, &CScriptParser::Nothing},
    {"NV_WRITE", 0, false, &CScriptParser::NvWrite},
    {"PRINT", 0, false, &CScriptParser::Nothing},
    {"HS_LOCK", 0, false, &CScriptParser::Nothing},
    {"KEY", 0, false, &CScriptParser::Nothing},
    {"PEEK", 0, false, &CScriptParser::Nothing},
    {"POKE", 0, false, &CScriptParser::Nothing},
    {"EFS", 3, true, &CScriptParser::Efs},
    {"WAIT", 2, true, &CScriptParser::Wait},
    {"EFS_REMOVE", 2, true, &CScriptParser::EfsRemove},
};

// actions_ starts at the owned NoHandset, so a parser used before SetActions never calls through a
// null pointer.
CScriptParser::CScriptParser(platform::Environment& env, SharedState& shared, CCommonProcess& progress)
    : env_(env), shared_(shared), progress_(progress), noHandset_(std::make_unique<NoHandset>(shared)),
      actions_(noHandset_.get())
{
}

CScriptParser::~CScriptParser() = default;

// Passing null falls back to NoHandset instead of leaving actions_ empty.
void CScriptParser::SetActions(ScriptActions* actions) { actions_ = actions != nullptr ? actions : noHandset_.get(); }

int CScriptParser::LoadScript(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return 0;
    std::string text;
    char buf[65536];
    // The gcount test keeps the last, short chunk, for which read() reports failure at end of
    // file.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(f.gcount()));
        // The cap is tested after each 64 KiB chunk. On any early return the previously loaded
        // lines and record stay as they were.
        if (text.size() > kMaxScriptBytes)
            return 0;
    }
    // bad() separates a read error from the normal end of file.
    if (f.bad())
        return 0;
    LoadText(text, path);
    return 1;
}

void CScriptParser::LoadText(std::string_view text, const std::string& path)
{
    ScriptText split = SplitScriptLines(text);
    lines_ = std::move(split.lines);
    unterminated_ = split.unterminated;
    // EFS lines take their PC files from the "efs_scr" folder beside the script.
    copyFolder_ = platform::JoinPath(platform::FolderOf(path), "efs_scr");
    fileName_ = platform::FileNameOf(path);
    progress_.SetText(kFieldDetail, fileName_);
    // Clearing the record keeps one script's NV values from being packed into the next script's
    // items.
    record_.Clear();
}

int CScriptParser::RunScript()
{
    progress_.SetText(kFieldStatus, "Script Writing...");
    progress_.SetText(kFieldDetail, " ");
    // There is one progress step per line, skipped lines included.
    progress_.SetRange(static_cast<int>(lines_.size()));
    failedLine_ = 0;
    failedReason_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        progress_.Step();
        ScriptLineResult r = RunLine(line);
        // The run ends at the first failure. failedLine_ is 1-based, so a failing third line gives
        // 3.
        if (!r.ok) {
            shared_.failedLines.push_back(line);
            failedLine_ = static_cast<int>(i + 1);
            failedReason_ = std::move(r.reason);
            return 0;
        }
    }
    return 1;
}

int CScriptParser::RunBuiltInLine()
{
    lines_.clear();
    unterminated_ = 0;
    env_.clock->SleepMs(100);
    lines_.emplace_back(kBuiltInLine);
    return RunScript();
}

ScriptLineResult CScriptParser::RunLine(std::string_view line)
{
    if (IsSkippedLine(line))
        return Ok();
    // tokens_ is reused for each line, and its views point into `line`, so they are valid only
    // while that string lives.
    const TokenizeResult tr = TokenizeScriptLine(line, tokens_);
    if (tr.tooLong)
        return Fail("Token longer than " + std::to_string(kMaxTokenLength) + " characters");
    ScriptLineResult r = Ok();
    if (!tokens_.empty()) {
        // The first case-insensitive match wins. An unknown word, or a line with no tokens, leaves
        // r as success, so such lines are passed over.
        for (const Command& c : kCommands) {
            if (!platform::EqualsNoCase(tokens_[0], c.word))
                continue;
            // For example, a bare "WAIT" has 1 token instead of 2 and shows the arity message box,
            // while a bare "MODE" fails with "MODE takes 1 value".
            if (c.tokens != 0 && tokens_.size() != c.tokens)
                r = c.arityMessage ? ArityFail()
                                   : Failed(std::string(c.word) + " takes " + std::to_string(c.tokens - 1) +
                                            (c.tokens == 2 ? " value" : " values"));
            else
                r = (this->*c.run)(tokens_);
            break;
        }
    }
    // The note is added only to a succeeding line that has no other note; a failing line keeps its
    // reason.
    if (tr.unclosedQuote && r.ok && r.note.empty())
        r.note = "a double quote is not closed; its token runs to the end of the line";
    return r;
}

std::vector<ScriptIssue> CScriptParser::Check()
{
    // Handlers still add to the error list, set the flag and change record_ during Check, so these
    // copies are put back at the end.
    const auto errors = shared_.scriptErrors;
    const auto failed = shared_.failedLines;
    const bool flag = shared_.scriptErrorFlag;
    const NvRecord record = record_;
    CheckOnly checkOnly;
    ScriptActions* saved = actions_;
    // The CheckOnly object lives only for this call, and actions_ is restored before returning.
    actions_ = &checkOnly;
    // checking_ suppresses message boxes and WAIT's sleep, and changes the failure reason reported
    // for an EFS copy.
    checking_ = true;

    std::vector<ScriptIssue> issues;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        ScriptLineResult r = RunLine(lines_[i]);
        // Unlike RunScript, Check goes on past failing lines. A failure reports its reason, and a
        // succeeding line reports its note.
        if (!r.ok || !r.note.empty())
            issues.push_back({static_cast<int>(i + 1), lines_[i], r.ok ? r.note : r.reason, !r.ok});
    }
    // The unterminated tail is reported as the line after the last one and is not marked as
    // failing.
    if (unterminated_ > 0)
        issues.push_back({static_cast<int>(lines_.size() + 1), "",
                          "the text after the last line feed is not a line and is not run", false});

    checking_ = false;
    actions_ = saved;
    record_ = record;
    shared_.scriptErrors = errors;
    shared_.failedLines = failed;
    shared_.scriptErrorFlag = flag;
    return issues;
}

ScriptLineResult CScriptParser::Fail(std::string message)
{
    // The message goes into the shared error list and sets the flag. ArityFail, by contrast, only
    // shows a box.
    shared_.scriptErrors.push_back(message);
    shared_.scriptErrorFlag = true;
    return Failed(std::move(message));
}

ScriptLineResult CScriptParser::ArityFail()
{
    ShowMessage(kArityMessage);
    return Failed(kArityMessage);
}

int CScriptParser::ShowMessage(const std::string& text)
{
    // While checking, or with no operator interface, it answers kIdOk as if OK had been pressed.
    if (checking_ || env_.op == nullptr)
        return platform::kIdOk;
    return env_.op->MessageBox(text, kCaption, platform::kMbOk);
}

ScriptLineResult CScriptParser::Nothing(const Tokens&) { return Ok(); }

ScriptLineResult CScriptParser::Mode(const Tokens& t)
{
    static constexpr const char* kWords[] = {"offline-a", "offline-d", "reset"};
    int word = -1;
    for (int i = 0; i < static_cast<int>(std::size(kWords)); ++i)
        if (platform::EqualsNoCase(t[1], kWords[i]))
            word = i;
    if (word < 0)
        return Failed("unknown MODE word \"" + std::string(t[1]) + "\"");
    const bool stepped = m_nCallerMode == 0 || m_nCallerMode == 1;
    // In caller modes 0 and 1, with flagA or flagB set, "reset" succeeds without resetting the
    // handset.
    if (word == 2 && stepped && (shared_.flagA || shared_.flagB))
        return Ok();
    if (word == 1)
        actions_->GoOffline();
    else if (word == 2)
        actions_->ResetPhone();
    return Ok();
}

ScriptLineResult CScriptParser::Spc(const Tokens& t)
{
    // Only the first 6 characters are sent; a shorter code is sent whole.
    if (!actions_->SendSpcCode(t[1].substr(0, 6)))
        return Failed("the handset refused the SPC");
    return Ok();
}

ScriptLineResult CScriptParser::Wait(const Tokens& t)
{
    const int ms = WaitMs(t[1]);
    if (!checking_)
        env_.clock->SleepMs(ms);
    return Ok();
}

ScriptLineResult CScriptParser::Efs(const Tokens& t)
{
    // Only the third token, the handset path, is used.
    const std::string path(t[2]);
    if (ClimbsOut(path))
        return Fail(path + " : EFS path leaves the script folder");
    const bool closing = path == "dload/closing1.bit2";
    const bool opening = path == "dload/opening1.bit2";
    // During a script download, the two dload files count as done without copying when the dload
    // listing contains the matching mark name, found by substring search.
    if (shared_.scriptDownload && (closing || opening)) {
        const std::string listing = actions_->EfsListDir("dload");
        if (listing.find(closing ? kClosingMark : kOpeningMark) != std::string::npos)
            return Ok();
    }
    const std::string pcPath = platform::JoinPath(copyFolder_, path);
    // Both paths come from the same relative path: "dload/x" copies copyFolder_/dload/x to
    // "/dload/x".
    const int r = actions_->EfsWriteFile(pcPath, "/" + path);
    if (r != 0 && checking_)
        return Failed("the EFS source file " + pcPath + " cannot be read");
    // This failure goes through Failed, so it is not added to the shared error list.
    if (r != 0)
        return Failed("EFS copy of " + pcPath + " to /" + path + " failed (" + std::to_string(r) + ")");
    return Ok();
}

ScriptLineResult CScriptParser::EfsRemove(const Tokens& t)
{
    // Removed (0) and a refusal by the handset (no such file, ...) both let the script go on;
    // only a handset that does not answer fails the line.
    const int r = actions_->EfsRemove(std::string(t[1]));
    if (r == -1)
        return Failed("no answer to the removal of " + std::string(t[1]));
    return Ok();
}

ScriptLineResult CScriptParser::NvWrite(const Tokens& t)
{
    // A bare NV_WRITE is reported as an unknown item with an empty name.
    if (t.size() < 2)
        return Fail(UnknownItemMessage(""));
    const NvItemRow* row = FindNvItem(t[1]);
    if (row == nullptr)
        return Fail(UnknownItemMessage(t[1]));
    // NV_WRITE's token count is checked here against its item's table row, not in kCommands.
    if (!NvItemCountMatches(*row, t.size()))
        return Fail(WrongCountMessage(*row));

    const bool stepped = m_nCallerMode == 0 || m_nCallerMode == 1;
    if (stepped && shared_.flagA && row->item == kStackIdx) {
        // Instead of the values: keep the lifetime call totals of the call-history file. A
        // restore without a good read would write no (or another handset's) data, so it waits
        // for the read.
        if (actions_->ReadCallHistory())
            actions_->RestoreCallHistory();
        return Ok();
    }

    // The layout gives the field order, rules and byte widths that FillItemValues needs.
    const ItemLayout* layout = FindItemLayout(row->item);
    if (layout == nullptr)
        return Fail(std::string(row->name) + " : Not Supported Item");

    std::span<const std::string_view> values(t.data() + 2, t.size() - 2);
    int index = kNvNoIndex;
    if (layout->index != NvIndexKind::kNone) {
        // The index goes out as the first data byte: one the handset does not have (NAM 0xC8 for
        // "200") would write some other slot or nothing at all, so the line fails instead.
        const std::uint32_t given = values.empty() ? 0 : ParseNumber(values[0]);
        const int count = layout->index == NvIndexKind::kNam ? kNvNamCount : kNvMaxProfiles;
        if (given >= static_cast<std::uint32_t>(count))
            return Fail(std::string(row->name) + " : " +
                        (layout->index == NvIndexKind::kNam ? "NAM" : "profile") + " index " +
                        std::string(values[0]) + " is out of range (0 to " + std::to_string(count - 1) + ")");
        index = static_cast<int>(given);
        if (!values.empty())
            values = values.subspan(1);
    }
    NvDataField field{};
    record_.Pack(row->item, index, field);
    const FillNotes notes = FillItemValues(*layout, values, field);
    // Byte 0 is set to the checked index after the fill. For indexed items FillItemValues starts
    // the value fields at byte 1.
    if (index != kNvNoIndex)
        field[0] = static_cast<std::uint8_t>(index);
    if (!record_.Unpack(row->item, index, field))
        return Fail(std::string(row->name) + " : Write build fail");

    ScriptLineResult r = Ok();
    // When the coded digits were cut, the operator is told (a box unless checking), and the line
    // still succeeds, carrying the message as its note.
    if (notes.digitsCut) {
        char text[160];
        std::snprintf(text, sizeof text, "NV_DIR_NUMBER_PCS_I count ERROR (Script)\n NAM : %d\n COUNT : %d\n DIGITS:%s",
                      index < 0 ? 0 : index, notes.digitCount, notes.keptDigits.c_str());
        ShowMessage(text);
        r.note = text;
    }

    // A protected item keeps its new values in record_ and succeeds without being written to the
    // handset.
    if (IsProtectedScriptItem(row->item, m_nCallerMode, shared_.flagA, shared_.scriptDownload))
        return r;
    if (!actions_->WriteNvItem(record_, row->item, index, row->name)) {
        // The writer has put "name : reason" (no answer, read-only, bad SPC mode ...) in the list.
        const auto& errors = shared_.scriptErrors;
        // If the writer left the list empty, a generic message stands in its place.
        return Failed(errors.empty() ? std::string(row->name) + " : the NV write failed" : errors.back());
    }
    return r;
}

} // namespace tn6200
