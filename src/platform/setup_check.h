#pragma once
// Is this PC set up to talk to a handset? The facts of the user's system that decide it (group
// membership, the port's device node, ModemManager, brltty, other programs holding the port,
// the configuration folder and profile, the library's folder, the error sender) are gathered
// in one record; the checks then turn the record into one line and one fix each. The gathering
// takes the roots of the process and device trees, so a test lays out its own.
#include "platform/port_holders.h"

#include <string>
#include <vector>

namespace tn6200::platform {

struct SystemRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string udevData = "/run/udev/data"; // udev's record of each device's properties
};

struct SetupFacts {
    std::string user;
    bool root = false;
    std::vector<std::string> sessionGroups; // the groups this process runs with
    std::vector<std::string> accountGroups; // the user's groups in the group database

    // The port: as given (COMn or a path), the device it names (empty when none), and why it
    // names none.
    std::string port;
    std::string device;
    std::string portError;
    bool deviceExists = false;
    bool deviceIsCharacter = false;
    std::string deviceOwner;
    std::string deviceGroup;
    unsigned deviceMode = 0;
    bool deviceUsable = false; // this user may open it for reading and writing
    bool udevRecordFound = false;
    bool modemManagerIgnores = false; // ID_MM_DEVICE_IGNORE=1 on the device
    std::vector<PortHolder> holders;  // programs other than this one with the device open

    std::vector<PortHolder> modemManager; // running ModemManager processes
    std::vector<PortHolder> brltty;

    std::string home;              // the configuration folder
    bool homeExists = false;
    bool homeWritable = false;     // or, when it does not exist yet, can be made
    std::string profile;
    bool profileExists = false;
    bool profileRegular = false;
    bool profileReadable = false;
    bool profileWritable = false;
    std::string moduleFolder;
    bool moduleFolderWritable = false;

    std::vector<std::string> sender; // the error sender's command line; empty: none
    bool senderConfigured = false;   // from the profile (else the default program, when there)
    std::string senderProgram;       // the program found (on PATH); empty: not found
    bool senderExecutable = false;
};

// Everything about the system but the port, the profile, the module folder and the sender,
// which the caller fills in first (device empty: no port to look at).
void GatherSetupFacts(SetupFacts& facts, const SystemRoots& roots = {});

// The program a command line starts: a name with a '/' as it is, else the first match on
// pathList (colon-separated, as PATH); empty when there is none.
std::string FindProgram(const std::string& name, const std::string& pathList);

enum class CheckStatus { Ok, Warning, Failed, Skipped };
const char* CheckStatusName(CheckStatus s); // "ok", "warning", "failed", "skipped"

struct SetupCheck {
    std::string name; // "group", "port", "modemmanager", "brltty", "holders", "home", "profile",
                      // "module-folder", "error-sender"
    CheckStatus status = CheckStatus::Ok;
    std::string text; // what was found
    std::string fix;  // what to do about it; empty when nothing needs doing
};

std::vector<SetupCheck> CheckSetup(const SetupFacts& facts);

} // namespace tn6200::platform
