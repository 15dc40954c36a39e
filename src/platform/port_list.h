#pragma once
// The system's list of serial ports: one record per port with its device path, the device's
// description and whether it hangs off USB. The port discovery of the transport turns the
// records into its port table; tests hand it records of their own.
#include <stdexcept>
#include <string>
#include <vector>

namespace tn6200::platform {

struct ListedPort {
    std::string devicePath;  // what to open, e.g. /dev/ttyUSB0
    std::string description; // the device's own description (a USB product name); may be empty
    bool usb = false;        // the port belongs to a USB device
    std::string portName;    // the system's own COM name ("COM5" on Windows); "" where the port
                             // map names the ports
};

// A failure of the system's listing; the text names the call and the system's error code.
class PortListError : public std::runtime_error {
public:
    explicit PortListError(const std::string& what) : std::runtime_error(what) {}
};

class PortLister {
public:
    virtual ~PortLister() = default;
    // Append every serial port the system knows to out, in the system's order. Throws
    // PortListError; what was appended before the failure stays in out.
    virtual void List(std::vector<ListedPort>& out) = 0;
    // True when the device can be opened for reading and writing, for exclusive use.
    virtual bool CanOpen(const std::string& devicePath) = 0;
};

// The system's serial ports (port_list_posix.cpp: as libserialport lists them; port_list_win.cpp:
// SetupAPI's COM port interfaces and the registry's serial map); probing opens the device as
// the serial backend does.
class SystemPortLister : public PortLister {
public:
    void List(std::vector<ListedPort>& out) override;
    bool CanOpen(const std::string& devicePath) override;
};

} // namespace tn6200::platform
