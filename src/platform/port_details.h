#pragma once
// What this PC knows about a serial port beyond the port list: its USB vendor and product, serial
// number, driver, its stable name under /dev/serial/by-id, and whether it looks like a handset's
// diagnostic port (a USB port whose names carry "CDMA" or "MCCI", as the download engine's
// port check reads the friendly name). The device tree's roots are parameters for tests.
#include <string>
#include <vector>

namespace tn6200::platform {

struct PortDetails {
    std::string devicePath;
    std::string vendorProduct; // "05c6:3197"; empty for a port without a USB device
    std::string serial;
    std::string driver;  // the kernel driver bound to the port's device ("cdc_acm", "option")
    std::string byIdLink; // "/dev/serial/by-id/usb-..." naming the same device; may be empty
    bool looksLikeHandset = false;
};

PortDetails DetailsOf(const std::string& devicePath, const std::string& friendlyName, bool usb,
                      const std::string& sysRoot = "/sys", const std::string& byIdFolder = "/dev/serial/by-id");

// -p auto: the one port that looks like a handset's among the ports; "" with the reason when
// there is none or more than one (naming them).
std::string OnlyHandsetPort(const std::vector<PortDetails>& ports, std::string& error);

} // namespace tn6200::platform
