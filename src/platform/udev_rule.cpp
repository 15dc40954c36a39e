#include "platform/udev_rule.h"

#include <cctype>

namespace tn6200::platform {

namespace {

// A value to match: characters that could end the string or act as a pattern become '?' (any
// one character), so the rule still matches the device and nothing but a plain match.
std::string MatchValue(const std::string& s)
{
    std::string out;
    for (char c : s.substr(0, 126)) {
        const auto u = static_cast<unsigned char>(c);
        out += std::isalnum(u) || c == '.' || c == '_' || c == '-' || c == ':' || c == ' ' ? c : '?';
    }
    return out;
}

// A text for a comment line: printable characters only, so no line can be slipped in.
std::string CommentText(const std::string& s)
{
    std::string out;
    for (char c : s.substr(0, 126))
        out += static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F ? c : '?';
    return out;
}

// COMn as a name for a link: letters and digits only.
std::string LinkName(const std::string& portName)
{
    std::string out;
    for (char c : portName)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

} // namespace

std::string UdevRuleFileName(const std::string& portName)
{
    const std::string name = LinkName(portName);
    return "61-tn6200" + (name.empty() ? std::string() : "-" + name) + ".rules";
}

std::string UdevRuleText(const UsbDevice& dev, const std::string& devicePath, const std::string& portName,
                         const std::string& command)
{
    const std::string file = "/etc/udev/rules.d/" + UdevRuleFileName(portName);
    std::string described = CommentText(dev.manufacturer);
    if (!dev.product.empty())
        described += (described.empty() ? "" : " ") + CommentText(dev.product);
    std::string text = "# TN6200 handset port " + CommentText(devicePath) +
                       (portName.empty() ? "" : " (" + CommentText(portName) + ")") + ": USB " + dev.vendorId + ":" +
                       dev.productId + (described.empty() ? "" : " " + described) + "\n";
    text += "# Install it with:\n#   " + CommentText(command) + " | sudo tee " + file +
            "\n#   sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=tty\n";
    text += "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + MatchValue(dev.vendorId) + "\", ATTRS{idProduct}==\"" +
            MatchValue(dev.productId) + "\"";
    if (!dev.serial.empty())
        text += ", ATTRS{serial}==\"" + MatchValue(dev.serial) + "\"";
    const bool linked = !dev.interfaceNumber.empty() && !LinkName(portName).empty();
    if (!dev.interfaceNumber.empty())
        text += ", ENV{ID_USB_INTERFACE_NUM}==\"" + MatchValue(dev.interfaceNumber) + "\"";
    text += ", ENV{ID_MM_DEVICE_IGNORE}=\"1\", GROUP=\"dialout\", MODE=\"0660\", TAG+=\"uaccess\"";
    if (linked)
        text += ", SYMLINK+=\"tn6200-" + LinkName(portName) + "\"";
    return text + "\n";
}

} // namespace tn6200::platform
