/*
 * Serves a live station page over HTTP: an HTML page and the JSON state it fetches, both under a
 * random token. ParseStationListen checks the HOST:PORT text. Start makes the token and answers
 * only GET requests under "/<token>/" whose Host header passes HostAllowed. The station's loop
 * calls Publish with its ports, which StationTile turns into tiles; the server's handler calls
 * State, which returns those tiles together with the latest job records, read from the store at
 * most every two seconds. mutex_ guards the tiles and records that the two sides share.
 */
#include "cli/station_web.h"

#include "cli/job_records.h"
#include "editor/nv_edit_web.h"
#include "platform/loopback_http.h"
#include "records/recorder.h"
#include "station_page.h"

#include <arpa/inet.h>
#include <unistd.h>

namespace tn6200::cli {

namespace {

constexpr int kRecordsShown = 20;
constexpr auto kRecordsEvery = std::chrono::seconds(2);

const char* StateName(StationPort::State s)
{
    switch (s) {
    case StationPort::State::Starting:
        return "starting";
    case StationPort::State::Running:
        return "running";
    case StationPort::State::WaitingForHandset:
        return "waiting";
    case StationPort::State::Finished:
        return "finished";
    }
    return "";
}

// Text from a job process or a database row for a JSON value: bounded, and never invalid
// UTF-8 in the dump (the dump replaces such bytes).
std::string Bounded(const std::string& s) { return s.size() > 512 ? s.substr(0, 512) : s; }

} // namespace

bool ParseStationListen(const std::string& text, std::string& host, int& port, std::string& warning,
                        std::string& error)
{
    // The last colon splits the host from the port, so "[::1]:8080" works and the brackets are
    // taken off below. At most five port digits keep n small enough for the 65535 check.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || text.size() - colon - 1 > 5) {
        error = "give the address as HOST:PORT, e.g. 127.0.0.1:8080";
        return false;
    }
    int n = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') {
            error = "the port must be a number from 0 to 65535";
            return false;
        }
        n = n * 10 + (c - '0');
    }
    // Port 0 is accepted; Start reads the port actually bound from the server.
    if (n > 65535) {
        error = "the port must be a number from 0 to 65535";
        return false;
    }
    std::string h = text.substr(0, colon);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    // localhost is mapped to IPv4 loopback only.
    if (h == "localhost")
        h = "127.0.0.1";
    unsigned char addr[16];
    const bool v4 = ::inet_pton(AF_INET, h.c_str(), addr) == 1;
    const bool v6 = !v4 && ::inet_pton(AF_INET6, h.c_str(), addr) == 1;
    if (!v4 && !v6) {
        error = "the address must be a numeric IPv4 or IPv6 address of this computer (or localhost)";
        return false;
    }
    if (h == "0.0.0.0" || h == "::") {
        error = "name the address of this computer that the floor reaches, not every address";
        return false;
    }
    // For IPv4 every 127.x.x.x address counts as loopback, but for IPv6 only the exact text "::1"
    // does. Any other address is still accepted, with the warning.
    const bool loopback = (v4 && addr[0] == 127) || (v6 && h == "::1");
    if (!loopback)
        warning = "the station page is served to the network at " + text +
                  " without encryption: anyone who can read the traffic sees the page and its token";
    host = h;
    port = n;
    return true;
}

nlohmann::json StationTile(const StationPort& p, std::chrono::steady_clock::time_point now)
{
    // Elapsed runs on while Running, is fixed at ended - started once the job stopped, and stays 0
    // while Starting or when ended comes before started.
    double elapsed = 0;
    if (p.state == StationPort::State::Running)
        elapsed = std::chrono::duration<double>(now - p.started).count();
    else if (p.state != StationPort::State::Starting && p.ended >= p.started)
        elapsed = std::chrono::duration<double>(p.ended - p.started).count();
    return {{"port", Bounded(p.port)},
            {"device", Bounded(p.device)},
            {"state", StateName(p.state)},
            {"status", Bounded(p.status)},
            {"phase", Bounded(p.phase)},
            {"percent", p.percent},
            {"elapsed", StationElapsed(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(elapsed)))},
            {"esn", Bounded(p.esn)},
            {"result", p.lastResult},
            {"texts", Bounded(p.lastTexts)},
            {"done", p.done},
            {"failed", p.failed}};
}

StationPage::StationPage() = default;

StationPage::~StationPage()
{
    if (server_)
        server_->Stop();
}

