/*
 * Connects a VirtualHandset to a pseudo-terminal and runs the loop that carries bytes between
 * them. Serve polls the master end; what the PC side writes goes to the handset's Receive either
 * at once or, when paced, as Runs in toHandset_ that MoveArrived hands over as their bytes would
 * arrive on a serial line. The handset's answers come back through the output callback set in the
 * constructor. They may wait in delayed_ until ReleaseDue frees them; ToLine then queues them in
 * toPc_ or pending_, and Flush writes pending_ to the master. Serve and ReleaseDue hold the
 * handset's mutex while they call into the handset or move queued bytes.
 */
#include "sim/pty_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace tn6200::sim {

namespace {
// Cap on bytes waiting for the PC, 4 MiB (4 << 20 = 4,194,304): ToLine drops a reply that would
// pass it, and MoveArrived holds bytes back in their run instead.
constexpr std::size_t kMaxPending = 4 << 20;

// Turns a termios speed constant into bits per second, the form the handset's Receive takes; any
// speed not listed gives 0.
std::uint32_t BaudOf(speed_t s)
{
    switch (s) {
    case B110: return 110;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}
} // namespace

// A time scale of zero or below falls back to 1.0, so the clock's division and the pacing's
// multiplication always use a positive factor.
PtyServer::PtyServer(VirtualHandset& handset, double timeScale)
    : handset_(handset), scale_(timeScale > 0 ? timeScale : 1.0), origin_(std::chrono::steady_clock::now())
{
    // The handset's clock runs 1/scale times as fast as real time, like the PC side's.
    const auto origin = std::chrono::steady_clock::now();
    const double scale = scale_;
    // Handset milliseconds start at 1,000,000 and advance by real milliseconds divided by scale:
    // with scale 2, three real seconds read 1,001,500.
    handset_.SetClock([origin, scale] {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count();
        return static_cast<std::uint64_t>(1'000'000 + ms / scale);
    });
    // Each answer the handset sends passes here. Once TotalRequests() passes unplugAfter_ (with
    // UnplugAfter(3), at 4) it is dropped; with a reply delay it waits in delayed_ for its due
    // time; otherwise it goes to the line.
    handset_.SetOutput([this](const std::uint8_t* p, std::size_t n) {
        // Past its last request the handset is out of its cable: the request that found it
        // gone gets no answer.
        if (unplugAfter_ >= 0 && handset_.TotalRequests() > unplugAfter_)
            unplugged_ = true;
        if (unplugged_)
            return;
        if (replyDelayMs_ > 0) {
            delayed_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(replyDelayMs_),
                                std::vector<std::uint8_t>(p, p + n)});
            return;
        }
        ToLine(p, n);
    });
}

void PtyServer::SetPacing(std::uint32_t bitsPerSecond, std::uint32_t usbLatencyMs)
{
    // A byte is 10 bits, scaled into real time: at 38400 bit/s and scale 1 it takes 10e9 / 38400 ≈
    // 260,417 ns, twice that at scale 2. A 16 ms latency gives 16,000,000 ns at scale 1, and a
    // zero speed turns both off.
    byteNs_ = bitsPerSecond > 0 ? 10.0 * 1e9 / bitsPerSecond * scale_ : 0.0;
    latencyNs_ = bitsPerSecond > 0 ? static_cast<std::int64_t>(usbLatencyMs * 1e6 * scale_) : 0;
}

std::int64_t PtyServer::NowNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_).count();
}

// With byteNs_ ≈ 260,416.7, byte 0 of a run is due at startNs + 260,418 and byte 1 at startNs +
// 520,835.
std::int64_t PtyServer::ArrivalNs(const Run& r, std::size_t k) const
{
    // Rounded up (and a nanosecond more), so that Arrived counts the byte at this time.
    return r.startNs + static_cast<std::int64_t>(std::ceil(static_cast<double>(k + 1) * byteNs_)) + 1;
}

// Counts whole bytes by flooring elapsed time over byteNs_; it is only reached with pacing on, so
// byteNs_ is positive.
std::size_t PtyServer::Arrived(const Run& r, std::int64_t atNs) const
{
    if (atNs < r.startNs)
        return 0;
    const auto n = static_cast<std::size_t>(static_cast<double>(atNs - r.startNs) / byteNs_);
    return std::min(n, r.bytes.size());
}

