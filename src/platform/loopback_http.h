#pragma once
// A small HTTP/1.1 server for pages served to the operator's own browser on the loopback
// address: one request per connection (the answer closes it), bodies by Content-Length only, no
// TLS, no compression. Each connection has a thread of its own, up to a limit, so a request
// whose handler waits (for the caller's thread to carry out an action) does not hold up the
// others. Every byte of a request is bounded and every read and write has a time limit.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tn6200::platform {

namespace loopback {
class Sockets;
}

struct HttpRequest {
    std::string method;
    std::string path;  // the target up to '?'
    std::string query; // after '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (any case); "" when there is none.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    void Set(std::string content, std::string type)
    {
        body = std::move(content);
        contentType = std::move(type);
    }
};

struct HttpLimits {
    std::size_t maxHead = 16 * 1024; // request line and headers
    std::size_t maxHeaders = 64;
    std::size_t maxBody = 256 * 1024;
    int maxConnections = 16;         // more at once are answered 503
    int ioTimeoutMs = 10000;         // a request or answer that stalls this long is dropped
};

// What the head of a request says, or the status that refuses it.
struct HttpHead {
    int status = 0; // 0: a request to serve; else the answer (400, 413, 431, 501, 505)
    HttpRequest request;
    std::size_t bodyLength = 0;
};
// Parses a request's head (everything before the blank line, without it).
HttpHead ParseHttpHead(std::string_view head, const HttpLimits& limits);

// The answer's bytes: status line, the headers given, Content-Type, Content-Length, and
// Connection: close.
std::string HttpAnswer(const HttpResponse& response, const std::vector<std::pair<std::string, std::string>>& headers);

// Whether host:port can be served now: a trial bind, given up at once. false with the reason;
// inUse tells that another program holds the port.
bool TryLoopbackBind(const std::string& host, int port, std::string& error, bool& inUse);

class LoopbackHttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    LoopbackHttpServer(Handler handler, std::vector<std::pair<std::string, std::string>> defaultHeaders = {},
                       HttpLimits limits = {});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Binds host ("127.0.0.1", "localhost", "::1") and port (0: any free one). The port bound,
    // or -1 with the reason.
    int Bind(const std::string& host, int port, std::string& error);
    // Accepts connections in a thread of its own until Stop.
    void Start();
    // No new connections; waits for the ones being served (their handlers must return).
    void Stop();

private:
    void AcceptLoop();
    void Serve(std::intptr_t socket);
    void Reap(bool all);

    Handler handler_;
    std::vector<std::pair<std::string, std::string>> defaultHeaders_;
    HttpLimits limits_;
    std::unique_ptr<loopback::Sockets> sockets_; // the system's sockets
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;

    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::mutex mutex_;
    std::list<Connection> connections_;
};

} // namespace tn6200::platform
