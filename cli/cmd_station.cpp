// tn6200 station: one job command on several ports at once, each port served by a tn6200
// process of its own (a registered host as a single job is), with one live view of them all;
// with --repeat each port goes on to the next handset put on it.
#include "cli/commands.h"
#include "cli/job_cli.h"
#include "cli/job_output.h"
#include "cli/job_records.h"
#include "cli/output_paths.h"
#include "cli/station_process.h"
#include "cli/station_view.h"
#include "cli/station_web.h"
#include "ui/terminal_operator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::cli {

namespace {

// Runs one job command on several ports at once by starting a child process of this program for
// each port, reading each child's stdout and stderr through poll, and drawing one view of every
// port. RegisterStation's callback checks the job words with IsJobCommand, resolves the ports and
// refuses duplicates, refuses shared output paths through Station::OutputCollision, can start a
// StationPage, and then calls Station::Run. Run starts every port's job, then loops until nothing
// is left: it forwards interrupts, ends jobs whose pipes have closed, restarts a --repeat port
// once its device has gone and come back, redraws, publishes and polls. The handler shares only
// g_signals with the loop.
std::atomic<int> g_signals{0};
// The handler only adds to a counter. Run compares the counter with the last count it acted on, so
// each Ctrl-C or SIGTERM is handled once, in the loop and not inside the handler.
void OnSignal(int) { g_signals.fetch_add(1); }

// Commands that are not jobs on a handset's port.
bool IsJobCommand(CLI::App& app, const std::vector<std::string>& job, bool& takesCom, std::string& error)
{
    if (job.empty()) {
        error = "no job command given (e.g. 'prl write FILE')";
        return false;
    }
    // Looks up a direct subcommand of parent by its exact name, or returns null when there is
    // none.
    auto find = [](CLI::App* parent, const std::string& name) -> CLI::App* {
        const auto subs = parent->get_subcommands([&](CLI::App* a) { return a->get_name() == name; });
        return subs.empty() ? nullptr : subs.front();
    };
    CLI::App* cmd = find(&app, job[0]);
    // The station command itself is refused as a job.
    if (cmd == nullptr || job[0] == "station") {
        error = "'" + job[0] + "' is not a job command";
        return false;
    }
    // A second word that names a subcommand of the first (e.g. 'prl write') becomes the command
    // whose options are checked. Any other second word, such as a file name, leaves the first
    // word's command in place.
    if (job.size() > 1) {
        if (CLI::App* sub = find(cmd, job[1]))
            cmd = sub;
    }
    // A command counts as a port job only if it has a --port option. The error names the
    // subcommand as well when one was found.
    if (cmd->get_option_no_throw("--port") == nullptr) {
        error = "'" + job[0] + (cmd->get_name() != job[0] ? " " + cmd->get_name() : std::string()) +
                "' does not work on a handset's port";
        return false;
    }
    // StartJob appends --com only to jobs that accept it, so the answer is kept here.
    takesCom = cmd->get_option_no_throw("--com") != nullptr;
    // StartJob adds --com and --port for each port itself. The prefix test also catches the joined
    // '--com=3' form.
    for (const auto& a : job)
        if (a == "--com" || a.rfind("--com=", 0) == 0) {
            error = "the station numbers the ports itself: leave --com out";
            return false;
        }
    for (const auto& a : job)
        if (a == "--port" || a.rfind("--port=", 0) == 0 || a == "-p") {
            error = "give the ports with --ports, not to the job command";
            return false;
        }
    return true;
}

// Resolves links and relative parts, so two names for one device compare equal in the duplicate
// check. A path realpath cannot resolve comes back unchanged.
std::string Canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// True when stat succeeds, and an empty path counts as absent. It serves both the device check in
// --repeat and the CSV header decision.
bool Exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Gives the UTC time to the second in ISO 8601 form, for the CSV log's time column.
std::string UtcNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Quotes a field only when it holds a comma, a quote or a line break. It doubles inner quotes and
// turns CR and LF into spaces so each record stays on one line, e.g. a"b,c becomes "a""b,c".
std::string CsvField(std::string s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c == '\r' || c == '\n' ? ' ' : c);
    return out + "\"";
}

