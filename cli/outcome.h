#pragma once
// How every command ends, in one form: the result line on stdout ("result: R", R 1 for success,
// else the job's error number, or 0 for a failure without one; "result" in --json), the failure
// on stderr as "tn6200 <command>: <what>" with what happened to the line after " - ", and the
// exit status: 0 success, 1 failure (2 for a usage error, 130 after Ctrl-C, set elsewhere).
//
// The JSON of every command has one shape (ShapeJson): an object with "result" and the
// command's own fields in snake_case; on failure an "error" object with "number" (absent for a
// failure without one), "location", "contents", "cause" and "fix"; "answers" for the questions
// answered without the operator; no empty or absent values, no line breaks inside a text.
#include <nlohmann/json.hpp>
#include <string>

namespace tn6200::cli {

struct Outcome {
    int result = 1;
    std::string what;  // the failure in words; empty on success
    std::string cause; // what happened to the line; may be empty
};

// What to do about a line's cause, where the cause does not say it itself ("" otherwise): a
// port held by ModemManager or another program, a port with no device.
std::string FixForCause(const std::string& cause);
// "tn6200 <command>: fix: ..." on stderr when there is a fix for the cause.
void PrintFixForCause(const std::string& command, const std::string& cause);

// 0 for result 1, else 1.
int ExitStatusOf(int result);
// Prints the outcome (the text form, or one JSON object with result, reason and cause and the
// fields) and returns the exit status.
int FinishCommand(const std::string& command, const Outcome& outcome, bool json,
                  const nlohmann::json& fields = nlohmann::json::object());
// The result line, for a command that printed its findings before, and an "answer: A (by): Q"
// line for each question answered without the operator.
void PrintResultLine(int result);
// One line of JSON on stdout, in the shape of every command; a result in it counts as the
// result printed.
void PrintJson(const nlohmann::json& j);
// The shape of every command's JSON from what a command built: the failure's texts ("location",
// "contents", "cause", "reason", a numeric "error") gathered into the "error" object with its
// fix, empty and null values left out, line breaks in texts made blanks.
nlohmann::json ShapeJson(const nlohmann::json& j);
// A failure a command printed on stderr, for its JSON when the command ends (the last one wins).
void NoteFailure(const std::string& what, const std::string& cause);
// {"reason": ..., "cause": ...} of the noted failure (empty without one).
nlohmann::json NotedFailure();
// Whether this run printed its result already (a line, or JSON holding "result").
bool ResultPrinted();
void NoteResultPrinted();

} // namespace tn6200::cli