void PtyServer::ToLine(const std::uint8_t* p, std::size_t n)
{
    if (n == 0)
        return;
    // Unpaced, the bytes join pending_ and are written at once; a reply that would push pending_
    // past kMaxPending is dropped whole, though Flush still runs.
    if (byteNs_ <= 0) {
        if (pending_.size() + n <= kMaxPending)
            pending_.insert(pending_.end(), p, p + n);
        Flush();
        return;
    }
    // Paced, the cap counts every byte still in toPc_ that MoveArrived has not moved on.
    std::size_t queued = 0;
    for (const auto& r : toPc_)
        queued += r.bytes.size() - r.taken;
    if (queued + n > kMaxPending)
        return;
    // A run starts no earlier than the previous run's last byte lands, so replies queue back to
    // back on the line; toPcFreeNs_ then marks when this run's last byte lands.
    const std::int64_t start = std::max(NowNs(), toPcFreeNs_);
    toPc_.push_back(Run{start, std::vector<std::uint8_t>(p, p + n)});
    toPcFreeNs_ = ArrivalNs(toPc_.back(), n - 1);
}

std::int64_t PtyServer::MoveArrived(std::int64_t fallbackNs)
{
    if (byteNs_ <= 0)
        return fallbackNs;
    std::int64_t next = fallbackNs;
    const std::int64_t now = NowNs();
    // To the handset: in pieces that end at a frame's flag or a command line's end, each handed
    // over once its last byte has arrived.
    while (!toHandset_.empty()) {
        Run& r = toHandset_.front();
        const std::size_t arrived = Arrived(r, now);
        // Each piece ends just after the first 0x7E or carriage return among arrived bytes; with
        // none arrived yet, what has arrived goes as it stands, so with only "AT" of "AT\r" in,
        // the handset gets "AT" now and "\r" later.
        while (r.taken < arrived) {
            std::size_t end = r.taken;
            while (end < arrived && r.bytes[end] != 0x7E && r.bytes[end] != '\r')
                ++end;
            end = std::min(end + 1, arrived);
            handset_.Receive(r.bytes.data() + r.taken, end - r.taken, r.baud);
            r.taken = end;
        }
        // An unfinished run sets the wait to the arrival of its next flag or line end (or its last
        // byte), and later runs wait behind it.
        if (r.taken < r.bytes.size()) {
            std::size_t end = r.taken;
            while (end + 1 < r.bytes.size() && r.bytes[end] != 0x7E && r.bytes[end] != '\r')
                ++end;
            next = std::min(next, ArrivalNs(r, end) - now);
            break;
        }
        toHandset_.pop_front();
    }
    // To the PC: what the adapter holds at its latest tick.
    const std::int64_t edge = latencyNs_ > 0 ? now / latencyNs_ * latencyNs_ : now;
    // The edge floors now to the adapter's tick: with 16 ms ticks, at 37 ms only bytes arrived by
    // 32 ms reach pending_.
    while (!toPc_.empty()) {
        Run& r = toPc_.front();
        const std::size_t arrived = Arrived(r, edge);
        // Bytes that would push pending_ past kMaxPending stay in the run and are retried on a
        // later pass.
        if (arrived > r.taken && pending_.size() + (arrived - r.taken) <= kMaxPending) {
            pending_.insert(pending_.end(), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.taken),
                            r.bytes.begin() + static_cast<std::ptrdiff_t>(arrived));
            r.taken = arrived;
        }
        if (r.taken < r.bytes.size()) {
            // The next byte's arrival, rounded up to the following tick when latency is set, sets
            // the wait: a byte landing at 33 ms is due at 48 ms.
            std::int64_t due = ArrivalNs(r, r.taken);
            if (latencyNs_ > 0)
                due = (due + latencyNs_ - 1) / latencyNs_ * latencyNs_;
            next = std::min(next, due - now);
            break;
        }
        toPc_.pop_front();
    }
    Flush();
    // Negative waits become 0 so ppoll gets a valid timeout.
    return std::max<std::int64_t>(next, 0);
}

PtyServer::~PtyServer()
{
    // Stop joins the serving thread before the descriptors it polls are closed.
    Stop();
    if (!link_.empty())
        ::unlink(link_.c_str());
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool PtyServer::Open(std::string& error)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The master is non-blocking so Flush and the read in Serve never stall the loop; on a failure
    // after posix_openpt, master_ stays set and the destructor closes it.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    device_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = device_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw from the start: no echo or line editing before the PC side sets the line up.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B38400);
    ::tcsetattr(slave_, TCSANOW, &t);
    return true;
}

bool PtyServer::Link(const std::string& linkPath, std::string& error)
{
    ::unlink(linkPath.c_str());
    // Any file already at linkPath is removed first; link_ is set only once symlink succeeds, so a
    // failed path is never unlinked later.
    if (::symlink(device_.c_str(), linkPath.c_str()) != 0) {
        error = linkPath + ": " + std::strerror(errno);
        return false;
    }
    link_ = linkPath;
    return true;
}

void PtyServer::Flush()
{
    // Writes as much of pending_ as the master takes; a short write removes only what was written,
    // keeping byte order.
    while (!pending_.empty() && master_ >= 0) {
        const ssize_t w = ::write(master_, pending_.data(), pending_.size());
        if (w <= 0)
            return; // the line is full; the rest goes when it drains
        pending_.erase(pending_.begin(), pending_.begin() + w);
    }
}

