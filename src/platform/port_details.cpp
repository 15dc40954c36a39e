/*
 * Gathers what the system knows about one serial port and picks the one port that looks like a
 * handset's. DetailsOf takes USB ids and serial from UsbDeviceOf, reads the driver link under
 * sysRoot for the port's resolved kernel name, and finds the byIdFolder entry that resolves to the
 * same file. It sets looksLikeHandset from the friendly name and USB names. OnlyHandsetPort then
 * reads only that flag and devicePath from a list of these records.
 */
#include "platform/port_details.h"

#include "platform/usb_device.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace tn6200::platform {

namespace {

bool NamesHandset(const std::string& text)
{
    return text.find("CDMA") != std::string::npos || text.find("MCCI") != std::string::npos;
}

std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const auto c = fs::canonical(path, ec);
    // When resolving fails, such as for a missing path, the path is returned unchanged, so later
    // comparisons still run on the unresolved name.
    return ec ? path : c.string();
}

} // namespace

PortDetails DetailsOf(const std::string& devicePath, const std::string& friendlyName, bool usb,
                      const std::string& sysRoot, const std::string& byIdFolder)
{
    PortDetails d;
    d.devicePath = devicePath;
    std::string error;
    const auto dev = platform::UsbDeviceOf(devicePath, error, sysRoot);
    if (dev) {
        d.vendorProduct = dev->vendorId + ":" + dev->productId;
        d.serial = dev->serial;
    }
    // Resolving first lets a by-id link yield the kernel name: a link to ttyUSB0 gives "ttyUSB0",
    // so the driver is read from class/tty/ttyUSB0/device/driver.
    const std::string name = fs::path(Canonical(devicePath)).filename().string();
    std::error_code ec;
    const auto driver = fs::read_symlink(fs::path(sysRoot) / "class/tty" / name / "device/driver", ec);
    if (!ec)
        d.driver = driver.filename().string();
    const std::string target = Canonical(devicePath);
    // An unreadable or missing folder ends the loop with byIdLink left empty; the first entry
    // resolving to the target wins.
    for (fs::directory_iterator it(byIdFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (Canonical(it->path().string()) == target) {
            d.byIdLink = it->path().string();
            break;
        }
    }
    const bool named = NamesHandset(friendlyName) ||
                       (dev && (NamesHandset(dev->manufacturer) || NamesHandset(dev->product)));
    // A matching name alone is not enough: the port must be USB in the listing or have a USB
    // device found.
    d.looksLikeHandset = (usb || dev.has_value()) && named;
    return d;
}

std::string OnlyHandsetPort(const std::vector<PortDetails>& ports, std::string& error)
{
    std::vector<std::string> found;
    for (const auto& p : ports)
        if (p.looksLikeHandset)
            found.push_back(p.devicePath);
    // For example, two flagged ports give "several ports look like a handset's (/dev/ttyUSB0,
    // /dev/ttyUSB2): give the one to use".
    if (found.size() == 1)
        return found.front();
    if (found.empty()) {
        error = "no port looks like a handset's ('tn6200 ports' lists them): give the port";
    } else {
        error = "several ports look like a handset's (";
        for (std::size_t i = 0; i < found.size(); ++i)
            error += (i ? ", " : "") + found[i];
        error += "): give the one to use";
    }
    return {};
}

} // namespace tn6200::platform
