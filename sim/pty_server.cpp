#include "sim/pty_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tn6200::sim {

namespace {
constexpr std::size_t kMaxPending = 4 << 20;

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

PtyServer::PtyServer(VirtualHandset& handset, double timeScale)
    : handset_(handset), scale_(timeScale > 0 ? timeScale : 1.0)
{
    // The handset's clock runs 1/scale times as fast as real time, like the PC side's.
    const auto origin = std::chrono::steady_clock::now();
    const double scale = scale_;
    handset_.SetClock([origin, scale] {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count();
        return static_cast<std::uint64_t>(1'000'000 + ms / scale);
    });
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
        if (pending_.size() + n <= kMaxPending)
            pending_.insert(pending_.end(), p, p + n);
        Flush();
    });
}

PtyServer::~PtyServer()
{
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
    if (::symlink(device_.c_str(), linkPath.c_str()) != 0) {
        error = linkPath + ": " + std::strerror(errno);
        return false;
    }
    link_ = linkPath;
    return true;
}

void PtyServer::Flush()
{
    while (!pending_.empty() && master_ >= 0) {
        const ssize_t w = ::write(master_, pending_.data(), pending_.size());
        if (w <= 0)
            return; // the line is full; the rest goes when it drains
        pending_.erase(pending_.begin(), pending_.begin() + w);
    }
}

int PtyServer::ReleaseDue(int fallback)
{
    std::lock_guard<std::mutex> lock(handset_.Mutex());
    const auto now = std::chrono::steady_clock::now();
    while (!delayed_.empty() && delayed_.front().due <= now) {
        auto& bytes = delayed_.front().bytes;
        if (pending_.size() + bytes.size() <= kMaxPending)
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        delayed_.pop_front();
    }
    Flush();
    if (delayed_.empty())
        return fallback;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(delayed_.front().due - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, fallback));
}

void PtyServer::Serve(const std::atomic<bool>& stop)
{
    std::uint8_t buf[4096];
    while (!stop.load(std::memory_order_relaxed)) {
        KeepLinkWithPort();
        const int timeout = ReleaseDue(20);
        pollfd p{master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
        const int r = ::poll(&p, 1, timeout);
        if (r <= 0)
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
            std::lock_guard<std::mutex> lock(handset_.Mutex());
            handset_.Receive(buf, static_cast<std::size_t>(n), BaudOf(::cfgetospeed(&t)));
            if (unplugAfter_ >= 0 && handset_.TotalRequests() > unplugAfter_)
                unplugged_ = true;
        }
        if (unplugged_) {
            // Both ends go: the PC side's line hangs up and the device is removed.
            pending_.clear();
            delayed_.clear();
            ::close(slave_);
            ::close(master_);
            slave_ = master_ = -1;
            return;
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
    if (present == linkShown_)
        return;
    // The link is the handset's device name: it goes while the handset is off and comes back
    // with it, as a USB handset's port does.
    if (present) {
        ::unlink(link_.c_str());
        linkShown_ = ::symlink(device_.c_str(), link_.c_str()) == 0;
    } else {
        ::unlink(link_.c_str());
        linkShown_ = false;
    }
}

void PtyServer::Start()
{
    stop_ = false;
    thread_ = std::thread([this] { Serve(stop_); });
}

void PtyServer::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace tn6200::sim