// The files a job named as its backups (a field whose name speaks of a backup).
std::string BackupFiles(const nlohmann::json& record)
{
    std::string files;
    if (!record.is_object())
        return files;
    // Any string field whose key contains backup or Backup counts. Fields are taken in the JSON
    // object's key order and joined with ';'. Empty strings and non-string values are skipped, and
    // a record that is not an object gives "".
    for (const auto& [k, v] : record.items()) {
        if (k.find("backup") == std::string::npos && k.find("Backup") == std::string::npos)
            continue;
        if (v.is_string() && !v.get<std::string>().empty())
            files += (files.empty() ? "" : ";") + v.get<std::string>();
    }
    return files;
}

// Holds one port's state: the view that the terminal and the page draw, the running child process
// (null between jobs) and the counters that --repeat and --handsets need.
struct Slot {
    StationPort view;
    std::unique_ptr<JobProcess> job;
    bool portGone = false; // seen gone since the last job (waiting for the next handset)
    int handsets = 0;      // jobs started on this port
    // StartJob passes this as --com only when it is above zero and the job takes --com.
    int com = 0;
    int number = 0; // the COM number the job goes by ({com} in its paths)
};

// The job's words for one port: {port}, {com} and {time} in them made the port's own ({esn} is
// the job's to fill in).
std::vector<std::string> JobWordsFor(const std::vector<std::string>& job, const Slot& s, const std::string& time)
{
    std::vector<std::string> out;
    // w is a copy, so job_ keeps its words unchanged for the next handset and the next port.
    for (std::string w : job) {
        // This process took {esn} for its own stand-in: the job gets the placeholder back.
        for (auto at = w.find(PendingEsnToken()); at != std::string::npos; at = w.find(PendingEsnToken(), at))
            w.replace(at, PendingEsnToken().size(), "{esn}");
        out.push_back(ExpandPortPlaceholders(w, s.view.port, s.number, time));
    }
    return out;
}

// Gives a compact UTC stamp with no ':' or '-', used as {time} in job file names. StartJob takes a
// fresh stamp for each handset, so jobs started in different seconds get different names.
std::string UtcStamp()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

// Owns every port's Slot and drives them. Add must be called for every port before OutputCollision
// and Run, and ServePage before Run for the page to receive updates. live_ (whether stderr is a
// terminal) chooses between redrawing the block in place and printing only the lines that changed.
class Station {
public:
    Station(CommandContext& ctx, std::vector<std::string> job, bool repeat, int handsets, bool json,
            std::string csv, bool takesCom)
        : ctx_(ctx), job_(std::move(job)), repeat_(repeat), limit_(handsets), json_(json), csv_(std::move(csv)),
          takesCom_(takesCom), live_(::isatty(2) == 1)
    {
    }

    // com: the COM number the port's job goes by (its windows, files and named objects), 0 for
    // a COMn port that has its own.
    void Add(std::string port, std::string device, int com, int number)
    {
        Slot s;
        s.com = com;
        s.number = number;
        s.view.port = std::move(port);
        s.view.device = std::move(device);
        slots_.push_back(std::move(s));
    }

    int Run();
    // The station's page, served while the station runs (and after its jobs end, until Ctrl-C).
    void ServePage(std::unique_ptr<StationPage> page) { page_ = std::move(page); }
    // Two handsets whose job would write the same file or folder (two ports, or one port again
    // with --repeat): the reason, or "" when every output path is a handset's own.
    std::string OutputCollision() const;

private:
    void Publish();
    void StartJob(Slot& s);
    void EndJob(Slot& s);
    void Poll();
    void Draw(bool force);
    // A port wants another job until the first interrupt, and then only while its started jobs are
    // under limit_. A limit_ of 0 or less means no limit. For example, limit_ 3 allows starts
    // while handsets is 0, 1 or 2.
    bool Wanted(const Slot& s) const { return !stopping_ && (limit_ <= 0 || s.handsets < limit_); }

