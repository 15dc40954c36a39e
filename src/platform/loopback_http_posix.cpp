// The page server's sockets on POSIX: poll(2) on the socket and on a pipe that Stop makes
// readable, so every wait of every connection ends at once.
#include "platform/loopback_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tn6200::platform::loopback {

namespace {

// A Socket holds the descriptor itself on POSIX, so narrowing it to int gives back the value that
// socket or accept4 returned.
int Fd(Socket s)
{
    return static_cast<int>(s);
}

int MsLeft(Clock::time_point deadline)
{
    // Time left, cut down to whole milliseconds: with 1.7 ms left this gives 1.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, never a negative number, which poll would take as a wait without
    // end.
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until fd is ready for `events`; false when the deadline passed, the server is stopping
// (wakeFd readable) or the connection failed.
bool WaitFor(int fd, short events, int wakeFd, Clock::time_point deadline)
{
    for (;;) {
        // Rebuilt on each pass because poll writes revents into the array; the second entry is the
        // read end of the wake pipe.
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int left = MsLeft(deadline);
        // Checked before polling, so a deadline that has already passed returns at once.
        if (left == 0)
            return false;
        const int r = ::poll(fds, 2, left);
        // A signal cut the wait short; the next pass polls again with only the time now left, so
        // the deadline still holds.
        if (r < 0 && errno == EINTR)
            continue;
        // r == 0 means the time ran out; the wake pipe is tested before the socket, so Stop ends
        // the wait even when the socket is ready too.
        if (r <= 0 || (fds[1].revents & POLLIN) != 0)
            return false;
        // A hang-up or error counts as ready, so the caller's next recv or send reports the end
        // itself rather than waiting again.
        return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

} // namespace

Sockets::Sockets()
{
    int fds[2] = {-1, -1};
    // Both ends are non-blocking, so Stop's write never waits; when the pipe cannot be made,
    // ready_ stays false and Listen refuses.
    ready_ = ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
    if (ready_) {
        wake_[0] = fds[0];
        wake_[1] = fds[1];
    }
}

Sockets::~Sockets()
{
    CloseListener();
    for (Socket& fd : wake_) {
        if (fd != kNoSocket)
            ::close(Fd(fd));
        fd = kNoSocket;
    }
}

int Sockets::Listen(const std::string& host, int port, std::string& error, bool* inUse)
{
    if (!ready_) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return -1;
    }
    addrinfo hints{};
    // The host may name both IPv4 and IPv6 addresses; each is tried in the order given until one
    // binds and listens.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the port in decimal, so no service name is looked up.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        error = host + ": " + ::gai_strerror(r);
        return -1;
    }
    // Reported when the list is empty; each failed address below overwrites it, so the last
    // failure is the one returned.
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
            // inUse is only ever set here, never cleared, so the caller must start it at false.
            if (inUse != nullptr && errno == EADDRINUSE)
                *inUse = true;
            error = host + ":" + service + ": " + std::strerror(errno);
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        // With port 0 the system picks the port; getsockname tells which one was bound.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
            ::close(fd);
            continue;
        }
        listen_ = fd;
        ::freeaddrinfo(found);
        // The port is read from the structure of the bound family and is in network order.
        if (bound.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
        return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    ::freeaddrinfo(found);
    return -1;
}

void Sockets::CloseListener()
{
    if (listen_ != kNoSocket)
        ::close(Fd(listen_));
    listen_ = kNoSocket;
}

Socket Sockets::Accept(bool& ended)
{
    ended = false;
    for (;;) {
        pollfd fds[2] = {{Fd(listen_), POLLIN, 0}, {Fd(wake_[0]), POLLIN, 0}};
        // No time limit: only a connection, the wake pipe or a poll failure ends this wait.
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        // Stop is seen through the pipe or through stopped_; neither is ever reset, so accepting
        // ends for good.
        if (r < 0 || (fds[1].revents & POLLIN) != 0 || stopped_) {
            ended = true;
            return kNoSocket;
        }
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        // The accepted socket is made non-blocking and close-on-exec in one call, which Receive
        // and SendAll rely on; a failed accept returns kNoSocket without ended, so the caller can
        // go on accepting.
        const int fd = ::accept4(Fd(listen_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return fd < 0 ? kNoSocket : fd;
    }
}

void Sockets::Stop()
{
    // exchange lets only the first call write its one byte; later calls do nothing.
    if (!stopped_.exchange(true) && wake_[1] != kNoSocket) {
        // The pipe stays readable: every wait of every connection sees it.
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(Fd(wake_[1]), &b, 1);
    }
}

bool Sockets::Receive(Socket s, std::string& into, Clock::time_point deadline)
{
    char buf[4096];
    for (;;) {
        // Returns after the first chunk, at most 4096 bytes; the caller loops and applies its own
        // limits.
        const ssize_t n = ::recv(Fd(s), buf, sizeof buf, 0);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing to read yet, so wait and try again; recv returning 0 (the peer closed) and other
        // errors fall through to false.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(Fd(s), POLLIN, Fd(wake_[0]), deadline))
            continue;
        return false;
    }
}

bool Sockets::SendAll(Socket s, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        const ssize_t n = ::send(Fd(s), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // After a partial send, what went out is dropped and the rest is sent.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(Fd(s), POLLOUT, Fd(wake_[0]), deadline))
            continue;
        return false;
    }
    return true;
}

void Sockets::SendNow(Socket s, std::string_view bytes)
{
    // One send on a non-blocking socket: what the send buffer takes goes out, and the rest and any
    // error are dropped.
    [[maybe_unused]] const ssize_t n = ::send(Fd(s), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void Sockets::Finish(Socket s, int lingerMs, std::size_t lingerBytes)
{
    ::shutdown(Fd(s), SHUT_WR);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(lingerMs);
    std::size_t dropped = 0;
    char buf[4096];
    // Stops after lingerBytes, when the peer closes (recv returns 0), on an error, at the deadline
    // or at Stop, whichever comes first.
    while (dropped < lingerBytes) {
        const ssize_t n = ::recv(Fd(s), buf, sizeof buf, 0);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(Fd(s), POLLIN, Fd(wake_[0]), deadline))
            continue;
        break;
    }
    Close(s);
}

void Sockets::Close(Socket s)
{
    // kNoSocket is skipped, so a failed Accept's result can be passed here.
    if (s != kNoSocket)
        ::close(Fd(s));
}

} // namespace tn6200::platform::loopback
