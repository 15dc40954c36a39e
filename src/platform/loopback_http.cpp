#include "platform/loopback_http.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {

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
    default: return "Unknown";
    }
}

HttpHead Refuse(int status)
{
    HttpHead h;
    h.status = status;
    return h;
}

using Clock = std::chrono::steady_clock;

constexpr int kLingerMs = 200;
constexpr std::size_t kLingerBytes = 256 * 1024;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until fd is ready for `events`; false when the deadline passed, the server is stopping
// (wakeFd readable) or the connection failed.
bool WaitFor(int fd, short events, int wakeFd, Clock::time_point deadline)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int left = MsLeft(deadline);
        if (left == 0)
            return false;
        const int r = ::poll(fds, 2, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || (fds[1].revents & POLLIN) != 0)
            return false;
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool SendAll(int fd, std::string_view bytes, int wakeFd, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, wakeFd, deadline))
            continue;
        return false;
    }
    return true;
}

} // namespace

std::string HttpRequest::Header(std::string_view name) const
{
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
    if (head.size() > limits.maxHead)
        return Refuse(431);
    HttpHead out;
    HttpRequest& req = out.request;
    bool first = true;
    bool hostSeen = false;
    bool lengthSeen = false;
    while (!head.empty() || first) {
        const std::size_t eol = head.find('\n');
        std::string_view line = head.substr(0, eol);
        head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos)
            return Refuse(400);
        if (first) {
            first = false;
            const std::size_t s1 = line.find(' ');
            const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
            if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos)
                return Refuse(400);
            const std::string_view method = line.substr(0, s1);
            const std::string_view target = line.substr(s1 + 1, s2 - s1 - 1);
            const std::string_view version = line.substr(s2 + 1);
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
        if (req.headers.size() >= limits.maxHeaders)
            return Refuse(431);
        if (SameName(name, "Transfer-Encoding"))
            return Refuse(501);
        if (SameName(name, "Host")) {
            if (hostSeen && req.HasHeader("Host"))
                return Refuse(400);
            hostSeen = true;
        }
        if (SameName(name, "Content-Length")) {
            if (lengthSeen || value.empty() || value.size() > 18)
                return Refuse(value.size() > 18 ? 413 : 400);
            std::size_t n = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    return Refuse(400);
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
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, std::vector<std::pair<std::string, std::string>> defaultHeaders,
                                       HttpLimits limits)
    : handler_(std::move(handler)), defaultHeaders_(std::move(defaultHeaders)), limits_(limits)
{
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeFds_[0] = wakeFds_[1] = -1;
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    Stop();
    for (int& fd : wakeFds_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int LoopbackHttpServer::Bind(const std::string& host, int port, std::string& error)
{
    if (wakeFds_[0] < 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return -1;
    }
    if (port < 0 || port > 65535) {
        error = "port " + std::to_string(port) + " is out of range";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        error = host + ": " + ::gai_strerror(r);
        return -1;
    }
    error = host + ": no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
            error = host + ":" + service + ": " + std::strerror(errno);
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
            ::close(fd);
            continue;
        }
        listenFd_ = fd;
        ::freeaddrinfo(found);
        if (bound.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
        return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    ::freeaddrinfo(found);
    return -1;
}

void LoopbackHttpServer::Start()
{
    if (listenFd_ < 0 || acceptor_.joinable())
        return;
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackHttpServer::Stop()
{
    if (!stopping_.exchange(true) && wakeFds_[1] >= 0) {
        // The pipe stays readable: every wait of every connection sees it.
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFds_[1], &b, 1);
    }
    if (acceptor_.joinable())
        acceptor_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    Reap(true);
}

void LoopbackHttpServer::Reap(bool all)
{
    std::list<Connection> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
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
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[1].revents & POLLIN) != 0 || stopping_)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        Reap(false);
        std::lock_guard<std::mutex> lock(mutex_);
        if (static_cast<int>(connections_.size()) >= limits_.maxConnections) {
            HttpResponse busy;
            busy.status = 503;
            busy.body = "busy\n";
            const std::string answer = HttpAnswer(busy, defaultHeaders_);
            [[maybe_unused]] const ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        Connection& c = connections_.emplace_back();
        c.thread = std::thread([this, fd, &c] {
            Serve(fd);
            // Its place is free before the client sees the end of the answer.
            c.done = true;
            Close(fd);
        });
    }
}

void LoopbackHttpServer::Serve(int fd)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits_.ioTimeoutMs);
    const int wake = wakeFds_[0];
    std::string data;
    std::size_t headEnd = std::string::npos;
    HttpHead head;
    HttpResponse response;
    auto read = [&]() {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                data.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, wake, deadline))
                continue;
            return false; // closed, failed, timed out or stopping
        }
    };
    // The head, up to its blank line.
    while (headEnd == std::string::npos) {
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
        if (body.size() < head.bodyLength && SameName(head.request.Header("Expect"), "100-continue"))
            SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", wake, deadline);
        data = std::move(body);
        while (data.size() < head.bodyLength) {
            if (!read())
                return;
        }
        data.resize(head.bodyLength);
        head.request.body = std::move(data);
        handler_(head.request, response);
    } else {
        response.status = head.status;
        response.body = "refused\n";
    }
    // The answer gets its own time, whatever the handler took.
    SendAll(fd, HttpAnswer(response, defaultHeaders_), wake,
            Clock::now() + std::chrono::milliseconds(limits_.ioTimeoutMs));
}

void LoopbackHttpServer::Close(int fd)
{
    // The end of the answer, then what the client still sends is read and dropped for a moment:
    // closing with unread bytes would reset the connection and could lose the answer on its way.
    ::shutdown(fd, SHUT_WR);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLingerMs);
    std::size_t dropped = 0;
    char buf[4096];
    while (dropped < kLingerBytes) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, wakeFds_[0], deadline))
            continue;
        break;
    }
    ::close(fd);
}

} // namespace tn6200::platform
