#pragma once
// Pseudo-terminals for tests of the serial port: a pair whose PC side a test opens as a
// device, and another program (a child process) that holds a device with exclusive use.
#include <string>

namespace tn6200::test {

// A pseudo-terminal whose other end the test holds: closing it hangs the line up.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return master_ >= 0; }
    // The device path a port opens.
    const std::string& Device() const { return device_; }
    // The other end goes away, as a handset pulled out of its cable does.
    void HangUp();

private:
    int master_ = -1;
    std::string device_;
};

// A child process named "holder" that opens device, takes exclusive use of it and keeps it
// until the object goes.
class DeviceHolder {
public:
    explicit DeviceHolder(const std::string& device);
    ~DeviceHolder();
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    // The child's process id once it holds the device; 0 when it could not.
    int Pid() const { return pid_; }

private:
    int pid_ = 0;
};

} // namespace tn6200::test