    CommandContext& ctx_;
    std::vector<std::string> job_;
    bool repeat_;
    int limit_;
    bool json_;
    std::string csv_;
    bool takesCom_;
    bool live_;
    // Set by the first interrupt. It makes Wanted false, so no port starts another handset.
    bool stopping_ = false;
    // Set by any failed job or failed start, and chooses kExitFailed at the end.
    bool anyFailed_ = false;
    // Number of lines drawn last in live mode, which the next redraw moves the cursor back up
    // over.
    int drawnLines_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    // Non-live mode only. For each slot it holds the change key last printed, not the line text.
    std::vector<std::string> lastLines_;
    std::vector<Slot> slots_;
    std::unique_ptr<StationPage> page_;
};

void Station::Publish()
{
    // Without a page there is nothing to publish. Otherwise every port's view is copied and handed
    // over after each loop pass.
    if (!page_)
        return;
    std::vector<StationPort> ports;
    for (const auto& s : slots_)
        ports.push_back(s.view);
    page_->Publish(ports);
}

void Station::StartJob(Slot& s)
{
    // The child is this program in records mode with the record arguments. It then gets the global
    // options each job keeps, the job's words made the port's own, and finally --port, --json and
    // maybe --com. EndJob reads the last stdout line as the job's JSON record.
    std::vector<std::string> args{SelfProgram(), "--operator", "records"};
    if (ctx_.global.timeScale > 0) {
        std::ostringstream scale;
        scale << ctx_.global.timeScale;
        args.insert(args.end(), {"--time-scale", scale.str()});
    }
    const auto recordArgs = RecordArguments();
    args.insert(args.end(), recordArgs.begin(), recordArgs.end());
    // The program's own options that each job keeps.
    if (ctx_.global.yes)
        args.push_back("--yes");
    if (!ctx_.global.backupFolder.empty())
        args.insert(args.end(), {"--backup-folder", ctx_.global.backupFolder});
    const auto words = JobWordsFor(job_, s, UtcStamp());
    args.insert(args.end(), words.begin(), words.end());
    args.insert(args.end(), {"--port", s.view.port, "--json"});
    // Each job process goes by a COM number of its own, as it would on a bench of cradles: its
    // error login file and tiled windows are its port's.
    if (s.com > 0 && takesCom_)
        args.insert(args.end(), {"--com", std::to_string(s.com)});
    // The view is reset before the start, so a start that fails shows this handset's outcome and
    // not the previous one's.
    s.job = std::make_unique<JobProcess>();
    s.view.state = StationPort::State::Running;
    s.view.status.clear();
    s.view.phase.clear();
    s.view.percent = -1;
    s.view.esn.clear();
    s.view.started = std::chrono::steady_clock::now();
    s.portGone = false;
    // Every attempt counts, including a failed start, so Wanted stops the port after limit_
    // starts.
    ++s.handsets;
    std::string error;
    // A failed start leaves no process, result 0 and the start error as the text, and counts as a
    // failure. The port is marked Finished, so even with --repeat it takes no further handset.
    if (!s.job->Start(args[0], args, error)) {
        s.job.reset();
        s.view.state = StationPort::State::Finished;
        s.view.ended = s.view.started;
        s.view.lastResult = 0;
        s.view.lastTexts = error;
        ++s.view.failed;
        anyFailed_ = true;
    }
}

