#include "platform/serial_port_posix.h"

#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tn6200::platform {

const char* ConditionName(PortCondition c)
{
    switch (c) {
    case PortCondition::Ok: return "ok";
    case PortCondition::DeviceLost: return "device lost";
    case PortCondition::Disconnected: return "disconnected";
    case PortCondition::SystemError: return "system error";
    }
    return "?";
}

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
            ::poll(&p, 1, 10);
            waited += 10;
        }
        return done;
    }

    void WaitReadable(int ms) override
    {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    PortCondition Condition() const override { return condition_; }

    std::string Describe() const
        override
    {
        std::string d = device_;
        if (condition_ != PortCondition::Ok) {
            d += ": ";
            d += ConditionName(condition_);
            if (errno_ != 0) {
                d += " (";
                d += std::strerror(errno_);
                d += ")";
            }
        }
        return d;
    }

private:
    bool Fail(int err)
    {
        errno_ = err;
        if (err == ENXIO || err == ENODEV)
            condition_ = PortCondition::DeviceLost;
        else if (err == EIO)
            condition_ = PortCondition::Disconnected;
        else
            condition_ = PortCondition::SystemError;
        return false;
    }

    int fd_;
    std::string device_;
    PortCondition condition_ = PortCondition::Ok;
    int errno_ = 0;
};

} // namespace

std::unique_ptr<SerialPort> OpenPosixSerial(const std::string& device, std::string& reason)
{
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = device + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!isatty(fd)) {
        ::close(fd);
        reason = device + ": not a serial device";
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

std::unique_ptr<SerialPort> PosixSerialOpener::Open(int portIndex, std::string& reason)
{
    const std::string device = DeviceFor(portIndex);
    if (device.empty()) {
        reason = "COM" + std::to_string(portIndex + 1) +
                 " is not mapped to a device (profile section [Ports], key COM" +
                 std::to_string(portIndex + 1) + ")";
        return nullptr;
    }
    return OpenPosixSerial(device, reason);
}

} // namespace tn6200::platform
