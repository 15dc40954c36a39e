// The loopback page server: request heads that are served or refused (and with which status),
// and a live server on 127.0.0.1 — bodies that arrive in pieces, a handler that waits while
// another request is answered, a stalled or idle client that neither holds a thread for ever nor
// keeps Stop from returning, and the connection limit.
#include "platform/loopback_http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tn6200::platform {
namespace {

TEST(HttpHead, ServedOrRefused)
{
    HttpLimits limits;
    limits.maxBody = 100;
    limits.maxHeaders = 4;
    limits.maxHead = 300;
    const std::string many = "GET / HTTP/1.1\r\nHost: h\r\na: 1\r\nb: 2\r\nc: 3"; // four headers
    const std::pair<std::string, int> cases[] = {
        {"GET /t/api/state?x=1 HTTP/1.1\r\nHost: 127.0.0.1:80", 0},
        {"POST /t HTTP/1.1\r\nhost: h\r\ncontent-length: 100", 0},
        {"GET / HTTP/1.0", 0},                                    // 1.0 needs no Host
        {"GET / HTTP/1.1", 400},                                  // 1.1 does
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b", 400},            // and only one
        {"GET / HTTP/2.0\r\nHost: h", 505},
        {"GET / FTP/1.1\r\nHost: h", 400},
        {"GET http://x/ HTTP/1.1\r\nHost: h", 400},               // origin form only
        {"GET  / HTTP/1.1\r\nHost: h", 400},
        {"GET / HTTP/1.1 \r\nHost: h", 400},
        {"G(T / HTTP/1.1\r\nHost: h", 400},
        {"", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\n folded", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nno colon", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nBad Name: x", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: a\rb", 400},
        {std::string("GET / HTTP/1.1\r\nHost: h\r\nX: a\0b", 30), 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: a\x01" "b", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\nX: y", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1a", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length:", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 5", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 101", 413},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999999", 413},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked", 501},
        {many, 0},
        {many + "\r\nd: 4", 431},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(300, 'a'), 431},
    };
    for (const auto& [head, status] : cases)
        EXPECT_EQ(ParseHttpHead(head, limits).status, status) << head;

    const HttpHead h = ParseHttpHead("POST /t/api/action?a=b&c HTTP/1.1\r\nHOST:  127.0.0.1:5 \r\n"
                                     "Content-Length: 42\r\nOrigin: http://127.0.0.1:5",
                                     limits);
    ASSERT_EQ(h.status, 0);
    EXPECT_EQ(h.request.method, "POST");
    EXPECT_EQ(h.request.path, "/t/api/action");
    EXPECT_EQ(h.request.query, "a=b&c");
    EXPECT_EQ(h.request.Header("host"), "127.0.0.1:5");
    EXPECT_EQ(h.request.Header("origin"), "http://127.0.0.1:5");
    EXPECT_FALSE(h.request.HasHeader("Cookie"));
    EXPECT_EQ(h.bodyLength, 42u);
}

