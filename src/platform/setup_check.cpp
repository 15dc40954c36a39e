/*
 * Gathers facts about the current user, a serial device, competing programs, the configuration
 * folders and an error-sender program, then turns them into named checks, each with a status, a
 * message and advice. GatherSetupFacts fills a SetupFacts: it keeps the home, profile and module
 * folder the caller set and defaults the empty ones. It reads the device path, port, port error
 * and sender command the caller supplies. CheckSetup only reads those facts, so it must run after
 * GatherSetupFacts. SystemRoots lets the process tree and the udev data folder be read from other
 * roots.
 */
#include "platform/setup_check.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tn6200::platform {

namespace {

// When the lookup fails or finds no name, the numeric id is returned as text, so an unnamed gid
// 1234 reads "1234" in messages.
std::string GroupName(gid_t gid)
{
    group g{};
    group* found = nullptr;
    char buf[4096];
    if (getgrgid_r(gid, &g, buf, sizeof buf, &found) != 0 || found == nullptr || found->gr_name == nullptr)
        return std::to_string(gid);
    return found->gr_name;
}

std::string UserName(uid_t uid)
{
    passwd p{};
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(uid, &p, buf, sizeof buf, &found) != 0 || found == nullptr || found->pw_name == nullptr)
        return std::to_string(uid);
    return found->pw_name;
}

// sessionGroups are the groups this process holds now, and accountGroups are those the group
// database gives the account. GroupCheck compares the two to spot a group that was joined after
// login. The effective gid is added separately, so it may appear twice; that does no harm to Has.
void Groups(SetupFacts& f)
{
    const uid_t uid = ::geteuid();
    f.root = uid == 0;
    f.user = UserName(uid);
    // A count of zero asks only for the number of groups; a failure (-1) leaves the vector empty
    // through std::max.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> ids(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0 && ::getgroups(n, ids.data()) == n)
        for (gid_t g : ids)
            f.sessionGroups.push_back(GroupName(g));
    f.sessionGroups.push_back(GroupName(::getegid()));

    passwd p{};
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(uid, &p, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_name != nullptr) {
        // The first call tries 64 slots. When the account has more, getgrouplist returns -1 and
        // sets count to the number needed, so the list is resized and filled again.
        int count = 64;
        std::vector<gid_t> list(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, list.data(), &count) < 0 && count > 64) {
            list.resize(static_cast<std::size_t>(count));
            ::getgrouplist(found->pw_name, found->pw_gid, list.data(), &count);
        }
        // The bound by list.size() keeps the loop inside the vector, even if count was not met by
        // a second call.
        for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i)
            f.accountGroups.push_back(GroupName(list[static_cast<std::size_t>(i)]));
    }
}

// Running programs of that name (as the process tree names them), by process id.
std::vector<PortHolder> Programs(const std::string& procRoot, const std::string& name)
{
    // Only all-digit entries of at most 9 characters are taken as process ids, so std::stoi cannot
    // overflow: 999999999 is below the int maximum. The comm file holds the program name without a
    // trailing newline, once getline has stripped it.
    std::vector<PortHolder> found;
    DIR* d = ::opendir(procRoot.c_str());
    if (d == nullptr)
        return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string pid = e->d_name;
        if (pid.empty() || pid.size() > 9 ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        std::ifstream in(procRoot + "/" + pid + "/comm");
        std::string comm;
        std::getline(in, comm);
        if (comm == name)
            found.push_back({std::stoi(pid), comm});
    }
    ::closedir(d);
    // Sorting by pid makes front() the lowest pid, and the checks quote that one in their
    // messages.
    std::sort(found.begin(), found.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return found;
}

// When no device is given or stat fails, the function returns at once with deviceExists still
// false, and the checks report a missing device. The mode is masked to its permission and special
// bits.
void Device(SetupFacts& f, const SystemRoots& roots)
{
    struct stat st{};
    if (f.device.empty() || ::stat(f.device.c_str(), &st) != 0)
        return;
    f.deviceExists = true;
    f.deviceIsCharacter = S_ISCHR(st.st_mode);
    f.deviceOwner = UserName(st.st_uid);
    f.deviceGroup = GroupName(st.st_gid);
    f.deviceMode = st.st_mode & 07777;
    f.deviceUsable = ::access(f.device.c_str(), R_OK | W_OK) == 0;
    if (!f.deviceIsCharacter)
        return;
    char name[64];
    // The udev record is named after the character device's numbers, so major 4, minor 64 gives
    // the file "c4:64" under the udev data root.
    std::snprintf(name, sizeof name, "/c%u:%u", major(st.st_rdev), minor(st.st_rdev));
    std::ifstream record(roots.udevData + name);
    f.udevRecordFound = static_cast<bool>(record);
    std::string line;
    // Only this exact line counts, so a property set to another value leaves modemManagerIgnores
    // false.
    while (record && std::getline(record, line))
        if (line == "E:ID_MM_DEVICE_IGNORE=1")
            f.modemManagerIgnores = true;
    f.holders = FindPortHolders(f.device, roots.proc);
}

// A folder this user may write into; one that does not exist yet, when its nearest existing
// parent may be written (it is then made when needed).
bool FolderWritable(const std::string& folder, bool& exists)
{
    // The error_code overloads keep filesystem errors from throwing; a path that cannot be
    // examined is treated as missing.
    std::error_code ec;
    exists = std::filesystem::is_directory(folder, ec);
    if (exists)
        return ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
    std::filesystem::path p(folder);
    // The walk goes up one parent at a time, so a missing "/a/b/c" tries "/a/b", then "/a", then
    // "/". A relative path whose first component is missing ends with an empty path and yields
    // false. The first parent that exists decides: it needs write and search permission for a
    // folder to be made in it.
    while (p.has_relative_path()) {
        p = p.parent_path();
        if (std::filesystem::exists(p, ec))
            return std::filesystem::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0;
    }
    return false;
}

} // namespace

