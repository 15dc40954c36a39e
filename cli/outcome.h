#pragma once
// How every command ends, in one form: the result line on stdout ("result: R", R 1 for success,
// else the job's error number, or 0 for a failure without one; "result" in --json), the failure
// on stderr as "tn6200 <command>: <what>" with what happened to the line after " - ", and the
// exit status: 0 success, 1 failure (2 for a usage error, 130 after Ctrl-C, set elsewhere).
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
// The result line alone, for a command that printed its findings before.
void PrintResultLine(int result);
// One line of JSON on stdout; a result in it counts as the result printed.
void PrintJson(const nlohmann::json& j);
// Whether this run printed its result already (a line, or JSON holding "result").
bool ResultPrinted();
void NoteResultPrinted();

} // namespace tn6200::cli
