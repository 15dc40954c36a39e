#include "platform/serial_port_posix.h"

#include "platform/port_holders.h"
#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {

speed_t SpeedConstant(std::uint32_t baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
    ~PosixSerialPort() override
    {
        // Give up exclusive use first: a line that stays open elsewhere (a pseudo-terminal
        // whose other end holds it) would otherwise refuse every later open.
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }

    bool Apply(const LineSettings& s) override
    {
        termios t{};
        if (tcgetattr(fd_, &t) != 0)
            return Fail(errno);
        cfmakeraw(&t);
        // Speeds the driver has no constant for (14400, 56000, 128000, 256000) fall back to the
        // nearest standard speed below; the line discipline itself is fixed.
        speed_t sp = SpeedConstant(s.baud);
        if (sp == 0) {
            static const std::uint32_t kStd[] = {921600, 460800, 230400, 115200, 57600, 38400,
                                                 19200, 9600, 4800, 2400, 1200, 600, 300, 110};
            for (auto b : kStd)
                if (b <= s.baud) { sp = SpeedConstant(b); break; }
            if (sp == 0) sp = B110;
        }
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
        t.c_cflag &= ~CSIZE;
        switch (s.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
        }
        t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        if (s.parity == 1) t.c_cflag |= PARENB | PARODD;
        if (s.parity == 2) t.c_cflag |= PARENB;
        if (s.parity == 3) t.c_cflag |= PARENB | PARODD | CMSPAR;
        if (s.parity == 4) t.c_cflag |= PARENB | CMSPAR;
        if (s.stopBits == 2) t.c_cflag |= CSTOPB; else t.c_cflag &= ~CSTOPB;
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(fd_, TCSANOW, &t) != 0)
            return Fail(errno);
        return true;
    }

    bool SetDtr(bool on) override
    {
        int bits = TIOCM_DTR;
        return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
    }

    void Purge() override { tcflush(fd_, TCIOFLUSH); }

    int Queued() override
    {
        int n = 0;
        if (ioctl(fd_, FIONREAD, &n) != 0) {
            Fail(errno);
            return -1;
        }
        return n;
    }

    int Read(std::uint8_t* buf, int max) override
    {
        if (max <= 0)
            return 0;
        ssize_t r = ::read(fd_, buf, static_cast<size_t>(max));
        // Without bytes a raw terminal read returns 0 at once; a hang-up shows in Queued and
        // WaitReadable.
        if (r >= 0)
            return static_cast<int>(r);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        Fail(errno);
        return -1;
    }

    int Write(const std::uint8_t* buf, int count, int timeoutMs) override
    {
        int done = 0;
        int waited = 0;
        while (done < count) {
            ssize_t r = ::write(fd_, buf + done, static_cast<size_t>(count - done));
            if (r > 0) {
                done += static_cast<int>(r);
                continue;
            }
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                Fail(errno);
                break;
            }
            if (waited >= timeoutMs)
                break;
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                HungUp();
                break;
            }
            waited += 10;
        }
        return done;
    }

    bool WaitReadable(int ms) override
    {
        if (IsLineGone(fault_.condition))
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
            return true; // input, nothing within ms, or a signal
        // A hung-up line (the other end of a pseudo-terminal closed, a USB device pulled out)
        // makes every poll return at once from now on; bytes that are still queued are read
        // first.
        int n = 0;
        if (ioctl(fd_, FIONREAD, &n) != 0) {
            Fail(errno);
            return false;
        }
        if (n > 0)
            return true;
        HungUp();
        return false;
    }

    const PortFault& Fault() const override { return fault_; }
    std::string Name() const override { return device_; }

private:
    bool Fail(int err)
    {
        // A line that is gone stays gone: later calls fail for that reason too.
        if (!IsLineGone(fault_.condition))
            fault_ = FaultOf(err, device_);
        return false;
    }
    void HungUp()
    {
        if (!IsLineGone(fault_.condition)) {
            fault_ = PortFault{};
            fault_.condition = PortCondition::Disconnected;
            fault_.device = device_;
        }
    }

    int fd_;
    std::string device_;
    PortFault fault_;
};

// The group that may open a device (for the advice to join it), or empty.
std::string DeviceGroup(const std::string& device)
{
    struct stat st{};
    if (::stat(device.c_str(), &st) != 0 || st.st_gid == 0)
        return {};
    group g{};
    group* found = nullptr;
    char buf[1024];
    if (getgrgid_r(st.st_gid, &g, buf, sizeof buf, &found) != 0 || found == nullptr || found->gr_name == nullptr)
        return {};
    return found->gr_name;
}

PortFault BusyFault(const std::string& device)
{
    PortFault f = FaultOf(EBUSY, device);
    f.detail = HoldersText(FindPortHolders(device));
    return f;
}

} // namespace

std::unique_ptr<SerialPort> OpenPosixSerial(const std::string& device, PortFault& fault)
{
    fault = PortFault{};
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY) {
            fault = BusyFault(device);
            return nullptr;
        }
        fault = FaultOf(err, device);
        if (fault.condition == PortCondition::PermissionDenied)
            fault.detail = DeviceGroup(device);
        return nullptr;
    }
    if (!isatty(fd)) {
        ::close(fd);
        fault.condition = PortCondition::SystemError;
        fault.device = device;
        fault.detail = "not a serial device";
        return nullptr;
    }
    // Another program's exclusive use (which does not keep out a privileged user) or its lock
    // on the device: the port is held.
    int exclusive = 0;
    if ((ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fault = BusyFault(device);
        return nullptr;
    }
    // Exclusive use, as a COM port is opened on the handset's side of things.
    ioctl(fd, TIOCEXCL);
    return std::make_unique<PosixSerialPort>(fd, device);
}

std::string PosixSerialOpener::DeviceFor(int portIndex) const
{
    auto it = overrides_.find(portIndex);
    if (it != overrides_.end())
        return it->second;
    if (profile_ == nullptr)
        return {};
    return profile_->GetString("Ports", "COM" + std::to_string(portIndex + 1)).value_or("");
}

std::unique_ptr<SerialPort> PosixSerialOpener::Open(int portIndex, PortFault& fault)
{
    const std::string device = DeviceFor(portIndex);
    if (device.empty()) {
        const std::string com = "COM" + std::to_string(portIndex + 1);
        fault = PortFault{};
        fault.condition = PortCondition::SystemError;
        fault.device = com;
        fault.detail = "not mapped to a device (profile section [Ports], key " + com + ")";
        return nullptr;
    }
    return OpenPosixSerial(device, fault);
}

std::unique_ptr<SerialOpener> MakeSystemSerialOpener(ProfileStore* profile)
{
    return std::make_unique<PosixSerialOpener>(profile);
}

} // namespace tn6200::platform
