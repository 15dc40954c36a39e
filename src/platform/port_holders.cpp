/*
 * Finds the processes that hold a character device open by walking the numeric folders of
 * procRoot. For each process, HoldsDevice stats every entry of its fd folder and compares the
 * device number with the target's st_rdev. ProgramName reads the comm file for the name.
 * FindPortHolders skips this process and sorts the results by pid. HoldersText joins them into the
 * detail text a Busy fault shows.
 */
#include "platform/port_holders.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {

// A process folder's name: all digits, and a process id that fits an int.
int PidOf(const char* name)
{
    int pid = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        // Checking the bound before multiplying keeps pid * 10 + digit within an int. Names such
        // as "." or "self" hold a non-digit and give 0, so they are skipped as non-processes.
        if (!std::isdigit(static_cast<unsigned char>(*p)) || pid > 100'000'000)
            return 0;
        pid = pid * 10 + (*p - '0');
    }
    return pid;
}

bool HoldsDevice(const std::string& fdFolder, dev_t device)
{
    DIR* d = ::opendir(fdFolder.c_str());
    if (d == nullptr)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        // Skips "." and "..", which are not open files.
        if (e->d_name[0] == '.')
            continue;
        struct stat st{};
        // The entry is a link to the open file: stat follows it to the device itself.
        if (::stat((fdFolder + "/" + e->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string ProgramName(const std::string& processFolder)
{
    std::ifstream in(processFolder + "/comm");
    std::string name;
    std::getline(in, name);
    // A name is at most 15 characters; anything a terminal could act on is left out.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
               name.end());
    // An unreadable or empty comm gives a placeholder; the substr caps the length even if the file
    // holds more than a short name.
    return name.empty() ? std::string("unknown program") : name.substr(0, 64);
}

} // namespace

std::vector<PortHolder> FindPortHolders(const std::string& device, const std::string& procRoot)
{
    std::vector<PortHolder> holders;
    struct stat dev{};
    // A path that is missing or is not a character device yields no holders, without scanning
    // processes.
    if (::stat(device.c_str(), &dev) != 0 || !S_ISCHR(dev.st_mode))
        return holders;
    DIR* d = ::opendir(procRoot.c_str());
    if (d == nullptr)
        return holders;
    // The own process is skipped, so a port this program has open is never reported as held by
    // another.
    const int self = static_cast<int>(::getpid());
    while (const dirent* e = ::readdir(d)) {
        const int pid = PidOf(e->d_name);
        if (pid <= 0 || pid == self)
            continue;
        const std::string folder = procRoot + "/" + e->d_name;
        if (HoldsDevice(folder + "/fd", dev.st_rdev))
            holders.push_back({pid, ProgramName(folder)});
    }
    ::closedir(d);
    // readdir gives no set order; sorting by pid keeps the text the same between runs.
    std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

std::string HoldersText(const std::vector<PortHolder>& holders)
{
    std::string s;
    for (const auto& h : holders) {
        if (!s.empty())
            s += "; ";
        // For example, {612, "ModemManager"} and {700, "minicom"} give "ModemManager, PID 612;
        // minicom, PID 700".
        s += h.name + ", PID " + std::to_string(h.pid);
    }
    return s;
}

} // namespace tn6200::platform
