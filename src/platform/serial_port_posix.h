#pragma once
// The termios backend: a port index is resolved to a device path through the port map
// (profile section "Ports", key "COMn"), or through a mapping made for one run.
#include "platform/serial_port.h"

#include <map>
#include <string>

namespace tn6200::platform {

class ProfileStore;

// Opens a device path; nullptr with what went wrong in fault. A device that another program
// holds (exclusive use, a lock, EBUSY) fails as Busy with the holders found.
std::unique_ptr<SerialPort> OpenPosixSerial(const std::string& device, PortFault& fault);

class PosixSerialOpener : public SerialOpener {
public:
    explicit PosixSerialOpener(ProfileStore* profile) : profile_(profile) {}
    std::unique_ptr<SerialPort> Open(int portIndex, PortFault& fault) override;
    // Map a port index to a device for the life of this opener (the command line's device paths).
    void MapPort(int portIndex, const std::string& device) { overrides_[portIndex] = device; }
    // The device a port index names, or empty.
    std::string DeviceFor(int portIndex) const;
    std::string DeviceName(int portIndex) const override { return DeviceFor(portIndex); }

private:
    ProfileStore* profile_;
    std::map<int, std::string> overrides_;
};

} // namespace tn6200::platform
