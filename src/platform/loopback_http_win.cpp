// The page server's sockets on Windows (Winsock 2): non-blocking sockets, and waits in short
// slices with WSAPoll that look at the stop flag between slices, so Stop ends every wait within
// a slice.
#include "platform/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>

namespace tn6200::platform::loopback {

namespace {

// The longest single WSAPoll wait: Stop only sets a flag, so every wait notices it within about
// this many milliseconds.
constexpr int kSliceMs = 50;

SOCKET Sock(Socket s)
{
    return static_cast<SOCKET>(s);
}

std::string SystemText(int code)
{
    char buf[256] = {};
    // FormatMessageA writes the system's text for code into buf and returns its length, 0 when
    // there is none.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, buf, sizeof buf, nullptr);
    std::string text(buf, n);
    // System texts end in a period and a line break; these are trimmed so the text fits inside a
    // longer message.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // With no text the result is "error " and the code; otherwise it is the text with the code in
    // parentheses.
    return text.empty() ? "error " + std::to_string(code) : text + " (" + std::to_string(code) + ")";
}

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Capped at 2^30 ms so the value fits in an int: a deadline days away gives 1073741824.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Non-blocking, and not inherited by the programs this process starts.
bool Prepare(SOCKET s)
{
    u_long on = 1;
    // Its result is ignored; only the switch to non-blocking decides Prepare's result.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

// Waits until s is ready for `events`; false when the deadline passed, the server is stopping
// or the connection failed.
bool WaitFor(SOCKET s, short events, const std::atomic<bool>& stopped, Clock::time_point deadline)
{
    for (;;) {
        // Looked at before every slice, so a Stop during a long wait ends it after at most one
        // slice.
        if (stopped)
            return false;
        const int left = MsLeft(deadline);
        if (left == 0)
            return false;
        WSAPOLLFD p{s, events, 0};
        // Never more than one slice, however far off the deadline is.
        const int r = WSAPoll(&p, 1, std::min(left, kSliceMs));
        if (r < 0)
            return false;
        // r == 0 is a slice that ran out; the loop then checks the flag and the deadline again.
        if (r > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool WouldBlock()
{
    // Winsock's counterpart of EAGAIN: a non-blocking socket has nothing to give yet, or no room
    // to take more.
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

} // namespace

Sockets::Sockets()
{
    WSADATA data;
    // Winsock 2.2 must be started before any socket call; ready_ records that it was, so the
    // destructor calls WSACleanup only after a start that succeeded.
    ready_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Sockets::~Sockets()
{
    // Done before WSACleanup, after which the listener could no longer be closed.
    CloseListener();
    if (ready_)
        WSACleanup();
}

int Sockets::Listen(const std::string& host, int port, std::string& error, bool* inUse)
{
    if (!ready_) {
        error = "Winsock could not be started";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        // On Windows getaddrinfo returns a Winsock error code, so it goes through the same text
        // lookup.
        error = host + ": " + SystemText(r);
        return -1;
    }
    error = host + ": no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // No inheritance or blocking flags here; Prepare sets them once the socket listens.
        const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            error = "socket: " + SystemText(WSAGetLastError());
            continue;
        }
        // Another program may not take the port over while the page is served.
        const BOOL yes = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
        // Prepare makes the listener non-blocking as well, so the accept in Accept does not wait.
        if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || listen(s, 16) != 0 || !Prepare(s)) {
            const int why = WSAGetLastError();
            // With SO_EXCLUSIVEADDRUSE a port held by another socket can be refused as access
            // denied, so both codes count as in use; inUse is never cleared here.
            if (inUse != nullptr && (why == WSAEADDRINUSE || why == WSAEACCES))
                *inUse = true;
            error = host + ":" + service + ": " + SystemText(why);
            closesocket(s);
            continue;
        }
        sockaddr_storage bound{};
        int len = sizeof bound;
        // With port 0 this tells which port the system chose.
        if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
            closesocket(s);
            continue;
        }
        listen_ = static_cast<Socket>(s);
        freeaddrinfo(found);
        if (bound.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
        return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    freeaddrinfo(found);
    return -1;
}

void Sockets::CloseListener()
{
    if (listen_ != kNoSocket)
        closesocket(Sock(listen_));
    listen_ = kNoSocket;
}

Socket Sockets::Accept(bool& ended)
{
    ended = false;
    for (;;) {
        // Checked before each slice, so Accept ends within kSliceMs of Stop.
        if (stopped_) {
            ended = true;
            return kNoSocket;
        }
        WSAPOLLFD p{Sock(listen_), POLLIN, 0};
        const int r = WSAPoll(&p, 1, kSliceMs);
        if (r < 0) {
            ended = true;
            return kNoSocket;
        }
        // A slice that ran out, or an event other than a waiting connection: wait again.
        if (r == 0 || (p.revents & POLLIN) == 0)
            continue;
        const SOCKET s = accept(Sock(listen_), nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return kNoSocket;
        // A connection that cannot be made non-blocking is closed, and kNoSocket is returned
        // without ended, so accepting goes on.
        if (!Prepare(s)) {
            closesocket(s);
            return kNoSocket;
        }
        return static_cast<Socket>(s);
    }
}

void Sockets::Stop()
{
    // There is no object to signal: each wait reads this flag between slices, and the flag is
    // never reset.
    stopped_ = true;
}

bool Sockets::Receive(Socket s, std::string& into, Clock::time_point deadline)
{
    char buf[4096];
    for (;;) {
        // recv returns 0 when the peer closed and a negative value on error; both fall through to
        // false unless the call would block.
        const int n = recv(Sock(s), buf, sizeof buf, 0);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && WouldBlock() && WaitFor(Sock(s), POLLIN, stopped_, deadline))
            continue;
        return false;
    }
}

bool Sockets::SendAll(Socket s, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        // send takes an int length, so at most 1 MiB goes out per call: a 3 MiB answer takes at
        // least three sends.
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        // Flags are 0 because Winsock raises no signal when the peer has closed.
        const int n = send(Sock(s), bytes.data(), chunk, 0);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && WouldBlock() && WaitFor(Sock(s), POLLOUT, stopped_, deadline))
            continue;
        return false;
    }
    return true;
}

void Sockets::SendNow(Socket s, std::string_view bytes)
{
    // One send of at most 1 MiB without waiting; its result is ignored.
    send(Sock(s), bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
}

void Sockets::Finish(Socket s, int lingerMs, std::size_t lingerBytes)
{
    // Ends the sending side so the client sees the end of the answer, while reads stay possible
    // for the draining below.
    shutdown(Sock(s), SD_SEND);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(lingerMs);
    std::size_t dropped = 0;
    char buf[4096];
    // Ends after lingerBytes, when the peer closes, on an error, at the deadline or at Stop.
    while (dropped < lingerBytes) {
        const int n = recv(Sock(s), buf, sizeof buf, 0);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && WouldBlock() && WaitFor(Sock(s), POLLIN, stopped_, deadline))
            continue;
        break;
    }
    Close(s);
}

void Sockets::Close(Socket s)
{
    // kNoSocket is skipped, so a failed Accept's result can be passed here.
    if (s != kNoSocket)
        closesocket(Sock(s));
}

} // namespace tn6200::platform::loopback
