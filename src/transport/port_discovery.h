#pragma once
// The serial ports the system knows, as the download engine's port check and `tn6200 ports`
// see them: device path, port name, friendly name, USB flag and description per port.
#include "platform/port_list.h"

#include <string>
#include <vector>

namespace tn6200 {

namespace platform {
struct Environment;
class ProfileStore;
} // namespace platform

struct SERIAL_PORT_INFO {
    std::string strDevPath;      // path to open the port with
    std::string strPortName;     // "COMn" when the port map names the device, else empty
    std::string strFriendlyName; // "<description> (COMn)"
    int bUsbDevice = 0;          // 1 when the port belongs to a USB device
    std::string strPortDesc;     // device description
};

// The ports in discovery order.
using CSerialPortArray = std::vector<SERIAL_PORT_INFO>;

// Raised when the system's listing fails; the text names the call and the error code.
using SerialPortError = platform::PortListError;

// Empties ports, fills it from the lister and returns the number of entries. With probe
// non-zero, a port that cannot be opened is dropped. The port map (profile section "Ports")
// gives the COMn names. Throws SerialPortError; entries gathered before the failure stay.
int EnumSerialPorts(CSerialPortArray& ports, int probe, platform::PortLister& lister,
                    const platform::ProfileStore* portMap);
// The same on the environment's port list and profile (an environment without a port list
// has no ports).
int EnumSerialPorts(CSerialPortArray& ports, int probe, platform::Environment& env);

// The "COMn" name the port map gives a device path, or empty.
std::string PortNameOfDevice(const std::string& devicePath, const platform::ProfileStore* portMap);

// The finishing of every entry after listing, in place: the probe, the friendly name and
// description fallbacks, and the " (COMn)" cut of a description taken from the friendly name.
void FinishPortEntries(CSerialPortArray& ports, int probe, platform::PortLister& lister);

} // namespace tn6200