// A name with a slash is only checked for existence. Any other name is searched in each
// colon-separated entry, and the first regular file wins; executability is checked later by the
// caller. An empty entry means the current folder, and "start <= size" lets a trailing colon
// count: "a:" tries "a/name", then "./name".
std::string FindProgram(const std::string& name, const std::string& pathList)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), F_OK) == 0 ? name : std::string();
    std::size_t start = 0;
    while (start <= pathList.size()) {
        const std::size_t end = std::min(pathList.find(':', start), pathList.size());
        const std::string dir = pathList.substr(start, end - start);
        const std::string candidate = JoinPath(dir.empty() ? "." : dir, name);
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
        start = end + 1;
    }
    return {};
}

// Group and device facts come first, because the holders found for the device feed both
// ModemManagerCheck and HoldersCheck.
void GatherSetupFacts(SetupFacts& f, const SystemRoots& roots)
{
    Groups(f);
    Device(f, roots);
    f.modemManager = Programs(roots.proc, "ModemManager");
    f.brltty = Programs(roots.proc, "brltty");
    if (f.home.empty())
        f.home = ConfigHome();
    if (f.profile.empty())
        f.profile = DefaultProfilePath();
    f.homeWritable = FolderWritable(f.home, f.homeExists);
    struct stat st{};
    // lstat comes first so that a dangling symbolic link still counts as an existing profile.
    // profileRegular then follows the link with stat, so a dangling link or a folder is not
    // regular.
    if (::lstat(f.profile.c_str(), &st) == 0 || ::stat(f.profile.c_str(), &st) == 0) {
        f.profileExists = true;
        struct stat target{};
        f.profileRegular = ::stat(f.profile.c_str(), &target) == 0 && S_ISREG(target.st_mode);
        f.profileReadable = ::access(f.profile.c_str(), R_OK) == 0;
        f.profileWritable = ::access(f.profile.c_str(), W_OK) == 0;
    }
    if (f.moduleFolder.empty())
        f.moduleFolder = FolderOf(ThisModulePath());
    bool exists = false;
    // A module folder that could merely be made does not count: it must already exist and be
    // writable.
    f.moduleFolderWritable = !f.moduleFolder.empty() && FolderWritable(f.moduleFolder, exists) && exists;
    if (!f.sender.empty()) {
        const char* path = std::getenv("PATH");
        // With PATH unset, the search falls back to a fixed list of common program folders.
        f.senderProgram = FindProgram(f.sender.front(), path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
        f.senderExecutable = !f.senderProgram.empty() && ::access(f.senderProgram.c_str(), X_OK) == 0;
    }
}

// A value outside the four enumerators, such as a cast integer, gives "?".
const char* CheckStatusName(CheckStatus s)
{
    switch (s) {
    case CheckStatus::Ok: return "ok";
    case CheckStatus::Warning: return "warning";
    case CheckStatus::Failed: return "failed";
    case CheckStatus::Skipped: return "skipped";
    }
    return "?";
}

namespace {

bool Has(const std::vector<std::string>& list, const std::string& s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

std::string Octal(unsigned mode)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04o", mode & 07777);
    return s;
}

// "COM3" fills in the advice only when no port was named, so the command shown can still be
// copied.
std::string PortArg(const SetupFacts& f) { return f.port.empty() ? std::string("COM3") : f.port; }

std::string UdevFix(const SetupFacts& f)
{
    return "keep ModemManager off the port with the udev rule of the tn6200 package, or one for this handset: "
           "tn6200 udev-rule --port " + PortArg(f) + "; then unplug and plug in the handset";
}

// The group checked is the device's own group, or "dialout" when the device is missing, its group
// unknown or root. Root passes outright. Without the group, the result is only a Warning when the
// device exists and can already be opened.
SetupCheck GroupCheck(const SetupFacts& f)
{
    const std::string group = f.deviceExists && !f.deviceGroup.empty() && f.deviceGroup != "root" ? f.deviceGroup
                                                                                                    : "dialout";
    // Without the group a port is still usable where the system grants it otherwise.
    const CheckStatus missing = f.deviceExists && f.deviceUsable ? CheckStatus::Warning : CheckStatus::Failed;
    if (f.root)
        return {"group", CheckStatus::Ok, "running as root: every serial port may be opened", ""};
    if (Has(f.sessionGroups, group))
        return {"group", CheckStatus::Ok, f.user + " is in the " + group + " group", ""};
    if (Has(f.accountGroups, group))
        return {"group", missing,
                f.user + " was added to the " + group + " group after this login session began",
                "log out and in again (or start a shell in the group with: newgrp " + group + ")"};
    return {"group", missing, f.user + " is not in the " + group + " group, whose members may open serial ports",
            "sudo usermod -aG " + group + " " + f.user + ", then log out and in again"};
}

// The conditions are tested in order and the first that fails is reported, so a missing mapping
// (portError) hides every later device check.
SetupCheck PortCheck(const SetupFacts& f)
{
    if (f.port.empty())
        return {"port", CheckStatus::Skipped, "no port given: the checks of the port are left out",
                "name it with --port COM3 (or TN6200_PORT); 'tn6200 ports' lists the serial ports"};
    if (!f.portError.empty())
        return {"port", CheckStatus::Failed, f.portError,
                "map it under [Ports] in " + f.profile + " (e.g. COM3=/dev/ttyUSB0), or give the device path"};
    if (!f.deviceExists)
        return {"port", CheckStatus::Failed, "no device at " + f.device,
                "plug the handset in and switch it on; 'tn6200 ports' lists the serial ports"};
    if (!f.deviceIsCharacter)
        return {"port", CheckStatus::Failed, f.device + " is not a device",
                "give the handset's serial port ('tn6200 ports' lists them)"};
    const std::string node = f.device + ": owner " + f.deviceOwner + ", group " + f.deviceGroup + ", mode " +
                             Octal(f.deviceMode);
    if (f.deviceUsable)
        return {"port", CheckStatus::Ok, node + "; you may open it", ""};
    return {"port", CheckStatus::Failed, node + "; you may not open it",
            "join the " + f.deviceGroup + " group (see above), or give the port to the dialout group with "
            "the udev rule: tn6200 udev-rule --port " + PortArg(f)};
}

// The result is Failed only when ModemManager actually has the device open. Otherwise it is a
// Warning, unless the device's udev record marks it ID_MM_DEVICE_IGNORE.
SetupCheck ModemManagerCheck(const SetupFacts& f)
{
    if (f.modemManager.empty())
        return {"modemmanager", CheckStatus::Ok, "ModemManager is not running", ""};
    for (const auto& h : f.holders)
        if (h.name == "ModemManager")
            return {"modemmanager", CheckStatus::Failed,
                    "ModemManager (PID " + std::to_string(h.pid) + ") holds " + f.device,
                    UdevFix(f) + "; or stop it: sudo systemctl stop ModemManager"};
    const std::string running = "ModemManager is running (PID " + std::to_string(f.modemManager.front().pid) + ")";
    if (!f.deviceExists || !f.deviceIsCharacter)
        return {"modemmanager", CheckStatus::Warning,
                running + ": it probes serial ports with AT commands unless they are marked ID_MM_DEVICE_IGNORE",
                UdevFix(f)};
    if (f.modemManagerIgnores)
        return {"modemmanager", CheckStatus::Ok, running + " and leaves " + f.device + " alone (ID_MM_DEVICE_IGNORE)",
                ""};
    return {"modemmanager", CheckStatus::Warning,
            running + " and may probe " + f.device + " with AT commands (ID_MM_DEVICE_IGNORE is not set on it)",
            UdevFix(f)};
}

SetupCheck BrlttyCheck(const SetupFacts& f)
{
    if (f.brltty.empty())
        return {"brltty", CheckStatus::Ok, "brltty is not running", ""};
    return {"brltty", CheckStatus::Warning,
            "brltty is running (PID " + std::to_string(f.brltty.front().pid) +
                "): it takes over USB serial adapters it mistakes for braille displays",
            "where no braille display is used: sudo apt remove brltty"};
}

// ModemManager is left out of the holders here because ModemManagerCheck already reports it. The
// kill advice names the lowest remaining pid.
SetupCheck HoldersCheck(const SetupFacts& f)
{
    if (f.port.empty() || !f.deviceExists || !f.deviceIsCharacter)
        return {"holders", CheckStatus::Skipped, "no port device to look at", ""};
    std::vector<PortHolder> others;
    for (const auto& h : f.holders)
        if (h.name != "ModemManager")
            others.push_back(h);
    if (others.empty())
        return {"holders", CheckStatus::Ok, "no other program has " + f.device + " open", ""};
    return {"holders", CheckStatus::Failed, f.device + " is held by another program (" + HoldersText(others) + ")",
            "end it (kill " + std::to_string(others.front().pid) + ") or let it finish, then run the job again"};
}

// A folder that does not exist but can be made passes as Ok.
SetupCheck HomeCheck(const SetupFacts& f)
{
    if (f.homeWritable)
        return {"home", CheckStatus::Ok,
                "the configuration folder " + f.home + (f.homeExists ? " is readable and writable"
                                                                     : " does not exist yet and will be made"),
                ""};
    return {"home", CheckStatus::Failed,
            "the configuration folder " + f.home + (f.homeExists ? " cannot be written" : " cannot be made"),
            f.homeExists ? "chmod u+rwx " + f.home + " (or set TN6200_HOME to a folder of yours)"
                         : "set TN6200_HOME to a folder of yours"};
}

// A missing profile is Ok because it is created on demand. A read-only profile is only a Warning,
// since jobs still run but changed settings are not kept.
SetupCheck ProfileCheck(const SetupFacts& f)
{
    if (!f.profileExists)
        return {"profile", CheckStatus::Ok,
                "no profile " + f.profile + " yet: it is made when a setting is kept (the port map goes there)", ""};
    if (!f.profileRegular)
        return {"profile", CheckStatus::Failed, f.profile + " is not a regular file",
                "remove it, or set TN6200_HOME to another folder"};
    if (!f.profileReadable)
        return {"profile", CheckStatus::Failed, "the profile " + f.profile + " cannot be read",
                "chmod u+rw " + f.profile};
    if (!f.profileWritable)
        return {"profile", CheckStatus::Warning,
                "the profile " + f.profile + " cannot be written: serial settings a job changes are not kept",
                "chmod u+w " + f.profile};
    return {"profile", CheckStatus::Ok, "the profile " + f.profile + " is readable and writable", ""};
}

// An unwritable library folder is still Ok while the home folder can take the error login files;
// only both failing is Failed.
SetupCheck ModuleFolderCheck(const SetupFacts& f)
{
    if (f.moduleFolderWritable)
        return {"module-folder", CheckStatus::Ok, "error login files are written in " + f.moduleFolder, ""};
    if (f.homeWritable)
        return {"module-folder", CheckStatus::Ok,
                "the library's folder " + f.moduleFolder + " is not writable: error login files go to " + f.home, ""};
    return {"module-folder", CheckStatus::Failed,
            "neither the library's folder " + f.moduleFolder + " nor " + f.home +
                " can be written: a failed job leaves no error login file",
            "make " + f.home + " writable (see above)"};
}

// The first word of f.sender is the program. senderConfigured decides whether the advice points at
// the profile's Command= entry or at the program itself.
SetupCheck SenderCheck(const SetupFacts& f)
{
    const std::string where = "[Error Sender] Command= in " + f.profile;
    if (f.sender.empty())
        return {"error-sender", CheckStatus::Ok,
                "no error sender configured: a failed job leaves its error login file only", ""};
    const std::string program = f.sender.front();
    if (f.senderProgram.empty())
        return {"error-sender", CheckStatus::Failed, "the error sender " + program + " cannot be started: not found",
                f.senderConfigured ? "correct " + where : "remove " + program};
    if (!f.senderExecutable)
        return {"error-sender", CheckStatus::Failed,
                "the error sender " + f.senderProgram + " cannot be started: not executable",
                "chmod +x " + f.senderProgram + (f.senderConfigured ? ", or correct " + where : "")};
    return {"error-sender", CheckStatus::Ok, "the error sender " + f.senderProgram + " can be started", ""};
}

} // namespace

// The nine checks always come in this fixed order. GroupCheck precedes PortCheck, and HomeCheck
// precedes ModuleFolderCheck, because the later advice refers back with "see above".
std::vector<SetupCheck> CheckSetup(const SetupFacts& f)
{
    return {GroupCheck(f), PortCheck(f),  ModemManagerCheck(f), BrlttyCheck(f),   HoldersCheck(f),
            HomeCheck(f),  ProfileCheck(f), ModuleFolderCheck(f), SenderCheck(f)};
}

} // namespace tn6200::platform
