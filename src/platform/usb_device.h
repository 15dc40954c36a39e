#pragma once
// The USB device behind a serial device node, read from the system's device tree (sysfs): the
// identifiers a udev rule matches it by. The tree's root is a parameter, so a test hands it a
// folder laid out like /sys.
#include <optional>
#include <string>

namespace tn6200::platform {

struct UsbDevice {
    std::string kernelName;      // the tty's name, e.g. ttyUSB0
    std::string vendorId;        // idVendor, four hex digits
    std::string productId;       // idProduct, four hex digits
    std::string serial;          // the device's serial number; empty when it has none
    std::string manufacturer;    // the device's own texts; empty when absent
    std::string product;
    std::string interfaceNumber; // bInterfaceNumber of the port's USB interface ("00"); may be empty
};

// The USB device of devicePath (a link such as /dev/serial/by-id/... is followed). nullopt with
// the reason in error when the node is not a serial port of a USB device.
std::optional<UsbDevice> UsbDeviceOf(const std::string& devicePath, std::string& error,
                                     const std::string& sysRoot = "/sys");

} // namespace tn6200::platform