int PtyServer::ReleaseDue(int fallback)
{
    // The lock covers ToLine, which touches the same queues the output callback fills.
    std::lock_guard<std::mutex> lock(handset_.Mutex());
    const auto now = std::chrono::steady_clock::now();
    while (!delayed_.empty() && delayed_.front().due <= now) {
        auto& bytes = delayed_.front().bytes;
        ToLine(bytes.data(), bytes.size());
        delayed_.pop_front();
    }
    Flush();
    if (delayed_.empty())
        return fallback;
    // The wait is clamped between 0 and fallback: a reply due in 35 ms with fallback 20 gives 20,
    // one already late gives 0.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(delayed_.front().due - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, fallback));
}

void PtyServer::Serve(const std::atomic<bool>& stop)
{
    std::uint8_t buf[4096];
    while (!stop.load(std::memory_order_relaxed)) {
        KeepLinkWithPort();
        // At most 20 ms between passes, less when a delayed reply or, after MoveArrived, a paced
        // byte is due sooner.
        std::int64_t timeoutNs = static_cast<std::int64_t>(ReleaseDue(20)) * 1'000'000;
        {
            std::lock_guard<std::mutex> lock(handset_.Mutex());
            timeoutNs = MoveArrived(timeoutNs);
            // The unplug test is repeated here so the loop ends even when no answer passes through
            // the output callback.
            if (unplugAfter_ >= 0 && handset_.TotalRequests() > unplugAfter_)
                unplugged_ = true;
        }
        if (unplugged_) {
            // Both ends go: the PC side's line hangs up and the device is removed.
            pending_.clear();
            delayed_.clear();
            toHandset_.clear();
            toPc_.clear();
            ::close(slave_);
            ::close(master_);
            // Both set to -1 so the destructor does not close them a second time.
            slave_ = master_ = -1;
            return;
        }
        // POLLOUT is asked for only while bytes wait; otherwise poll would wake at once whenever
        // the line has room.
        pollfd p{master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
        const timespec ts{static_cast<time_t>(timeoutNs / 1'000'000'000), static_cast<long>(timeoutNs % 1'000'000'000)};
        // Timeouts and poll errors alike start the next pass, which recomputes the wait.
        if (::ppoll(&p, 1, &ts, nullptr) <= 0)
            continue;
        if (p.revents & POLLOUT) {
            std::lock_guard<std::mutex> lock(handset_.Mutex());
            Flush();
        }
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                continue;
            termios t{};
            ::tcgetattr(master_, &t);
            // The speed is read at each read, so a speed change the PC side makes applies to the
            // bytes it sends next; unlisted speeds reach the handset as 0.
            const std::uint32_t baud = BaudOf(::cfgetospeed(&t));
            std::lock_guard<std::mutex> lock(handset_.Mutex());
            if (byteNs_ > 0) {
                // On its way over the line: handed to the handset as its bytes arrive.
                const std::int64_t start = std::max(NowNs(), toHandsetFreeNs_);
                // Runs to the handset queue back to back like those to the PC, each carrying the
                // speed in force when it was read.
                toHandset_.push_back(Run{start, std::vector<std::uint8_t>(buf, buf + n), baud});
                toHandsetFreeNs_ = ArrivalNs(toHandset_.back(), static_cast<std::size_t>(n) - 1);
            } else {
                handset_.Receive(buf, static_cast<std::size_t>(n), baud);
            }
        }
    }
}

void PtyServer::KeepLinkWithPort()
{
    if (link_.empty())
        return;
    bool present = false;
    {
        std::lock_guard<std::mutex> lock(handset_.Mutex());
        present = handset_.PortPresent();
    }
    // linkShown_ starts true because Link has just made the link; only a change in the port's
    // presence touches the file system.
    if (present == linkShown_)
        return;
    // The link is the handset's device name: it goes while the handset is off and comes back
    // with it, as a USB handset's port does.
    if (present) {
        ::unlink(link_.c_str());
        // A failed symlink leaves linkShown_ false, so the next pass tries again.
        linkShown_ = ::symlink(device_.c_str(), link_.c_str()) == 0;
    } else {
        ::unlink(link_.c_str());
        linkShown_ = false;
    }
}

void PtyServer::Start()
{
    // stop_ is cleared so a server stopped earlier can start again.
    stop_ = false;
    thread_ = std::thread([this] { Serve(stop_); });
}

void PtyServer::Stop()
{
    stop_ = true;
    // Joins only when a thread runs, so Stop after Serve in the caller's thread, or a second Stop,
    // only sets the flag.
    if (thread_.joinable())
        thread_.join();
}

} // namespace tn6200::sim
