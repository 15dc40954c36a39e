/*
 * Keeps one process-wide record state: the --technician and --records values, the program's words,
 * a Recorder made on first use and the current job's record. RecordJobStart fills a fresh record
 * and keeps it, and RecordJobEnd completes that same record and keeps it again, only if the start
 * got as far as an id. Keeping writes at the bench's place first, then tries to send to the floor
 * database. Any failure gives one warning on stderr per process and leaves the job's result alone.
 * The place is taken from --records, then TN6200_RECORDS, then the profile key.
 */
#include "cli/job_records.h"

#include "platform/profile.h"
#include "records/outcome_record.h"
#include "records/recorder.h"
#include "ui/terminal_operator.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace tn6200::cli {

namespace {

struct RunRecords {
    std::string technician;
    std::string records;
    std::vector<std::string> words;
    std::unique_ptr<records::Recorder> recorder;
    records::JobRecord record;
    bool started = false;
    bool warned = false;
};

RunRecords& Run()
{
    // Allocated once and never deleted, so the state outlives static destruction. The CLI11
    // options bind to its fields by reference, so its address must stay fixed.
    static RunRecords* run = new RunRecords;
    return *run;
}

std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string StationName()
{
    std::string name = EnvText("TN6200_STATION");
    // An environment-supplied name is cut to 256 characters.
    if (!name.empty())
        return name.substr(0, 256);
    char host[256] = {};
    // The buffer starts zeroed and gethostname is given one byte less than its size, so the name
    // stays terminated even if it is truncated.
    if (::gethostname(host, sizeof host - 1) != 0)
        return "unknown";
    return host;
}

void Warn(const std::string& what)
{
    RunRecords& run = Run();
    // Only the first problem of the whole run is reported; later ones are dropped silently.
    if (run.warned)
        return;
    run.warned = true;
    std::cerr << "tn6200: records: " << TerminalSafe(what) << " (the job itself is not affected)\n";
}

records::Recorder& RecorderOfRun()
{
    RunRecords& run = Run();
    if (!run.recorder)
        run.recorder = std::make_unique<records::Recorder>(RecordsPlaceOfRun());
    return *run.recorder;
}

void Keep(const records::JobRecord& record)
{
    records::Recorder& recorder = RecorderOfRun();
    std::string error;
    // A failed write returns before sending, so nothing is sent that was not kept locally.
    if (!recorder.Write(record, error)) {
        Warn("cannot keep the record in " + recorder.Place().bench + ": " + error);
        return;
    }
    // A send is tried after every successful write, so records still waiting from earlier jobs go
    // along with this one.
    const auto sent = recorder.Send();
    if (!sent.complete)
        Warn("the floor's database " + records::ShownUrl(recorder.Place().floor) + " did not take the records (" +
             sent.error + "); they wait in " + recorder.Place().bench + " and go with the next job");
}

} // namespace

void AddRecordOptions(CLI::App& app)
{
    RunRecords& run = Run();
    app.add_option("--technician", run.technician,
                   "Who services the handsets, kept in each job's record (also TN6200_TECHNICIAN)");
    app.add_option("--records", run.records,
                   "Where the jobs' records go: an SQLite file, or a service floor's PostgreSQL database as "
                   "postgresql://USER@HOST/DB (records wait in the bench's own file while it does not answer); "
                   "also TN6200_RECORDS or [Records] Database in the profile; default "
                   "$XDG_DATA_HOME/tn6200/records.db");
}

void NoteCommandLine(int argc, char** argv)
{
    RunRecords& run = Run();
    run.words.clear();
    // Starts at 1 to skip the program's own name, and stops at kMaxOptions words.
    for (int i = 1; i < argc && run.words.size() < records::kMaxOptions; ++i)
        run.words.emplace_back(argv[i]);
}

std::string Technician()
{
    const RunRecords& run = Run();
    return !run.technician.empty() ? run.technician : EnvText("TN6200_TECHNICIAN");
}

records::RecordsPlace RecordsPlaceOfRun()
{
    // An empty result after all three sources is still passed on; ChooseRecordsPlace then picks
    // the place from that empty text.
    std::string where = Run().records;
    if (where.empty())
        where = EnvText("TN6200_RECORDS");
    if (where.empty()) {
        platform::ProfileStore profile(platform::DefaultProfilePath());
        where = profile.GetString("Records", "Database").value_or("");
    }
    return records::ChooseRecordsPlace(where);
}

std::vector<std::string> RecordArguments()
{
    std::vector<std::string> args;
    const RunRecords& run = Run();
    // Only values given as options are passed on; values found in the environment or the profile
    // are not added.
    if (!run.technician.empty())
        args.insert(args.end(), {"--technician", run.technician});
    if (!run.records.empty())
        args.insert(args.end(), {"--records", run.records});
    return args;
}

std::vector<std::string> HideSecrets(const std::vector<std::string>& words)
{
    // Options whose value is a secret: the service code, and the records' URL (it may hold a
    // password).
    static const char* const kSecret[] = {"--spc", "--records"};
    std::vector<std::string> out;
    bool hideNext = false;
    for (const auto& w : words) {
        if (hideNext) {
            out.emplace_back("(hidden)");
            hideNext = false;
            continue;
        }
        bool done = false;
        for (const char* s : kSecret) {
            const std::string name = s;
            if (w == name) {
                hideNext = true;
            } else if (w.rfind(name + "=", 0) == 0) {
                out.push_back(name + "=(hidden)");
                done = true;
            }
        }
        if (!done)
            out.push_back(w);
    }
    return out;
}

void RecordJobStart(const std::string& command, const std::string& port)
{
    RunRecords& run = Run();
    records::JobRecord& r = run.record;
    r = records::JobRecord{};
    r.id = records::NewRecordId();
    // Returning here leaves started false, so RecordJobEnd writes nothing for this job.
    if (r.id.empty()) {
        Warn("no random bytes for a record id: this job is not recorded");
        return;
    }
    r.revision = 1;
    r.state = records::kStarted;
    r.startedAt = records::RecordTimeNow();
    r.station = StationName();
    r.port = port;
    r.technician = Technician();
    r.job = command;
    r.options = HideSecrets(run.words);
    run.started = true;
    Keep(r);
}

void RecordJobEnd(const JobOutcome& outcome, int result)
{
    RunRecords& run = Run();
    // started is cleared before keeping, so a second call for the same job writes nothing.
    if (!run.started)
        return;
    run.started = false;
    records::CompleteRecord(run.record, outcome, result);
    Keep(run.record);
}

} // namespace tn6200::cli
