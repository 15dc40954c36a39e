#pragma once
// Which programs hold a device open: every process folder under the process file system whose
// open files include the device (compared by device number, so a link such as
// /dev/serial/by-id/... finds the same holders). Processes whose open files this user may not
// see are not found.
#include <string>
#include <vector>

namespace tn6200::platform {

struct PortHolder {
    int pid = 0;
    std::string name; // the program's name as the system keeps it
};

// The holders of device other than this process, by process id. procRoot is the process file
// system ("/proc"; a test gives a folder laid out like it).
std::vector<PortHolder> FindPortHolders(const std::string& device, const std::string& procRoot = "/proc");

// "ModemManager, PID 612" (several joined by "; "); empty without holders.
std::string HoldersText(const std::vector<PortHolder>& holders);

} // namespace tn6200::platform