bool StationPage::Start(const std::string& listen, std::string& url, std::string& warning, std::string& error)
{
    std::string host;
    int port = 0;
    // Without a listen address, the page goes to IPv4 loopback on port 0, which lets the system
    // choose a free port.
    if (!ParseStationListen(listen.empty() ? "127.0.0.1:0" : listen, host, port, warning, error))
        return false;
    const std::string token = nvedit::NewToken();
    if (token.empty()) {
        error = "no random token for the page: the system's generator gave nothing";
        return false;
    }
    char name[256] = {};
    // The zeroed buffer and the size - 1 keep name ended with a zero even when gethostname
    // truncates it.
    station_ = ::gethostname(name, sizeof name - 1) == 0 ? name : "";
    recorder_ = std::make_unique<records::Recorder>(RecordsPlaceOfRun());

    const std::string prefix = "/" + token + "/";
    // The handler is made before Bind reports the real port, so the port is shared through this
    // pointer, which Bind's result fills in for the Host check.
    auto bound = std::make_shared<int>(-1);
    auto handle = [this, prefix, host, bound](const platform::HttpRequest& req, platform::HttpResponse& res) {
        // The compared prefix includes both slashes, so "/<token>" without the trailing slash is
        // refused.
        const bool tokenOk = req.path.size() >= prefix.size() &&
                             nvedit::SameToken(std::string_view(req.path).substr(0, prefix.size()), prefix);
        // A wrong token, a method other than GET and a foreign Host all get the same 403, so the
        // reply does not tell which check failed.
        if (!tokenOk || req.method != "GET" || !nvedit::HostAllowed(req.Header("Host"), host, *bound)) {
            res.status = 403;
            res.Set("refused\n", "text/plain");
            return;
        }
        const std::string_view route = std::string_view(req.path).substr(prefix.size());
        if (route.empty())
            res.Set(kStationPageHtml, "text/html; charset=utf-8");
        else if (route == "api/state")
            res.Set(State(), "application/json");
        else {
            res.status = 404;
            res.Set("not found\n", "text/plain");
        }
    };
    platform::HttpLimits limits;
    limits.maxBody = 0;
    server_ = std::make_unique<platform::LoopbackHttpServer>(
        handle,
        std::vector<std::pair<std::string, std::string>>{
            {"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                        "connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                        "frame-ancestors 'none'"},
        },
        limits);
    std::string bindError;
    *bound = server_->Bind(host, port, bindError);
    // Bind's return value is the port it bound, so 0 or less is a failure. The server is dropped
    // so that the destructor does not stop a server that never started.
    if (*bound <= 0) {
        error = "the page cannot be served at " + host + ":" + std::to_string(port) + ": " + bindError;
        server_.reset();
        return false;
    }
    server_->Start();
    const std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    url = "http://" + hostPart + ":" + std::to_string(*bound) + prefix;
    return true;
}

void StationPage::Publish(const std::vector<StationPort>& ports)
{
    // The tiles are built before locking, so the lock is held only while they are swapped in.
    const auto now = std::chrono::steady_clock::now();
    nlohmann::json tiles = nlohmann::json::array();
    for (const auto& p : ports)
        tiles.push_back(StationTile(p, now));
    std::lock_guard<std::mutex> lock(mutex_);
    tiles_ = std::move(tiles);
}

std::string StationPage::State()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // A default time point means the records were never read. The lock is held through the read,
    // so page requests arriving at the same time wait instead of reading the store again.
    if (recorder_ && (recordsRead_ == std::chrono::steady_clock::time_point{} || now - recordsRead_ >= kRecordsEvery)) {
        recordsRead_ = now;
        std::string error, note;
        std::vector<records::JobRecord> found;
        records::RecordQuery q;
        q.limit = kRecordsShown;
        records::RecordStore* store = recorder_->Reader(error, note);
        // The records are emptied before reading, so a failed read shows none and the note says
        // why.
        records_ = nlohmann::json::array();
        if (store == nullptr || !store->Find(q, found, error))
            recordsNote_ = "the records cannot be read: " + error;
        else
            recordsNote_ = note;
        for (const auto& r : found)
            records_.push_back({{"started_at", Bounded(r.startedAt)},
                                {"station", Bounded(r.station)},
                                {"port", Bounded(r.port)},
                                {"technician", Bounded(r.technician)},
                                {"job", Bounded(r.job)},
                                {"esn", Bounded(r.esn)},
                                {"state", Bounded(r.state)},
                                {"result", r.result ? nlohmann::json(*r.result) : nlohmann::json()}});
    }
    const nlohmann::json state{
        {"station", station_}, {"ports", tiles_}, {"records", records_}, {"records_note", recordsNote_}};
    // The replace handler turns invalid UTF-8 into replacement characters instead of throwing.
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tn6200::cli
