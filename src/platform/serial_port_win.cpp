// The Win32 backend: a port index names "COM1" .. "COM9" and "\\.\COM10" .. "\\.\COM256" (or the
// device the profile's port map gives for that COM number), opened for exclusive use. Reads
// return at once with what is queued (the read interval time-out at its maximum), writes wait
// at most the caller's time-out, the queue count and the line's errors come from
// ClearCommError.
#include "platform/profile.h"
#include "platform/serial_port.h"

#include <windows.h>

#include <map>

namespace tn6200::platform {

namespace {

std::string ErrorText(DWORD code)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string s = n != 0 && text != nullptr ? std::string(text, n) : std::string();
    LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "Windows error " + std::to_string(code) : s + " (" + std::to_string(code) + ")";
}

// The fault a failed call's Windows error stands for.
PortFault FaultOfWin(DWORD code, const std::string& device)
{
    PortFault f;
    f.device = device;
    f.detail = ErrorText(code);
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        f.condition = PortCondition::NotFound;
        break;
    case ERROR_ACCESS_DENIED: // a COM port that another program has open
    case ERROR_SHARING_VIOLATION:
        f.condition = PortCondition::Busy;
        f.detail.clear();
        break;
    case ERROR_BAD_COMMAND: // the driver's answer once a USB device was pulled out
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
        f.condition = PortCondition::DeviceLost;
        break;
    case ERROR_IO_DEVICE:
    case ERROR_BROKEN_PIPE:
        f.condition = PortCondition::Disconnected;
        break;
    default:
        f.condition = PortCondition::SystemError;
        break;
    }
    return f;
}

class WinSerialPort : public SerialPort {
public:
    WinSerialPort(HANDLE h, std::string device) : h_(h), device_(std::move(device)) {}
    ~WinSerialPort() override
    {
        EscapeCommFunction(h_, CLRDTR);
        PurgeComm(h_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        CloseHandle(h_);
    }

    // The fixed line discipline: event character 0x7E, DTR and RTS held on, no flow control,
    // XON 0x11 and XOFF 0x13 with zero limits, binary mode, parity checking on.
    bool Apply(const LineSettings& s) override
    {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h_, &dcb))
            return Fail(GetLastError());
        dcb.EvtChar = 0x7E;
        dcb.BaudRate = s.baud;
        dcb.ByteSize = s.dataBits;
        dcb.Parity = s.parity <= 4 ? s.parity : NOPARITY;
        dcb.StopBits = s.stopBits <= 2 ? s.stopBits : ONESTOPBIT;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.XonLim = 0;
        dcb.XoffLim = 0;
        dcb.fBinary = TRUE;
        dcb.fParity = TRUE;
        if (!SetCommState(h_, &dcb))
            return Fail(GetLastError());
        return true;
    }

    bool SetDtr(bool on) override
    {
        return EscapeCommFunction(h_, on ? SETDTR : CLRDTR) != 0;
    }

    void Purge() override { PurgeComm(h_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

    int Queued() override
    {
        if (IsLineGone(fault_.condition))
            return -1;
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(h_, &errors, &stat)) {
            Fail(GetLastError());
            return -1;
        }
        return static_cast<int>(stat.cbInQue);
    }

    int Read(std::uint8_t* buf, int max) override
    {
        if (max <= 0)
            return 0;
        DWORD got = 0;
        if (!ReadFile(h_, buf, static_cast<DWORD>(max), &got, nullptr)) {
            Fail(GetLastError());
            return -1;
        }
        return static_cast<int>(got);
    }

    int Write(const std::uint8_t* buf, int count, int timeoutMs) override
    {
        if (count <= 0)
            return 0;
        if (!SetWriteTimeout(timeoutMs))
            return 0;
        DWORD done = 0;
        if (!WriteFile(h_, buf, static_cast<DWORD>(count), &done, nullptr))
            Fail(GetLastError());
        return static_cast<int>(done);
    }

    bool WaitReadable(int ms) override
    {
        // The queue is looked at every millisecond (a pseudo-terminal under Wine has no
        // comm events to wait for).
        const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms);
        for (;;) {
            const int n = Queued();
            if (n < 0)
                return false;
            if (n > 0 || GetTickCount64() >= until)
                return true;
            Sleep(1);
        }
    }

    const PortFault& Fault() const override { return fault_; }
    std::string Name() const override { return device_; }

    // Reads return at once with what is queued; writes are bounded by the time-out.
    bool SetTimeouts(DWORD writeMs)
    {
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = 0;
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = writeMs;
        if (!SetCommTimeouts(h_, &t))
            return Fail(GetLastError());
        writeTimeout_ = writeMs;
        return true;
    }

private:
    bool SetWriteTimeout(int ms)
    {
        const DWORD w = static_cast<DWORD>(ms <= 0 ? 1 : ms);
        return w == writeTimeout_ || SetTimeouts(w);
    }

    bool Fail(DWORD code)
    {
        // A line that is gone stays gone: later calls fail for that reason too.
        if (!IsLineGone(fault_.condition))
            fault_ = FaultOfWin(code, device_);
        return false;
    }

    HANDLE h_;
    std::string device_;
    PortFault fault_;
    DWORD writeTimeout_ = 0;
};

class WinSerialOpener : public SerialOpener {
public:
    explicit WinSerialOpener(ProfileStore* profile) : profile_(profile) {}

    std::unique_ptr<SerialPort> Open(int portIndex, PortFault& fault) override
    {
        fault = PortFault{};
        if (portIndex < 0 || portIndex > 255) {
            fault.condition = PortCondition::NotFound;
            fault.device = "COM" + std::to_string(portIndex + 1);
            fault.detail = "no such COM port";
            return nullptr;
        }
        const std::string device = DeviceFor(portIndex);
        HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            fault = FaultOfWin(GetLastError(), device);
            return nullptr;
        }
        auto port = std::make_unique<WinSerialPort>(h, device);
        // Driver queues of 4096 bytes each way; a driver that keeps its own sizes is fine too.
        SetupComm(h, 4096, 4096);
        if (!port->SetTimeouts(20000)) {
            fault = port->Fault();
            return nullptr;
        }
        return port;
    }

private:
    // "COM1" .. "COM9", "\\.\COM10" .. "\\.\COM256", unless the port map names another device.
    std::string DeviceFor(int portIndex) const
    {
        const std::string com = "COM" + std::to_string(portIndex + 1);
        if (profile_ != nullptr)
            if (auto mapped = profile_->GetString("Ports", com); mapped && !mapped->empty())
                return *mapped;
        return portIndex < 9 ? com : "\\\\.\\" + com;
    }

    ProfileStore* profile_;
};

} // namespace

std::unique_ptr<SerialOpener> MakeSystemSerialOpener(ProfileStore* profile)
{
    return std::make_unique<WinSerialOpener>(profile);
}

} // namespace tn6200::platform