void Station::EndJob(Slot& s)
{
    int status = -1;
    long rss = 0;
    // Reap fills in the exit status and the peak resident memory, which the JSON line reports as
    // max_rss_kib.
    s.job->Reap(status, rss);
    s.view.ended = std::chrono::steady_clock::now();
    nlohmann::json record = nlohmann::json::object();
    std::string out = s.job->Out();
    // Trailing CR and LF are trimmed, so the text after the last newline is the job's final
    // record. If that text does not parse as an object, the record stays an empty object.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const auto lastLine = out.rfind('\n');
    auto parsed = nlohmann::json::parse(lastLine == std::string::npos ? out : out.substr(lastLine + 1), nullptr, false);
    if (parsed.is_object())
        record = std::move(parsed);
    // A missing or non-integer result counts as 0.
    int result = record.contains("result") && record["result"].is_number_integer() ? record["result"].get<int>() : 0;
    if (status != 0 && result == 1)
        result = 0; // a job that ended badly did not finish its work, whatever it printed
    std::string texts;
    // For anything but success, the text is chosen in this order: error location and contents,
    // then contents alone, then the first stderr line that was not a progress record, then the
    // exit status. For example, location X and contents Y give "X / Y".
    if (result != 1) {
        nlohmann::json error = nlohmann::json::object();
        if (record.contains("error") && record["error"].is_object())
            error = record["error"];
        if (!error.value("location", std::string()).empty())
            texts = error.value("location", std::string()) + " / " + error.value("contents", std::string());
        else if (!error.value("contents", std::string()).empty())
            texts = error.value("contents", std::string());
        else if (!s.job->errorLines.empty())
            texts = s.job->errorLines.front();
        else
            texts = "the job process ended with status " + std::to_string(status);
    }
    s.view.lastResult = result;
    s.view.lastTexts = texts;
    if (record.contains("esn") && record["esn"].is_string())
        s.view.esn = record["esn"].get<std::string>().substr(0, 16);
    if (result == 1)
        ++s.view.done;
    else {
        ++s.view.failed;
        anyFailed_ = true;
    }
    const double seconds = std::chrono::duration<double>(s.view.ended - s.view.started).count();
    // The JSON line is the job's own record with the station's fields laid over it. Its result is
    // the station's, after the exit-status check, and the stderr lines are added only when the job
    // gave no error object.
    if (json_) {
        nlohmann::json line = record;
        line["port"] = s.view.port;
        line["device"] = s.view.device;
        line["handset"] = s.handsets;
        line["result"] = result;
        line["exit_status"] = status;
        line["duration_s"] = seconds;
        line["max_rss_kib"] = rss;
        if (!record.contains("error") && result != 1)
            line["errors"] = s.job->errorLines;
        std::cout << DumpJson(line) << std::endl;
    }
    if (!csv_.empty()) {
        // The log is reopened in append mode for each handset. The header is written only when the
        // file did not exist before this open.
        const bool fresh = !Exists(csv_);
        std::ofstream log(csv_, std::ios::app);
        if (fresh)
            log << "time,port,esn,result,duration_s,backup_files\n";
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.1f", seconds);
        log << UtcNow() << "," << CsvField(s.view.port) << "," << CsvField(record.value("esn", std::string())) << ","
            << result << "," << duration << "," << CsvField(BackupFiles(record)) << "\n";
        if (!log)
            std::cerr << "tn6200 station: cannot write the log " << csv_ << "\n";
    }
    s.job.reset();
    // portGone was cleared when the job started, so a waiting port starts again only after Run has
    // seen its device disappear and reappear.
    s.view.state = repeat_ && Wanted(s) ? StationPort::State::WaitingForHandset : StationPort::State::Finished;
}

void Station::Poll()
{
    std::vector<pollfd> fds;
    // owners runs parallel to fds, holding each descriptor's slot and whether it is stdout.
    std::vector<std::pair<Slot*, bool>> owners; // slot, stdout
    for (auto& s : slots_) {
        if (!s.job)
            continue;
        if (s.job->OutFd() >= 0) {
            fds.push_back({s.job->OutFd(), POLLIN, 0});
            owners.emplace_back(&s, true);
        }
        if (s.job->ErrFd() >= 0) {
            fds.push_back({s.job->ErrFd(), POLLIN, 0});
            owners.emplace_back(&s, false);
        }
    }
    // With no pipe open (only ports waiting for a handset), the loop sleeps 200 ms instead of
    // spinning.
    if (fds.empty()) {
        ::usleep(200000);
        return;
    }
    // The 200 ms timeout lets the loop check signals and device presence regularly. A timeout or
    // an error, including a poll cut short by the signal handler, just returns.
    if (::poll(fds.data(), fds.size(), 200) <= 0)
        return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        Slot& s = *owners[i].first;
        // Stdout is only gathered here, because EndJob reads it whole once the job has ended.
        if (owners[i].second) {
            s.job->ReadOut();
            continue;
        }
        // Each stderr line either updates the view as a progress record (ApplyJobRecord) or, if
        // not empty, is kept in errorLines for the failure text.
        std::vector<std::string> lines;
        s.job->ReadErr(lines);
        for (const auto& l : lines)
            if (!ApplyJobRecord(s.view, l) && !l.empty())
                s.job->errorLines.push_back(l);
    }
}

