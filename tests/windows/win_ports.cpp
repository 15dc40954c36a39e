// The Windows port list as the library sees it, for the Wine test: one line per port,
// "NAME|DEVICE|usb or -|DESCRIPTION|opens or busy", from SetupAPI's COM port interfaces and the
// registry's serial map. Exits 1 when the system's listing fails.
#include "platform/port_list.h"

#include <cstdio>

int main()
{
    tn6200::platform::SystemPortLister lister;
    std::vector<tn6200::platform::ListedPort> ports;
    try {
        lister.List(ports);
    } catch (const tn6200::platform::PortListError& e) {
        std::printf("listing failed: %s\n", e.what());
        return 1;
    }
    for (const auto& p : ports)
        std::printf("%s|%s|%s|%s|%s\n", p.portName.c_str(), p.devicePath.c_str(), p.usb ? "usb" : "-",
                    p.description.c_str(), lister.CanOpen(p.devicePath) ? "opens" : "busy");
    return 0;
}
