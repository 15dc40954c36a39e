// The page server's system-free half: the request's head and the answer's bytes, and the
// connections (a thread each, up to the limit, each with its time limits). The sockets under it
// are the system's (loopback_http_posix.cpp, loopback_http_win.cpp).
#include "platform/loopback_http.h"

#include "platform/loopback_socket.h"

#include <chrono>
#include <cstring>

namespace tn6200::platform {

namespace {

// ASCII-only case folding; a difference in length fails at once.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A token of the grammar (method, header name): letters, digits and !#$%&'*+-.^_`|~.
bool IsToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        // strchr also finds the NUL that ends its set, so without the explicit check a NUL byte
        // would count as allowed.
        if (!ok || c == '\0')
            return false;
    }
    return true;
}

// A header value: visible characters, blanks and tabs; no other control character.
bool IsFieldValue(std::string_view s)
{
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Tab is the only control character allowed; bytes from 0x80 up pass, so UTF-8 text in a
        // value is kept.
        if ((u < 0x20 && c != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

const char* Reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Any other status still gets a well-formed status line.
    default: return "Unknown";
    }
}

HttpHead Refuse(int status)
{
    // Only status is set; Serve takes a nonzero status as a refusal and uses nothing else from the
    // head.
    HttpHead h;
    h.status = status;
    return h;
}

using loopback::Clock;

constexpr int kLingerMs = 200;
constexpr std::size_t kLingerBytes = 256 * 1024;

} // namespace

std::string HttpRequest::Header(std::string_view name) const
{
    // The first match wins, so later values of a repeated header are not returned.
    for (const auto& [key, value] : headers)
        if (SameName(key, name))
            return value;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const
{
    for (const auto& h : headers)
        if (SameName(h.first, name))
            return true;
    return false;
}

HttpHead ParseHttpHead(std::string_view head, const HttpLimits& limits)
{
    // Checked before any parsing, so an oversized head costs no further work.
    if (head.size() > limits.maxHead)
        return Refuse(431);
    HttpHead out;
    HttpRequest& req = out.request;
    bool first = true;
    bool hostSeen = false;
    bool lengthSeen = false;
    // "|| first" makes an empty head still run once: it is parsed as an empty request line and
    // refused with 400.
    while (!head.empty() || first) {
        const std::size_t eol = head.find('\n');
        std::string_view line = head.substr(0, eol);
        // A head with no LF is a single line; the last line needs no line end because Serve cuts
        // the head off before its blank line.
        head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A CR left inside a line, or any NUL, is refused.
        if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos)
            return Refuse(400);
        if (first) {
            first = false;
            const std::size_t s1 = line.find(' ');
            const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
            // The line needs exactly two spaces: "GET / HTTP/1.1" splits into method, target and
            // version; a third space or a missing one gives 400.
            if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos)
                return Refuse(400);
            const std::string_view method = line.substr(0, s1);
            const std::string_view target = line.substr(s1 + 1, s2 - s1 - 1);
            const std::string_view version = line.substr(s2 + 1);
            // Only targets starting with '/' are accepted, so an absolute URL or "*" is refused.
            if (!IsToken(method) || target.empty() || target.front() != '/' || !IsFieldValue(target))
                return Refuse(400);
            if (version != "HTTP/1.1" && version != "HTTP/1.0")
                return Refuse(version.substr(0, 5) == "HTTP/" ? 505 : 400);
            req.method = std::string(method);
            const std::size_t q = target.find('?');
            req.path = std::string(target.substr(0, q));
            if (q != std::string_view::npos)
                req.query = std::string(target.substr(q + 1));
            hostSeen = version == "HTTP/1.0"; // a Host is required of 1.1 only
            continue;
        }
        if (line.empty())
            return Refuse(400); // a blank line inside the head
        if (line.front() == ' ' || line.front() == '\t')
            return Refuse(400); // folded lines are not accepted
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return Refuse(400);
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (!IsFieldValue(value))
            return Refuse(400);
        // Counted before the header is stored, so at most maxHeaders lines are kept and the next
        // one gets 431.
        if (req.headers.size() >= limits.maxHeaders)
            return Refuse(431);
        // Transfer codings are not decoded, so any request with Transfer-Encoding is refused
        // rather than read with the wrong length.
        if (SameName(name, "Transfer-Encoding"))
            return Refuse(501);
        if (SameName(name, "Host")) {
            // HasHeader lets the check also work for HTTP/1.0, where hostSeen starts true: there
            // only a second Host line is refused.
            if (hostSeen && req.HasHeader("Host"))
                return Refuse(400);
            hostSeen = true;
        }
        if (SameName(name, "Content-Length")) {
            // Eighteen digits stay below 10^18, so the sum below cannot overflow a 64-bit size_t;
            // longer values are treated as too large. A second Content-Length is refused even when
            // it is equal.
            if (lengthSeen || value.empty() || value.size() > 18)
                return Refuse(value.size() > 18 ? 413 : 400);
            std::size_t n = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    return Refuse(400);
                // For "120", n goes 1, 12, 120.
                n = n * 10 + static_cast<std::size_t>(c - '0');
            }
            if (n > limits.maxBody)
                return Refuse(413);
            out.bodyLength = n;
            lengthSeen = true;
        }
        req.headers.emplace_back(std::string(name), std::string(value));
    }
    if (!hostSeen)
        return Refuse(400);
    return out;
}