void Station::Draw(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    int width = 0;
    if (live_) {
        winsize ws{};
        // The width is one less than stderr's terminal columns, 79 when the size cannot be read,
        // and 0 without a terminal.
        width = ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col - 1 : 79;
    }
    for (const auto& s : slots_)
        lines.push_back(StationLine(s.view, now, width));
    std::string text;
    if (live_) {
        // A live redraw happens at most every 250 ms unless forced.
        if (!force && now - lastDraw_ < std::chrono::milliseconds(250))
            return;
        // The ANSI sequence moves the cursor up over the block drawn last. Each line then returns
        // to column 0 and clears itself before being written, so the block is overwritten in
        // place.
        if (drawnLines_ > 0)
            text += "\x1b[" + std::to_string(drawnLines_) + "A";
        for (const auto& l : lines)
            text += "\r\x1b[2K" + l + "\n";
        drawnLines_ = static_cast<int>(lines.size());
    } else {
        // Without a terminal: a line for a port whose state or status changed, or whose percentage
        // passed a tenth.
        auto key = [](const Slot& s) {
            // The key covers state, status, handset count and the percentage in tenths. For
            // example, 37% and 39% both give 3, so only the step to 40% prints a new line, and
            // elapsed time alone never prints one.
            return std::to_string(static_cast<int>(s.view.state)) + s.view.status + std::to_string(s.handsets) + "/" +
                   std::to_string(s.view.percent < 0 ? -1 : s.view.percent / 10);
        };
        lastLines_.resize(slots_.size());
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const std::string k = key(slots_[i]);
            if (k != lastLines_[i]) {
                lastLines_[i] = k;
                text += lines[i] + "\n";
            }
        }
    }
    lastDraw_ = now;
    if (!text.empty())
        std::cerr << text << std::flush;
}

std::string Station::OutputCollision() const
{
    std::vector<std::pair<std::string, std::string>> seen; // path, port
    for (const auto& s : slots_) {
        // Each port's words are expanded with {time} left as the literal placeholder, so paths
        // carrying it can be recognised and skipped.
        for (const auto& given : OutputPathsOf(JobWordsFor(job_, s, "{time}"))) {
            if (given.find("{esn}") != std::string::npos || given.find("{time}") != std::string::npos)
                continue; // each handset's, or each job's, own
            // When a port runs more than one handset, or has no limit, any other fixed path would
            // be written again by the next handset on that port, so it is refused at once.
            if (limit_ != 1)
                return "every handset on " + s.view.port + " would write " + given +
                       ": put {esn} or {time} in its name";
            std::error_code ec;
            // With one handset per port, paths are compared in absolute, normalised form, so
            // out/a.bin and ./out/a.bin on two ports collide.
            const std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
            for (const auto& [p, port] : seen)
                if (p == path)
                    return "the handsets on " + port + " and " + s.view.port + " would write the same " + given +
                           ": put {port}, {com} or {esn} in its name";
            seen.emplace_back(path, s.view.port);
        }
    }
    return {};
}

