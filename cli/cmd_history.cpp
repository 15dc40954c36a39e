// tn6200 history: the service records of a handset (by ESN or MEID) or of a station (by time),
// with the files each job left and whether they are still there and intact.
#include "cli/commands.h"
#include "cli/job_output.h"
#include "cli/job_records.h"
#include "cli/outcome.h"
#include "records/file_print.h"
#include "records/recorder.h"
#include "ui/terminal_operator.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace tn6200::cli {

namespace {

// Returns s unchanged unless it holds a comma, a double quote, CR or LF. Otherwise it wraps s in
// quotes, doubles each quote and turns CR and LF into spaces, so a record stays on one CSV line.
// For example, a"b,c becomes "a""b,c".
std::string CsvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c == '\r' || c == '\n' ? ' ' : c);
    return out + "\"";
}

// An ESN or MEID as records keep it: lower-case hex digits, without a "0x".
std::string HandsetId(std::string s)
{
    // Lower-casing comes first, so a "0X" prefix is also stripped. "0xABCD1234" becomes
    // "abcd1234". An empty option stays empty.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.rfind("0x", 0) == 0)
        s.erase(0, 2);
    return s;
}

// A record without a result gives an empty field rather than 0.
std::string ResultText(const records::JobRecord& r)
{
    return r.result ? std::to_string(*r.result) : std::string();
}

} // namespace

void RegisterHistory(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        records::RecordQuery query;
        bool json = false;
        bool csv = false;
    };
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "history",
        "The service records of the jobs run by tn6200: a handset's by --esn or --meid, a station's by "
        "--station and time, newest first; each with the files its job left and whether they are still there "
        "and intact (their SHA-256 again). Reads the floor's database when --records names one (sending this "
        "bench's waiting records first), else this bench's.");
    cmd->add_option("--esn", o->query.esn, "The handset's ESN (8 hex digits, any case, 0x or not)");
    cmd->add_option("--meid", o->query.meid, "The handset's MEID (14 hex digits)");
    cmd->add_option("--station", o->query.station, "The station's name (its host name)");
    cmd->add_option("--since", o->query.since, "Jobs started at or after this UTC time (2026-12-13 or 2026-12-13T08:00)");
    cmd->add_option("--until", o->query.until, "Jobs started before this UTC time");
    // --limit is checked against 1..records::kMaxQueryLimit at parse time; an unset limit is left
    // to RecordQuery's own default.
    cmd->add_option("--limit", o->query.limit, "At most this many records (default 100)")
        ->check(CLI::Range(1, records::kMaxQueryLimit));
    cmd->add_flag("--json", o->json, "Print one JSON object: result and the records with their files");
    cmd->add_flag("--csv", o->csv, "Print CSV: a line per file of each record (a record without files: one line)");
    cmd->callback([o, &ctx] {
        // The two formats cannot be combined, and this is caught before any records are touched.
        if (o->json && o->csv) {
            std::cerr << "tn6200 history: give --json or --csv, not both\n";
            ctx.status = kExitUsage;
            return;
        }
        // ESN and MEID are normalised before the query so they match the form the records keep.
        o->query.esn = HandsetId(o->query.esn);
        o->query.meid = HandsetId(o->query.meid);
        records::Recorder recorder(RecordsPlaceOfRun());
        // Waiting records are sent before the reader is opened. The outcome is kept only to warn
        // below when sending did not complete.
        const auto sent = recorder.Send();
        std::string error, note;
        records::RecordStore* store = recorder.Reader(error, note);
        std::vector<records::JobRecord> found;
        // A null store and a failed Find both end the command through FinishCommand with result 0
        // and the error text.
        if (store == nullptr || !store->Find(o->query, found, error)) {
            ctx.status = FinishCommand("history", {0, "cannot read the records: " + error, ""}, o->json);
            return;
        }
        // The reader's note takes precedence, so at most one of the two warnings is printed, and
        // only to stderr.
        if (!note.empty())
            std::cerr << "tn6200 history: " << TerminalSafe(note) << "\n";
        else if (!sent.complete)
            std::cerr << "tn6200 history: records of this bench not sent yet: " << TerminalSafe(sent.error) << "\n";

        if (o->json) {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& r : found) {
                nlohmann::json j = records::ToJson(r);
                // Each file's status is written at the same index in the "files" array that ToJson
                // produced, so that array must follow the order of r.files.
                for (std::size_t i = 0; i < r.files.size(); ++i)
                    j["files"][i]["status"] = records::CheckFile(r.files[i]);
                list.push_back(std::move(j));
            }
            std::cout << DumpJson({{"result", 1}, {"records", list}}) << "\n";
            NoteResultPrinted();
            ctx.status = kExitOk;
            return;
        }
        if (o->csv) {
            std::cout << "started_at,ended_at,station,port,technician,esn,meid,job,state,result,location,contents,"
                         "file_role,file_path,file_size,file_sha256,file_status\n";
            for (const auto& r : found) {
                const std::string head = CsvField(r.startedAt) + "," + CsvField(r.endedAt) + "," + CsvField(r.station) +
                                         "," + CsvField(r.port) + "," + CsvField(r.technician) + "," +
                                         CsvField(r.esn) + "," + CsvField(r.meid) + "," + CsvField(r.job) + "," +
                                         CsvField(r.state) + "," + ResultText(r) + "," + CsvField(r.location) + "," +
                                         CsvField(r.contents);
                // A record with no files gets five empty file columns, so every line has the 17
                // columns of the header (12 record fields plus 5 file fields).
                if (r.files.empty())
                    std::cout << head << ",,,,,\n";
                for (const auto& f : r.files)
                    std::cout << head << "," << CsvField(f.role) << "," << CsvField(f.path) << "," << f.size << ","
                              << f.sha256 << "," << records::CheckFile(f) << "\n";
            }
            ctx.status = kExitOk;
            return;
        }
        for (const auto& r : found) {
            std::string line = r.startedAt + "  " + r.station + "  " + r.port + "  " + r.job + "  ";
            // A record still in the started state has no result to show.
            line += r.state == records::kStarted ? std::string("started, never ended") : "result: " + ResultText(r);
            if (!r.esn.empty())
                line += "  ESN " + r.esn;
            if (!r.technician.empty())
                line += "  by " + r.technician;
            std::cout << TerminalSafe(line) << "\n";
            // A second line is printed only for a result other than 1 that has a location or a
            // reason. It shows "location / contents" when a location exists, else the reason.
            if (r.result && *r.result != 1 && !(r.location.empty() && r.reason.empty()))
                std::cout << "    " << TerminalSafe(r.location.empty() ? r.reason : r.location + " / " + r.contents)
                          << "\n";
            for (const auto& f : r.files)
                std::cout << "    " << TerminalSafe(f.role + ": " + f.path + " (" + std::to_string(f.size) +
                                                    " bytes, sha256 " + f.sha256 + ") " + records::CheckFile(f))
                          << "\n";
        }
        ctx.status = kExitOk;
    });
}

} // namespace tn6200::cli