std::string HttpAnswer(const HttpResponse& response, const std::vector<std::pair<std::string, std::string>>& headers)
{
    // Every answer is HTTP/1.1 with Connection: close, so each connection carries one request;
    // Content-Type and Content-Length follow the caller's headers.
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}


bool TryLoopbackBind(const std::string& host, int port, std::string& error, bool& inUse)
{
    // Cleared first so that a range error never reports a stale in-use flag; the trial Sockets
    // lives only for this call.
    inUse = false;
    if (port < 0 || port > 65535) {
        error = "port " + std::to_string(port) + " is out of range";
        return false;
    }
    loopback::Sockets trial;
    return trial.Listen(host, port, error, &inUse) >= 0;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, std::vector<std::pair<std::string, std::string>> defaultHeaders,
                                       HttpLimits limits)
    : handler_(std::move(handler)), defaultHeaders_(std::move(defaultHeaders)), limits_(limits),
      sockets_(std::make_unique<loopback::Sockets>())
{
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    Stop();
}

int LoopbackHttpServer::Bind(const std::string& host, int port, std::string& error)
{
    if (port < 0 || port > 65535) {
        error = "port " + std::to_string(port) + " is out of range";
        return -1;
    }
    return sockets_->Listen(host, port, error);
}

void LoopbackHttpServer::Start()
{
    // Start without a successful Bind, or a second Start, does nothing.
    if (!sockets_->Listening() || acceptor_.joinable())
        return;
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackHttpServer::Stop()
{
    // exchange lets only the first call wake the accept loop; later calls skip that but still join
    // and reap.
    if (!stopping_.exchange(true))
        sockets_->Stop();
    if (acceptor_.joinable())
        acceptor_.join();
    // Closed after the join, so no Accept is running on the listener any more.
    sockets_->CloseListener();
    Reap(true);
}

void LoopbackHttpServer::Reap(bool all)
{
    // Connections are spliced out under the lock but joined after it is released, so a join
    // waiting on a thread still inside Finish does not hold up the accept loop.
    std::list<Connection> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            // Stop passes true to join every thread, finished or not; the accept loop passes false
            // to free only the places of finished threads.
            if (all || it->done)
                ended.splice(ended.end(), connections_, it);
            it = next;
        }
    }
    for (Connection& c : ended)
        if (c.thread.joinable())
            c.thread.join();
}

void LoopbackHttpServer::AcceptLoop()
{
    for (;;) {
        bool ended = false;
        const loopback::Socket s = sockets_->Accept(ended);
        // A connection accepted while stopping is closed, not served.
        if (ended || stopping_) {
            if (s != loopback::kNoSocket)
                sockets_->Close(s);
            return;
        }
        if (s == loopback::kNoSocket)
            continue;
        // Reaping first lets the places of finished connections count as free for this one.
        Reap(false);
        std::lock_guard<std::mutex> lock(mutex_);
        // Over the limit, the client gets a 503 at once and its request is never read.
        if (static_cast<int>(connections_.size()) >= limits_.maxConnections) {
            HttpResponse busy;
            busy.status = 503;
            busy.body = "busy\n";
            sockets_->SendNow(s, HttpAnswer(busy, defaultHeaders_));
            sockets_->Close(s);
            continue;
        }
        Connection& c = connections_.emplace_back();
        // &c stays valid because std::list elements do not move when others are added or spliced
        // out.
        c.thread = std::thread([this, s, &c] {
            Serve(s);
            // Its place is free before the client sees the end of the answer.
            c.done = true;
            sockets_->Finish(s, kLingerMs, kLingerBytes);
        });
    }
}

void LoopbackHttpServer::Serve(std::intptr_t s)
{
    // One deadline covers reading both the head and the body.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits_.ioTimeoutMs);
    std::string data;
    std::size_t headEnd = std::string::npos;
    HttpHead head;
    HttpResponse response;
    // Closed, failed, timed out or stopping: false.
    auto read = [&]() { return sockets_->Receive(s, data, deadline); };
    // The head, up to its blank line.
    while (headEnd == std::string::npos) {
        // The limit is maxHead plus the four bytes of the closing CR LF CR LF; a client still
        // sending the head past that gets 431 without the rest being read.
        if (data.size() > limits_.maxHead + 4) {
            head.status = 431;
            break;
        }
        if (!read())
            return;
        headEnd = data.find("\r\n\r\n");
    }
    if (head.status == 0)
        head = ParseHttpHead(std::string_view(data).substr(0, headEnd), limits_);
    if (head.status == 0) {
        std::string body = data.substr(headEnd + 4);
        // 100 Continue is sent only while body bytes are still missing; it is skipped if the
        // client has already sent them.
        if (body.size() < head.bodyLength && SameName(head.request.Header("Expect"), "100-continue"))
            sockets_->SendAll(s, "HTTP/1.1 100 Continue\r\n\r\n", deadline);
        data = std::move(body);
        while (data.size() < head.bodyLength) {
            if (!read())
                return;
        }
        // Bytes past Content-Length are dropped; the connection closes after one answer anyway.
        data.resize(head.bodyLength);
        head.request.body = std::move(data);
        handler_(head.request, response);
    } else {
        // Refusals, including a 431 from the read loop, get a short body and never reach the
        // handler.
        response.status = head.status;
        response.body = "refused\n";
    }
    // The answer gets its own time, whatever the handler took.
    sockets_->SendAll(s, HttpAnswer(response, defaultHeaders_),
                      Clock::now() + std::chrono::milliseconds(limits_.ioTimeoutMs));
}

} // namespace tn6200::platform
