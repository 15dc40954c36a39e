#pragma once
// The system's half of the loopback page server (loopback_http_posix.cpp, loopback_http_win.cpp):
// the listening socket, the connections it accepts, and the server's stop, which ends every wait
// at once and for good. Sockets are non-blocking and not handed to programs the process starts.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tn6200::platform::loopback {

using Clock = std::chrono::steady_clock;
// A descriptor, or a Windows SOCKET (which fits in a pointer).
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

class Sockets {
public:
    Sockets();
    ~Sockets();
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;

    // Binds host:port (port 0: any free one) and listens: the port bound, or -1 with the reason
    // (inUse, when given, tells whether another socket holds that port).
    int Listen(const std::string& host, int port, std::string& error, bool* inUse = nullptr);
    bool Listening() const { return listen_ != kNoSocket; }
    void CloseListener();
    // Waits for the next connection. kNoSocket with `ended` set when the server stops (or the
    // wait itself failed); kNoSocket alone when one connection could not be taken.
    Socket Accept(bool& ended);
    // Ends every wait, now and later.
    void Stop();

    // Appends what the peer sent next; false when it closed, failed, the deadline passed or the
    // server stops.
    bool Receive(Socket s, std::string& into, Clock::time_point deadline);
    // All of the bytes; false as Receive.
    bool SendAll(Socket s, std::string_view bytes, Clock::time_point deadline);
    // What fits at once, without waiting.
    void SendNow(Socket s, std::string_view bytes);
    // The end of the answer, then what the client still sends is read and dropped for a moment
    // (lingerMs, at most lingerBytes): closing with unread bytes would reset the connection and
    // could lose the answer on its way. Then the socket is closed.
    void Finish(Socket s, int lingerMs, std::size_t lingerBytes);
    void Close(Socket s);

private:
    bool ready_ = false;
    Socket listen_ = kNoSocket;
    Socket wake_[2] = {kNoSocket, kNoSocket}; // POSIX: a pipe that turns readable at Stop
    std::atomic<bool> stopped_{false};
};

} // namespace tn6200::platform::loopback