int Station::Run()
{
    // sa_flags stays 0, so SA_RESTART is not set and a pending poll or usleep returns on the
    // signal. The previous handlers are saved and put back before returning.
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    struct sigaction oldInt{}, oldTerm{};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
    int signalsSeen = 0;

    // Every port starts at once, before the first draw.
    for (auto& s : slots_)
        StartJob(s);
    Draw(true);
    for (;;) {
        const int signals = g_signals.load();
        if (signals != signalsSeen) {
            // Each interrupt goes once to every job: the first stops it after the exchange in
            // flight and puts the handset back, a second ends it at once.
            signalsSeen = signals;
            // stopping_ makes Wanted false, so ports waiting for a handset turn Finished and no
            // job is started again.
            stopping_ = true;
            for (auto& s : slots_)
                if (s.job)
                    s.job->Signal(SIGINT);
        }
        bool busy = false;
        // busy stays set while any job still has an open pipe or any port is waiting for a
        // handset. The loop ends only when neither holds.
        for (auto& s : slots_) {
            if (s.job) {
                // A job is treated as ended once both of its pipes are closed, and EndJob then
                // reaps it.
                if (s.job->PipesClosed())
                    EndJob(s);
                else
                    busy = true;
            }
            if (s.view.state == StationPort::State::WaitingForHandset) {
                if (!Wanted(s)) {
                    s.view.state = StationPort::State::Finished;
                    continue;
                }
                // The next handset: the port went away (the handset was taken out) and is back.
                if (!Exists(s.view.device))
                    s.portGone = true;
                else if (s.portGone)
                    StartJob(s);
                // A waiting port keeps the loop alive, so with --repeat and no limit only an
                // interrupt ends the station.
                busy = true;
            }
        }
        Draw(false);
        Publish();
        if (!busy)
            break;
        Poll();
    }
    Draw(true);
    Publish();
    // Without --json, each port gets a summary line: its last result, the failure text made safe
    // for the terminal, and the done and failed counts when it ran more than one handset.
    if (!json_) {
        for (const auto& s : slots_) {
            std::cout << s.view.port << ": result: " << s.view.lastResult;
            if (s.view.lastResult != 1 && !s.view.lastTexts.empty())
                std::cout << " - " << TerminalSafe(s.view.lastTexts);
            if (s.view.done + s.view.failed > 1)
                std::cout << " (done " << s.view.done << ", failed " << s.view.failed << ")";
            std::cout << "\n";
        }
    }
    // The page is kept only when the jobs ended without an interrupt. The loop then waits,
    // checking every 200 ms, for the next signal. signalsSeen is not updated, so that Ctrl-C does
    // not change the exit status.
    if (page_ && signalsSeen == 0) {
        // The page stays for the floor to read until the operator ends the station.
        std::cout << std::flush;
        std::cerr << "tn6200 station: the jobs have ended; the page stays until Ctrl-C\n";
        while (g_signals.load() == signalsSeen)
            ::usleep(200000);
        page_.reset();
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    // An interrupt during the jobs takes precedence over failure, and failure over success.
    if (signalsSeen > 0)
        return kExitInterrupted;
    return anyFailed_ ? kExitFailed : kExitOk;
}

} // namespace

