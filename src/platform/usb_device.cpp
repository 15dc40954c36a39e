#include "platform/usb_device.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace tn6200::platform {

namespace fs = std::filesystem;

namespace {

// One attribute file's first line, at most 256 characters; empty when absent.
std::string Attribute(const fs::path& folder, const char* name)
{
    std::ifstream in(folder / name);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    if (line.size() > 256)
        line.resize(256);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

bool IsHexId(const std::string& s)
{
    if (s.size() != 4)
        return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::optional<UsbDevice> UsbDeviceOf(const std::string& devicePath, std::string& error, const std::string& sysRoot)
{
    std::error_code ec;
    const fs::path node = fs::canonical(devicePath, ec);
    if (ec) {
        error = "no device at " + devicePath + " (" + ec.message() + ")";
        return std::nullopt;
    }
    UsbDevice dev;
    dev.kernelName = node.filename().string();
    const fs::path classEntry = fs::path(sysRoot) / "class" / "tty" / dev.kernelName / "device";
    const fs::path root = fs::canonical(sysRoot, ec);
    fs::path at = ec ? fs::path() : fs::canonical(classEntry, ec);
    if (ec || at.empty()) {
        error = devicePath + " is not a serial port of a USB device (no " + classEntry.string() + ")";
        return std::nullopt;
    }
    // Up the device tree from the port: its USB interface, then the USB device itself. Never
    // above the tree's root.
    for (int depth = 0; depth < 16 && at.has_relative_path() && at != root; ++depth, at = at.parent_path()) {
        if (dev.interfaceNumber.empty())
            dev.interfaceNumber = Attribute(at, "bInterfaceNumber");
        const std::string vendor = Attribute(at, "idVendor");
        if (vendor.empty())
            continue;
        dev.vendorId = vendor;
        dev.productId = Attribute(at, "idProduct");
        if (!IsHexId(dev.vendorId) || !IsHexId(dev.productId)) {
            error = devicePath + ": the USB device gives no usable vendor and product numbers";
            return std::nullopt;
        }
        dev.serial = Attribute(at, "serial");
        dev.manufacturer = Attribute(at, "manufacturer");
        dev.product = Attribute(at, "product");
        return dev;
    }
    error = devicePath + " is not a serial port of a USB device";
    return std::nullopt;
}

} // namespace tn6200::platform
