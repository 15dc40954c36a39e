/*
 * Turns a command's result into the output every command shares: a result line or one JSON object
 * on stdout, the failure and any fix on stderr, and the exit status. ShapeJson reshapes whatever
 * JSON a command built: it moves the failure's texts into an "error" object and adds the fix
 * FixForCause finds and the answers TakenAnswers holds, then Clean drops null and blank members
 * and folds line breaks. FinishCommand builds that JSON or the text lines from an Outcome and
 * prints through PrintJson or PrintResultLine, both of which set the flag ResultPrinted reads.
 * NoteFailure keeps the last failure in a second file-level variable until NotedFailure hands it
 * to a command's JSON.
 */
#include "cli/outcome.h"

#include "cli/answers.h"
#include "cli/cli_env.h"
#include "cli/job_output.h"
#include "ui/terminal_operator.h"

#include <iostream>

namespace tn6200::cli {

namespace {
// Set by PrintResultLine, and by PrintJson when its JSON holds "result"; nothing here clears it,
// so it stays true for the rest of the run.
bool g_resultPrinted = false;
// The failure NoteFailure recorded last; an empty what means none was noted.
Outcome g_failure;

// A text on one line: each run of line breaks becomes one blank, none at the ends.
std::string OneLine(const std::string& text)
{
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            gap = true;
            continue;
        }
        // A blank goes in only between text: none before the first character and none after a
        // blank already there. So "a \n\nb" and "a\r\nb" both give "a b", and a trailing break
        // adds nothing.
        if (gap && !out.empty() && out.back() != ' ')
            out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

// Empty and null values left out of objects, texts on one line, at every depth.
nlohmann::json Clean(const nlohmann::json& j)
{
    // Strings are folded at every depth, inside arrays too, but only object members are dropped:
    // an array keeps its null elements and its empty strings.
    if (j.is_string())
        return OneLine(j.get<std::string>());
    if (j.is_array()) {
        auto out = nlohmann::json::array();
        for (const auto& v : j)
            out.push_back(Clean(v));
        return out;
    }
    if (!j.is_object())
        return j;
    auto out = nlohmann::json::object();
    for (const auto& [k, v] : j.items()) {
        // The text is tested after folding, so a member made only of line breaks counts as blank
        // too; empty arrays and objects are kept.
        if (v.is_null() || (v.is_string() && OneLine(v.get<std::string>()).empty()))
            continue;
        out[k] = Clean(v);
    }
    return out;
}
} // namespace

void NoteFailure(const std::string& what, const std::string& cause) { g_failure = {0, what, cause}; }

nlohmann::json NotedFailure()
{
    if (g_failure.what.empty())
        return nlohmann::json::object();
    return {{"reason", g_failure.what}, {"cause", g_failure.cause}};
}

nlohmann::json ShapeJson(const nlohmann::json& in)
{
    // A value without "result" is only cleaned, so the error object and the answers go only into a
    // command's final JSON.
    if (!in.is_object() || !in.contains("result"))
        return Clean(in);
    nlohmann::json j = in;
    // Anything but the integer 1 is a failure, including the string "1".
    const bool failed = !(j["result"].is_number_integer() && j["result"].get<long long>() == 1);
    // An object "error" is taken over whole and a numeric one becomes its number; an "error" of
    // any other type is lost by the erase below.
    nlohmann::json error = j.contains("error") && j["error"].is_object() ? j["error"] : nlohmann::json::object();
    if (j.contains("error") && j["error"].is_number_integer())
        error["number"] = j["error"];
    // On success nothing puts the error back, so the JSON of a success has no "error".
    j.erase("error");
    // The failure's texts belong to the error object; on success an empty one is dropped below.
    if (failed) {
        for (const char* key : {"location", "contents", "cause"}) {
            if (j.contains(key)) {
                // A value already in the error object wins unless it is null or empty; the
                // top-level copy is removed either way.
                if (!error.contains(key) || error[key].is_null() || error[key] == "")
                    error[key] = j[key];
                j.erase(key);
            }
        }
        // The reason joins the contents: "write failed" with reason "timeout" gives "write failed
        // (timeout)". A reason already inside the contents is not repeated, and a reason that is
        // not a string is used as its JSON text.
        if (j.contains("reason")) {
            const std::string reason = j["reason"].is_string() ? j["reason"].get<std::string>() : j["reason"].dump();
            const std::string contents = error.value("contents", std::string());
            if (contents.empty())
                error["contents"] = reason;
            else if (!reason.empty() && contents.find(reason) == std::string::npos)
                error["contents"] = contents + " (" + reason + ")";
            j.erase("reason");
        }
        // Number 0 stands for a failure without a number, so it is removed.
        if (error.contains("number") && error["number"] == 0)
            error.erase("number");
        // A failure always says something.
        if (!error.contains("number") && error.value("contents", std::string()).empty())
            error["contents"] = "failed with result " + j["result"].dump();
        // The fix is found from the cause text alone, and a fix the command put in itself is kept.
        const std::string fix = FixForCause(error.value("cause", std::string()));
        if (!fix.empty() && !error.contains("fix"))
            error["fix"] = fix;
        j["error"] = error;
    }
    // Answers are added on success and failure alike.
    if (!TakenAnswers().empty()) {
        auto answers = nlohmann::json::array();
        for (const auto& a : TakenAnswers())
            answers.push_back({{"question", a.question}, {"answer", a.answer}, {"by", a.by}});
        j["answers"] = answers;
    }
    return Clean(j);
}

std::string FixForCause(const std::string& cause)
{
    // The test for one named program must come before the general "held by another program" test,
    // which its text also matches. The last two tests match only at the start of the cause.
    if (cause.find("held by another program (ModemManager") != std::string::npos)
        return "keep ModemManager off the handset's port with the udev rule ('tn6200 udev-rule --port PORT'), "
               "then plug the handset in again; 'tn6200 doctor --port PORT' checks the set-up";
    if (cause.find("held by another program") != std::string::npos)
        return "end the program named (or let it finish), then run the job again";
    if (cause.rfind("no device at ", 0) == 0)
        return "plug the handset in and switch it on; 'tn6200 ports' lists the serial ports";
    if (cause.rfind("permission denied", 0) == 0)
        return "'tn6200 doctor --port PORT' checks your groups and the port's owner and mode";
    return {};
}

void PrintFixForCause(const std::string& command, const std::string& cause)
{
    const std::string fix = FixForCause(cause);
    if (!fix.empty())
        std::cerr << "tn6200 " << command << ": fix: " << fix << "\n";
}

int ExitStatusOf(int result) { return result == 1 ? kExitOk : kExitFailed; }

void NoteResultPrinted() { g_resultPrinted = true; }
bool ResultPrinted() { return g_resultPrinted; }

void PrintResultLine(int result)
{
    std::cout << "result: " << result << "\n";
    for (const auto& a : TakenAnswers())
        std::cout << "answer: " << a.answer << " (" << a.by << "): " << a.question << "\n";
    NoteResultPrinted();
}

void PrintJson(const nlohmann::json& j)
{
    std::cout << DumpJson(ShapeJson(j)) << "\n";
    if (j.is_object() && j.contains("result"))
        NoteResultPrinted();
}

// In JSON, fields are written after "result" and "error", so a field of the same name replaces
// them; ShapeJson then drops the empty texts.
int FinishCommand(const std::string& command, const Outcome& o, bool json, const nlohmann::json& fields)
{
    if (json) {
        nlohmann::json j{{"result", o.result}};
        if (o.result != 1)
            j["error"] = {{"contents", o.what}, {"cause", o.cause}};
        for (const auto& [k, v] : fields.items())
            j[k] = v;
        PrintJson(j);
    } else {
        PrintResultLine(o.result);
        for (const auto& [k, v] : fields.items())
            std::cout << k << ": " << TerminalSafe(v.is_string() ? v.get<std::string>() : v.dump()) << "\n";
    }
    // The cause follows " - " only when it is not empty and not already inside what: what "port
    // busy" with cause "held by another program" prints "tn6200 <command>: port busy - held by
    // another program".
    if (o.result != 1)
        std::cerr << "tn6200 " << command << ": " << TerminalSafe(o.what)
                  << (o.cause.empty() || o.what.find(o.cause) != std::string::npos ? "" : " - " + TerminalSafe(o.cause))
                  << "\n";
    if (o.result != 1)
        PrintFixForCause(command, o.cause);
    return ExitStatusOf(o.result);
}

} // namespace tn6200::cli
