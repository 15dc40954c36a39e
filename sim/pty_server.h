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

    VirtualHandset& handset_;
    double scale_;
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
