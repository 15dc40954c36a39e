#pragma once
// Every job this program runs leaves a service record: written when the job starts, completed
// when it ends (a job cut short keeps its started record). --technician names who ran it
// (default TN6200_TECHNICIAN), --records where the records go (default TN6200_RECORDS, else
// the [Records] Database key of the profile, else the bench's own SQLite file).
#include "jobs/job_outcome.h"
#include "records/records_place.h"

#include <CLI/CLI.hpp>
#include <string>

namespace tn6200::cli {

// The two options on the program (they come before the command, as --operator does).
void AddRecordOptions(CLI::App& app);
// The words the program was started with (what a record keeps as the job's options, with
// secrets hidden).
void NoteCommandLine(int argc, char** argv);

// The technician and the records' place this run uses.
std::string Technician();
records::RecordsPlace RecordsPlaceOfRun();
// The options a job process of the station is given so that it records as the station does.
std::vector<std::string> RecordArguments();

// The job's record: started (port: the label of the port), then ended with the outcome and the
// result the operator reads. A problem with the records is said on stderr once and never
// changes the job's result.
void RecordJobStart(const std::string& command, const std::string& port);
void RecordJobEnd(const JobOutcome& outcome, int result);

// The command's words with the values of secret options hidden.
std::vector<std::string> HideSecrets(const std::vector<std::string>& words);

} // namespace tn6200::cli