void RegisterStation(CLI::App& app, CommandContext& ctx)
{
    struct Opts {
        std::vector<std::string> ports;
        bool repeat = false;
        int handsets = 0;
        bool json = false;
        std::string csv;
        bool web = false;
        std::string listen;
    };
    // The options sit in a shared_ptr because the callback runs after parsing and must still reach
    // them.
    auto o = std::make_shared<Opts>();
    auto* cmd = app.add_subcommand(
        "station",
        "Run one job command on several handsets at once, each on its own port, with one live view.\n"
        "Usage: tn6200 station --ports COM3,COM4,/dev/ttyUSB2 [options] JOB [job options]\n"
        "JOB is any command that works on a handset's port (e.g. 'upgrade IMAGE', 'prl write FILE'), "
        "given without --port; it changes each handset as it does alone. Each port runs its own tn6200 "
        "process. Ctrl-C stops every job the way a single job stops.\n"
        "Exit status 0 only when every handset's job succeeded (130 after Ctrl-C, 2 for a usage error).");
    // As a prefix command, the first word the station does not know and every word after it go to
    // remaining() as the job.
    cmd->prefix_command();
    cmd->fallthrough(false); // the job command and its options are the job's, not the station's
    cmd->add_option("-p,--ports", o->ports, "The ports, comma-separated (COMn or device paths)")
        ->required()
        ->delimiter(',')
        ->allow_extra_args(false); // the words after the list are the job command
    cmd->add_flag("--repeat", o->repeat,
                  "After a port's job ends, wait for the next handset on that port (its port goes away "
                  "and comes back, as a USB handset's does when it is unplugged and the next one plugged "
                  "in) and run the job again, until Ctrl-C or --handsets");
    cmd->add_option("--handsets", o->handsets, "Handsets per port before that port stops (default: 1; "
                                               "with --repeat: no limit)")
        ->check(CLI::PositiveNumber);
    cmd->add_flag("--json", o->json, "Print one JSON record per handset as its job ends (the job's own record "
                                     "with port, handset number, exit status, duration and peak memory)");
    cmd->add_option("--csv", o->csv, "Append a line per handset to this CSV log: time, port, ESN, result, "
                                     "duration, backup files");
    cmd->add_flag("--web", o->web,
                  "Serve a read-only page of the station: a tile per port (status, percentage, elapsed time, ESN, "
                  "result) and the last service records; its address (with its token) goes to stderr. The page "
                  "stays after the jobs end, until Ctrl-C");
    cmd->add_option("--listen", o->listen,
                    "The page's address, HOST:PORT (default 127.0.0.1 and a free port); an address off this "
                    "computer serves the page unencrypted to the network");
    cmd->callback([o, cmd, &app, &ctx] {
        // The job's words, from the command name on, as typed after the station's options.
        const auto job = cmd->remaining();
        std::string error;
        bool takesCom = false;
        if (!IsJobCommand(app, job, takesCom, error)) {
            std::cerr << "tn6200 station: " << error << "\n";
            ctx.status = kExitUsage;
            return;
        }
        // --handsets wins when it is given. Otherwise the limit is 0 (no limit) with --repeat and
        // 1 without.
        const int limit = o->handsets > 0 ? o->handsets : (o->repeat ? 0 : 1);
        Station station(ctx, job, o->repeat, limit, o->json, o->csv, takesCom);
        CliEnv& env = RunEnvironment(ctx.global);
        std::vector<std::string> seen;
        for (const auto& port : o->ports) {
            int index = 0;
            std::string device;
            // If the port cannot be resolved, device stays empty and the given text is used for
            // both the duplicate check and the device.
            if (env.ResolvePort(port, 0, index, error))
                device = env.Ports().DeviceFor(index);
            const std::string canonical = Canonical(device.empty() ? port : device);
            if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) {
                std::cerr << "tn6200 station: the port " << port << " is given twice\n";
                ctx.status = kExitUsage;
                return;
            }
            seen.push_back(canonical);
            // A port given as COMn or comn gets com 0 and number index + 1 from resolution. Any
            // other port gets its 1-based position for both. For example, --ports
            // COM3,/dev/ttyUSB2 gives the second port com 2 and number 2.
            const bool comPort = port.size() > 3 && (port.compare(0, 3, "COM") == 0 || port.compare(0, 3, "com") == 0);
            station.Add(port, device.empty() ? port : device, comPort ? 0 : static_cast<int>(seen.size()),
                        comPort ? index + 1 : static_cast<int>(seen.size()));
        }
        // Collisions are checked before the page or any job starts, so a refused command touches
        // no handset.
        if (const std::string collision = station.OutputCollision(); !collision.empty()) {
            std::cerr << "tn6200 station: " << collision << "\n";
            ctx.status = kExitUsage;
            return;
        }
        // --listen on its own also turns the page on.
        if (o->web || !o->listen.empty()) {
            auto page = std::make_unique<StationPage>();
            std::string url, warning;
            if (!page->Start(o->listen, url, warning, error)) {
                std::cerr << "tn6200 station: " << error << "\n";
                ctx.status = kExitUsage;
                return;
            }
            if (!warning.empty())
                std::cerr << "tn6200 station: warning: " << warning << "\n";
            std::cerr << "tn6200 station: page: " << url << "\n";
            station.ServePage(std::move(page));
        }
        ctx.status = station.Run();
    });
}

} // namespace tn6200::cli