// A client on its own socket: sends pieces, reads the answer up to the server's close.
struct Client {
    int fd = -1;
    bool connected = false;
    explicit Client(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd); }
    void Send(std::string_view s) { EXPECT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
    // Everything until the server closes (or 10 s pass: a hang shows as a failure, not a hang).
    std::string Answer()
    {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return out + "<no close>";
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return out;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
};

struct Server {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> waiting{0};
    LoopbackHttpServer server;
    int port = -1;

    explicit Server(HttpLimits limits = {})
        : server([this](const HttpRequest& r, HttpResponse& res) { Handle(r, res); }, {{"X-Test", "yes"}}, limits)
    {
        std::string error;
        port = server.Bind("127.0.0.1", 0, error);
        EXPECT_GT(port, 0) << error;
        server.Start();
    }
    // /wait holds its answer until released; anything else echoes method, path and body.
    void Handle(const HttpRequest& r, HttpResponse& res)
    {
        if (r.path == "/wait") {
            std::unique_lock<std::mutex> lock(m);
            ++waiting;
            cv.wait(lock, [this] { return release; });
        }
        res.Set(r.method + " " + r.path + " " + r.body, "text/plain");
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
        cv.notify_all();
    }
};

TEST(LoopbackHttp, AnswersABodyThatArrivesInPieces)
{
    Server s;
    Client c(s.port);
    c.Send("POST /echo?q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.Send("Length: 11\r\n\r\nhello");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.Send(" world and more than the length says");
    const std::string a = c.Answer();
    EXPECT_EQ(a.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << a;
    EXPECT_NE(a.find("\r\nX-Test: yes\r\n"), std::string::npos) << a;
    EXPECT_NE(a.find("\r\nConnection: close\r\n"), std::string::npos) << a;
    EXPECT_NE(a.find("\r\nContent-Length: 22\r\n"), std::string::npos) << a;
    EXPECT_EQ(a.substr(a.find("\r\n\r\n")), "\r\n\r\nPOST /echo hello world") << a;

    // Refused heads get their status and close; the body of a too large one is never waited for.
    const std::pair<const char*, const char*> refused[] = {
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 "},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 413 "},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 501 "},
    };
    for (const auto& [request, status] : refused) {
        Client r(s.port);
        r.Send(request);
        EXPECT_EQ(r.Answer().rfind(status, 0), 0u) << request;
    }
    Client big(s.port);
    big.Send("GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(20000, 'a'));
    EXPECT_EQ(big.Answer().rfind("HTTP/1.1 431 ", 0), 0u);
}

TEST(LoopbackHttp, AWaitingHandlerDoesNotHoldUpOtherRequests)
{
    Server s;
    Client waiting(s.port);
    waiting.Send("POST /wait HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\n\r\nx");
    while (s.waiting == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Client other(s.port);
    other.Send("GET /state HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_NE(other.Answer().find("GET /state "), std::string::npos);
    s.Release();
    EXPECT_NE(waiting.Answer().find("POST /wait x"), std::string::npos);
}

TEST(LoopbackHttp, StalledAndIdleClientsEnd)
{
    {
        // Half a head, then nothing: dropped after the time limit, without an answer.
        HttpLimits limits;
        limits.ioTimeoutMs = 100;
        Server s(limits);
        Client stalled(s.port);
        stalled.Send("GET / HTTP/1.1\r\nHo");
        EXPECT_EQ(stalled.Answer(), "");
        // Then served as before.
        Client c(s.port);
        c.Send("GET /after HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_NE(c.Answer().find("GET /after "), std::string::npos);
    }
    // A browser's spare connection that never sends: Stop does not wait out its time limit.
    HttpLimits limits;
    limits.ioTimeoutMs = 600000;
    Server s(limits);
    Client idle(s.port);
    Client half(s.port);
    half.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    s.server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(idle.Answer(), "");
    // No new connection after Stop.
    EXPECT_FALSE(Client(s.port).connected);
}

TEST(LoopbackHttp, ConnectionsPastTheLimitAreAnsweredBusy)
{
    HttpLimits limits;
    limits.maxConnections = 2;
    Server s(limits);
    Client a(s.port);
    Client b(s.port);
    a.Send("GET /wait HTTP/1.1\r\nHost: h\r\n\r\n");
    b.Send("GET /wait HTTP/1.1\r\nHost: h\r\n\r\n");
    while (s.waiting < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Client c(s.port);
    EXPECT_EQ(c.Answer().rfind("HTTP/1.1 503 ", 0), 0u);
    s.Release();
    EXPECT_NE(a.Answer().find("GET /wait"), std::string::npos);
    EXPECT_NE(b.Answer().find("GET /wait"), std::string::npos);
    // Finished connections free their places.
    Client d(s.port);
    d.Send("GET /d HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_NE(d.Answer().find("GET /d "), std::string::npos);
}

} // namespace
} // namespace tn6200::platform
