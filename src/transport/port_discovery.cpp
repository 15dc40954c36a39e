#include "transport/port_discovery.h"

#include "platform/environment.h"
#include "platform/profile.h"
#include "tn6200/comm_port.h"

#include <filesystem>
#include <system_error>

namespace tn6200 {

namespace {
constexpr const char* kPortMapSection = "Ports";

// Two paths name the same device when they resolve to the same file (the port map may hold a
// /dev/serial/by-id link); paths that do not resolve compare as written.
std::string Resolved(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::canonical(path, ec);
    return ec ? path : p.string();
}

SERIAL_PORT_INFO EntryOf(const platform::ListedPort& rec, const platform::ProfileStore* portMap)
{
    SERIAL_PORT_INFO e;
    e.strDevPath = rec.devicePath;
    e.strPortName = rec.portName.empty() ? PortNameOfDevice(rec.devicePath, portMap) : rec.portName;
    if (!rec.description.empty())
        e.strFriendlyName = e.strPortName.empty() ? rec.description : rec.description + " (" + e.strPortName + ")";
    e.bUsbDevice = rec.usb ? 1 : 0;
    e.strPortDesc = rec.description;
    return e;
}
} // namespace

std::string PortNameOfDevice(const std::string& devicePath, const platform::ProfileStore* portMap)
{
    if (portMap == nullptr || devicePath.empty() || !portMap->HasSection(kPortMapSection))
        return {};
    const std::string target = Resolved(devicePath);
    for (int i = 1; i <= CCommPort::kPortCount; ++i) {
        const std::string key = "COM" + std::to_string(i);
        auto dev = portMap->GetString(kPortMapSection, key);
        if (dev && !dev->empty() && (*dev == devicePath || Resolved(*dev) == target))
            return key;
    }
    return {};
}

void FinishPortEntries(CSerialPortArray& ports, int probe, platform::PortLister& lister)
{
    std::size_t i = 0;
    while (i < ports.size()) {
        SERIAL_PORT_INFO& e = ports[i];
        // A port that cannot be opened leaves the list; the entry that moves into its place is
        // examined next, not skipped.
        if (probe && !lister.CanOpen(e.strDevPath)) {
            ports.erase(ports.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (e.strFriendlyName.empty())
            e.strFriendlyName = e.strPortName;
        if (e.strPortDesc.empty()) {
            e.strPortDesc = e.strFriendlyName;
            // "USB Modem (COM4)" describes itself as "USB Modem": cut at " (" when that is not
            // at the start and the first ")" closes the text.
            const auto p = e.strPortDesc.find(" (");
            const auto close = e.strPortDesc.find(')');
            if (p != std::string::npos && p >= 1 && close == e.strPortDesc.size() - 1)
                e.strPortDesc.resize(p);
        }
        ++i;
    }
}

int EnumSerialPorts(CSerialPortArray& ports, int probe, platform::PortLister& lister,
                    const platform::ProfileStore* portMap)
{
    ports.clear();
    std::vector<platform::ListedPort> records;
    try {
        lister.List(records);
    } catch (const platform::PortListError&) {
        for (const auto& r : records)
            ports.push_back(EntryOf(r, portMap));
        throw;
    }
    ports.reserve(records.size());
    for (const auto& r : records)
        ports.push_back(EntryOf(r, portMap));
    FinishPortEntries(ports, probe, lister);
    return static_cast<int>(ports.size());
}

int EnumSerialPorts(CSerialPortArray& ports, int probe, platform::Environment& env)
{
    if (env.portLister == nullptr) {
        ports.clear();
        return 0;
    }
    return EnumSerialPorts(ports, probe, *env.portLister, env.profile);
}

} // namespace tn6200
