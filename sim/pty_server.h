#pragma once
// Serves a virtual handset on a pseudo-terminal: the PC side opens the device path like any
// serial port; the handset reads the PC side's speed from the terminal settings the two ends
// share.
#include "sim/virtual_handset.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace tn6200::sim {

class PtyServer {
public:
    // timeScale multiplies the handset's own waits (a restart), as the PC side's clock does.
    explicit PtyServer(VirtualHandset& handset, double timeScale = 1.0);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Create the pseudo-terminal; false with the reason on failure.
    bool Open(std::string& error);
    // The device path the PC side opens.
    const std::string& DevicePath() const { return device_; }
    // Also reachable as linkPath (a symbolic link, replaced when it exists).
    bool Link(const std::string& linkPath, std::string& error);

    // Answer this many requests, then go away as a handset pulled out of its cable does: the
    // next request is not answered, the pseudo-terminal is closed (the PC side sees its line
    // hang up and the device vanish) and serving ends. Negative: never.
    void UnplugAfter(int requests) { unplugAfter_ = requests; }
    bool Unplugged() const { return unplugged_; }
    // Answer each request this many milliseconds late, as a handset on a slow link does.
    void SetReplyDelay(int ms) { replyDelayMs_ = ms > 0 ? ms : 0; }
    // Pace the line as a serial line at bitsPerSecond (10 bits a byte, both directions, each
    // byte at the other end when its last bit is); what the handset sends reaches the PC in
    // bursts at the ticks of a USB serial adapter's latency timer of usbLatencyMs (0: as it
    // arrives). Times follow the handset's clock (the time scale). 0: unpaced. Set before
    // serving.
    void SetPacing(std::uint32_t bitsPerSecond, std::uint32_t usbLatencyMs = 0);

    // Serve until stop becomes true or the handset is unplugged (in the calling thread).
    void Serve(const std::atomic<bool>& stop);
    // Serve on a thread of its own until Stop or destruction.
    void Start();
    void Stop();

private:
    void Flush();
    // Removes the link while the handset's port is gone and puts it back when it returns.
    void KeepLinkWithPort();
    // Moves the answers whose time has come to the line; the milliseconds until the next one
    // is due (or fallback when none waits).
    int ReleaseDue(int fallback);

    // One direction of a paced line: runs of bytes go out one after the other.
    struct Run {
        std::int64_t startNs; // real time since origin_ when its first bit went out
        std::vector<std::uint8_t> bytes;
        std::uint32_t baud = 0;
        std::size_t taken = 0; // bytes handed on
    };
    std::int64_t NowNs() const;
    // Bytes of a run that have arrived at atNs.
    std::size_t Arrived(const Run& r, std::int64_t atNs) const;
    std::int64_t ArrivalNs(const Run& r, std::size_t k) const;
    // The handset's bytes onto the line (paced) or to the PC at once.
    void ToLine(const std::uint8_t* p, std::size_t n);
    // Hands on what has arrived at either end; the nanoseconds until the next bytes do
    // (fallbackNs when none are on their way).
    std::int64_t MoveArrived(std::int64_t fallbackNs);

    VirtualHandset& handset_;
    double scale_;
    std::chrono::steady_clock::time_point origin_;
    double byteNs_ = 0; // real nanoseconds a byte takes on a paced line; 0: unpaced
    std::int64_t latencyNs_ = 0;
    std::deque<Run> toHandset_;
    std::deque<Run> toPc_;
    std::int64_t toHandsetFreeNs_ = 0;
    std::int64_t toPcFreeNs_ = 0;
    int master_ = -1;
    int slave_ = -1; // held open so the line survives the PC side closing and reopening
    std::string device_;
    std::string link_;
    bool linkShown_ = true;
    std::vector<std::uint8_t> pending_;
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<Delayed> delayed_;
    int replyDelayMs_ = 0;
    int unplugAfter_ = -1;
    std::atomic<bool> unplugged_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace tn6200::sim
