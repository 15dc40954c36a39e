#pragma once
// A udev rule for one handset's serial port: ModemManager leaves it alone (ID_MM_DEVICE_IGNORE),
// it belongs to the dialout group and the user at the seat may open it (uaccess). Matched by
// vendor, product, serial number and interface, so it holds for that handset whichever ttyUSB
// number it gets.
#include "platform/usb_device.h"

#include <string>

namespace tn6200::platform {

// The rule file's name under /etc/udev/rules.d for a port name ("61-tn6200-COM3.rules"); it
// runs after the system's serial rules, which give the interface number.
std::string UdevRuleFileName(const std::string& portName);

// The rule's text: comments saying which device it is for and how to install it, then the
// rule. portName (COMn) also names a stable link /dev/tn6200-COMn when the interface is known.
// Texts read from the device are written so that they can only match themselves or any
// character, never end a string or start a new rule.
std::string UdevRuleText(const UsbDevice& dev, const std::string& devicePath, const std::string& portName,
                         const std::string& command);

} // namespace tn6200::platform
