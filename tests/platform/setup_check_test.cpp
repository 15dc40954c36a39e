// The set-up checks of 'tn6200 doctor' over a laid-out process tree and udev record, and over
// facts given directly; the USB device of a port read from a laid-out device tree, and the
// udev rule written for it.
#include "platform/setup_check.h"
#include "platform/udev_rule.h"
#include "platform/usb_device.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tn6200::platform {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text)
{
    // The parent folders are made first so a deep layout such as proc/<pid>/comm takes one call.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A process folder: its name, and open files pointing at the given paths.
void Process(const fs::path& proc, int pid, const std::string& comm, const std::vector<std::string>& open = {})
{
    const fs::path dir = proc / std::to_string(pid);
    Write(dir / "comm", comm + "\n");
    fs::create_directories(dir / "fd");
    // Descriptor links are numbered from 3 upward, one per target, the way fd entries look past a
    // process's three standard streams.
    int fd = 3;
    for (const auto& target : open)
        fs::create_symlink(target, dir / "fd" / std::to_string(fd++));
}

// Returns the first check with the name; for a name CheckSetup did not produce it returns a record
// with status Skipped, so the caller's expectations fail instead of reading nothing.
const SetupCheck& Find(const std::vector<SetupCheck>& checks, const std::string& name)
{
    for (const auto& c : checks)
        if (c.name == name)
            return c;
    // Static because a reference is returned and must outlive the call.
    static const SetupCheck none{"none", CheckStatus::Skipped, "", ""};
    return none;
}

// /dev/null stands for the handset's port: a character device every test can stat.
struct FakeSystem {
    test::TempDir dir;
    // Declared after dir because members are built in declaration order, and dir.File needs dir
    // already made.
    SystemRoots roots{dir.File("proc"), dir.File("sys"), dir.File("udev")};
    SetupFacts facts;
    FakeSystem()
    {
        // Both folders exist even when a test lays out no process and no record, so gathering sees
        // empty trees.
        fs::create_directories(roots.proc);
        fs::create_directories(roots.udevData);
        facts.port = "COM3";
        facts.device = "/dev/null";
        facts.home = dir.File("home");
        facts.profile = dir.File("home/tn6200.ini");
        facts.moduleFolder = dir.path;
    }
    void UdevRecord(const std::string& text)
    {
        struct stat st{};
        // A failed ASSERT here only leaves this helper, and no record is written.
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        // The record is named c<major>:<minor> from /dev/null's device number, the name under
        // which gathering finds the record for facts.device, as the ignore-flag tests show.
        Write(fs::path(roots.udevData) / ("c" + std::to_string(major(st.st_rdev)) + ":" +
                                          std::to_string(minor(st.st_rdev))),
              text);
    }
};

TEST(SetupFacts, ModemManagerHoldingThePortAndAnotherHolderAreNamedWithTheirFixes)
{
    FakeSystem sys;
    // 612 holds the port, 700 holds nothing, 812 holds /dev/zero and the port, and 900 holds only
    // /dev/zero.
    Process(sys.roots.proc, 612, "ModemManager", {"/dev/null"});
    Process(sys.roots.proc, 700, "brltty");
    Process(sys.roots.proc, 812, "minicom", {"/dev/zero", "/dev/null"});
    Process(sys.roots.proc, 900, "bash", {"/dev/zero"});
    // "self" is no number, so it is skipped although its name matches.
    Write(fs::path(sys.roots.proc) / "self" / "comm", "ModemManager\n"); // not a process id
    GatherSetupFacts(sys.facts, sys.roots);

    ASSERT_EQ(sys.facts.modemManager.size(), 1u);
    EXPECT_EQ(sys.facts.modemManager[0].pid, 612);
    ASSERT_EQ(sys.facts.brltty.size(), 1u);
    // Both processes with /dev/null open count as holders: 612 and 812.
    ASSERT_EQ(sys.facts.holders.size(), 2u);
    // No record was laid out, so none is found.
    EXPECT_FALSE(sys.facts.udevRecordFound);

    const auto checks = CheckSetup(sys.facts);
    const auto& mm = Find(checks, "modemmanager");
    EXPECT_EQ(mm.status, CheckStatus::Failed);
    EXPECT_NE(mm.text.find("ModemManager (PID 612) holds /dev/null"), std::string::npos) << mm.text;
    EXPECT_NE(mm.fix.find("tn6200 udev-rule --port COM3"), std::string::npos) << mm.fix;
    EXPECT_NE(mm.fix.find("systemctl stop ModemManager"), std::string::npos) << mm.fix;
    const auto& holders = Find(checks, "holders");
    EXPECT_EQ(holders.status, CheckStatus::Failed);
    // The holders check names only 812, while 612 is reported by its own check.
    EXPECT_EQ(holders.text, "/dev/null is held by another program (minicom, PID 812)");
    EXPECT_NE(holders.fix.find("kill 812"), std::string::npos);
    // This process holds nothing, so it yields a warning, not a failure.
    EXPECT_EQ(Find(checks, "brltty").status, CheckStatus::Warning);
    EXPECT_NE(Find(checks, "brltty").fix.find("apt remove brltty"), std::string::npos);
}

TEST(SetupFacts, ModemManagerThatIgnoresThePortOrIsNotRunning)
{
    {
        FakeSystem sys;
        Process(sys.roots.proc, 612, "ModemManager");
        // E: lines carry properties; the ignore flag set to 1 is what makes the modem manager
        // leave the port alone.
        sys.UdevRecord("S:serial/by-id/usb-x\nE:ID_MM_DEVICE_IGNORE=1\nE:ID_VENDOR=x\n");
        GatherSetupFacts(sys.facts, sys.roots);
        EXPECT_TRUE(sys.facts.modemManagerIgnores);
        const auto checks = CheckSetup(sys.facts);
        EXPECT_EQ(Find(checks, "modemmanager").status, CheckStatus::Ok) << Find(checks, "modemmanager").text;
        EXPECT_EQ(Find(checks, "holders").status, CheckStatus::Ok);
    }
    {
        FakeSystem sys;
        Process(sys.roots.proc, 612, "ModemManager");
        // A record without the ignore flag is found but permits probing. Nothing holds the port,
        // so the result is a warning.
        sys.UdevRecord("E:ID_MM_CANDIDATE=1\n");
        GatherSetupFacts(sys.facts, sys.roots);
        EXPECT_TRUE(sys.facts.udevRecordFound);
        EXPECT_FALSE(sys.facts.modemManagerIgnores);
        const auto checks = CheckSetup(sys.facts);
        const auto& mm = Find(checks, "modemmanager");
        EXPECT_EQ(mm.status, CheckStatus::Warning);
        EXPECT_NE(mm.text.find("may probe /dev/null"), std::string::npos) << mm.text;
    }
    {
        FakeSystem sys;
        // With no process at all, both checks pass.
        GatherSetupFacts(sys.facts, sys.roots);
        const auto checks = CheckSetup(sys.facts);
        EXPECT_EQ(Find(checks, "modemmanager").status, CheckStatus::Ok);
        EXPECT_EQ(Find(checks, "brltty").status, CheckStatus::Ok);
    }
}

TEST(SetupFacts, ConfigurationFolderThatDoesNotExistYetCanBeMade)
{
    FakeSystem sys;
    // The folder is two levels below a missing one; it counts as writable because it can be made
    // inside the writable temporary folder.
    sys.facts.home = sys.dir.File("new/deeper/home");
    sys.facts.profile = sys.facts.home + "/tn6200.ini";
    GatherSetupFacts(sys.facts, sys.roots);
    EXPECT_FALSE(sys.facts.homeExists);
    EXPECT_TRUE(sys.facts.homeWritable);
    EXPECT_FALSE(sys.facts.profileExists);
    const auto checks = CheckSetup(sys.facts);
    EXPECT_EQ(Find(checks, "home").status, CheckStatus::Ok);
    EXPECT_EQ(Find(checks, "profile").status, CheckStatus::Ok);

    // A folder in the profile's place is not a profile.
    fs::create_directories(sys.facts.profile);
    // The copy keeps the changed paths, and gathering again reads the file system as it is now.
    SetupFacts again = sys.facts;
    GatherSetupFacts(again, sys.roots);
    EXPECT_EQ(Find(CheckSetup(again), "profile").status, CheckStatus::Failed);
}

TEST(SetupFacts, ErrorSenderLookedUpOnThePath)
{
    test::TempDir dir;
    Write(fs::path(dir.path) / "bin" / "report-it", "#!/bin/sh\n");
    fs::permissions(fs::path(dir.path) / "bin" / "report-it", fs::perms::owner_all);
    // The empty entry between the two colons and the missing folder are passed over, and the
    // program is found in the third entry.
    EXPECT_EQ(FindProgram("report-it", "/nonexistent::" + dir.File("bin")), dir.File("bin/report-it"));
    EXPECT_EQ(FindProgram("report-it", "/nonexistent"), "");
    // A name with a slash is checked as it stands, with no search of the path, which is empty
    // here.
    EXPECT_EQ(FindProgram(dir.File("bin/report-it"), ""), dir.File("bin/report-it"));
    EXPECT_EQ(FindProgram(dir.File("bin/none"), ""), "");
    // An empty name yields "" even with a path to search.
    EXPECT_EQ(FindProgram("", "/bin"), "");
}

// Facts as a well set-up PC has them; each case changes some and looks at one check.
SetupFacts GoodFacts()
{
    // Every check passes with these facts, so each table row changes only what it tests.
    SetupFacts f;
    f.user = "alice";
    f.sessionGroups = {"alice", "dialout"};
    f.accountGroups = {"alice", "dialout"};
    f.port = "COM3";
    f.device = "/dev/ttyUSB0";
    f.deviceExists = f.deviceIsCharacter = f.deviceUsable = true;
    f.deviceOwner = "root";
    f.deviceGroup = "dialout";
    f.deviceMode = 0660;
    f.udevRecordFound = f.modemManagerIgnores = true;
    f.home = "/home/alice/.config/tn6200";
    f.homeExists = f.homeWritable = true;
    f.profile = f.home + "/tn6200.ini";
    f.profileExists = f.profileRegular = f.profileReadable = f.profileWritable = true;
    f.moduleFolder = "/usr/bin";
    // The module folder is closed by default; the module-folder check still passes because login
    // files go to the home folder.
    f.moduleFolderWritable = false;
    return f;
}

struct CheckCase {
    const char* what;
    std::function<void(SetupFacts&)> change;
    const char* check;
    CheckStatus status;
    const char* text; // a part of the check's text
    // An empty fix means the check must give no fix at all.
    const char* fix;  // a part of its fix ("" for none expected)
};

class SetupCheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SetupCheckTable, OneLineAndOneFix)
{
    const CheckCase& c = GetParam();
    SetupFacts f = GoodFacts();
    c.change(f);
    const auto checks = CheckSetup(f);
    // Every row must yield all nine names used in the table: group, port, modemmanager, holders,
    // home, profile, module-folder, error-sender and brltty.
    ASSERT_EQ(checks.size(), 9u);
    const SetupCheck& got = Find(checks, c.check);
    EXPECT_EQ(got.status, c.status) << c.what << ": " << got.text;
    EXPECT_NE(got.text.find(c.text), std::string::npos) << c.what << ": " << got.text;
    if (*c.fix == '\0')
        EXPECT_EQ(got.fix, "") << c.what;
    else
        EXPECT_NE(got.fix.find(c.fix), std::string::npos) << c.what << ": " << got.fix;
}

// No change to the good facts, for the rows that expect Ok.
const auto kNoChange = [](SetupFacts&) {};

INSTANTIATE_TEST_SUITE_P(
    Doctor, SetupCheckTable,
    ::testing::Values(
        CheckCase{"in the group", kNoChange, "group", CheckStatus::Ok, "alice is in the dialout group", ""},
        CheckCase{"not in the group, port closed to the user",
                  [](SetupFacts& f) {
                      // The group is missing from both the session and the account, and the port
                      // is closed, so the fix is usermod followed by logging in again.
                      f.sessionGroups = f.accountGroups = {"alice"};
                      f.deviceUsable = false;
                  },
                  "group", CheckStatus::Failed, "alice is not in the dialout group",
                  "sudo usermod -aG dialout alice, then log out and in again"},
        CheckCase{"added to the group after logging in",
                  [](SetupFacts& f) {
                      // The account has the group but the session lacks it, so only a new login is
                      // needed.
                      f.sessionGroups = {"alice"};
                      f.deviceUsable = false;
                  },
                  "group", CheckStatus::Failed, "after this login session began", "log out and in again"},
        CheckCase{"not in the group but the port is open to the user",
                  [](SetupFacts& f) { f.sessionGroups = f.accountGroups = {"alice"}; }, "group",
                  CheckStatus::Warning, "not in the dialout group", "usermod"},
        CheckCase{"the port's own group counts",
                  [](SetupFacts& f) {
                      // The port's group is uucp, so being in dialout does not help.
                      f.deviceGroup = "uucp";
                      f.sessionGroups = {"alice", "dialout"};
                      f.deviceUsable = false;
                  },
                  "group", CheckStatus::Failed, "not in the uucp group", "usermod -aG uucp alice"},
        CheckCase{"root", [](SetupFacts& f) { f.root = true; f.sessionGroups = {"root"}; }, "group",
                  CheckStatus::Ok, "running as root", ""},
        CheckCase{"port open to the user", kNoChange, "port", CheckStatus::Ok,
                  "/dev/ttyUSB0: owner root, group dialout, mode 0660; you may open it", ""},
        CheckCase{"port closed to the user", [](SetupFacts& f) { f.deviceUsable = false; f.deviceMode = 0600; },
                  "port", CheckStatus::Failed, "mode 0600; you may not open it", "tn6200 udev-rule --port COM3"},
        CheckCase{"no port given", [](SetupFacts& f) { f.port.clear(); f.device.clear(); f.deviceExists = false; },
                  "port", CheckStatus::Skipped, "no port given", "--port COM3 (or TN6200_PORT)"},
        CheckCase{"an unmapped COMn",
                  [](SetupFacts& f) {
                      f.device.clear();
                      f.deviceExists = false;
                      // The port's own error becomes the check's text, and the fix points at the
                      // port mapping section.
                      f.portError = "COM3 is not mapped to a device";
                  },
                  "port", CheckStatus::Failed, "COM3 is not mapped", "[Ports]"},
        CheckCase{"no device", [](SetupFacts& f) { f.deviceExists = false; }, "port", CheckStatus::Failed,
                  "no device at /dev/ttyUSB0", "plug the handset in"},
        CheckCase{"ModemManager off", kNoChange, "modemmanager", CheckStatus::Ok, "not running", ""},
        CheckCase{"ModemManager told to leave the port alone", [](SetupFacts& f) { f.modemManager = {{612, "ModemManager"}}; },
                  "modemmanager", CheckStatus::Ok, "leaves /dev/ttyUSB0 alone", ""},
        CheckCase{"ModemManager free to probe the port",
                  [](SetupFacts& f) {
                      f.modemManager = {{612, "ModemManager"}};
                      // The modem manager is running without the ignore flag, so it gives a
                      // warning with the rule command as its fix.
                      f.modemManagerIgnores = false;
                  },
                  "modemmanager", CheckStatus::Warning, "may probe /dev/ttyUSB0", "udev-rule --port COM3"},
        CheckCase{"ModemManager with no port given",
                  [](SetupFacts& f) {
                      f.modemManager = {{612, "ModemManager"}};
                      f.port.clear();
                      // With no port there is no record to read, so the check warns and names the
                      // ignore flag generically.
                      f.deviceExists = false;
                  },
                  "modemmanager", CheckStatus::Warning, "ID_MM_DEVICE_IGNORE", "udev rule"},
        CheckCase{"another program holds the port", [](SetupFacts& f) { f.holders = {{4242, "screen"}}; },
                  "holders", CheckStatus::Failed, "held by another program (screen, PID 4242)", "kill 4242"},
        CheckCase{"configuration folder closed", [](SetupFacts& f) { f.homeWritable = false; }, "home",
                  CheckStatus::Failed, "cannot be written", "chmod u+rwx /home/alice/.config/tn6200"},
        CheckCase{"configuration folder cannot be made",
                  [](SetupFacts& f) { f.homeWritable = f.homeExists = false; }, "home", CheckStatus::Failed,
                  "cannot be made", "TN6200_HOME"},
        CheckCase{"profile read-only", [](SetupFacts& f) { f.profileWritable = false; }, "profile",
                  CheckStatus::Warning, "cannot be written", "chmod u+w /home/alice/.config/tn6200/tn6200.ini"},
        CheckCase{"profile unreadable", [](SetupFacts& f) { f.profileReadable = false; }, "profile",
                  CheckStatus::Failed, "cannot be read", "chmod u+rw"},
        CheckCase{"library folder unwritable: login files go home", kNoChange, "module-folder", CheckStatus::Ok,
                  "error login files go to /home/alice/.config/tn6200", ""},
        CheckCase{"no folder for login files", [](SetupFacts& f) { f.homeWritable = false; }, "module-folder",
                  CheckStatus::Failed, "no error login file", "make /home/alice/.config/tn6200 writable"},
        CheckCase{"no error sender", kNoChange, "error-sender", CheckStatus::Ok, "no error sender configured", ""},
        CheckCase{"configured sender missing",
                  [](SetupFacts& f) {
                      f.sender = {"tn6200-report", "--to", "x@example.com"};
                      // A sender is configured but senderProgram stays empty, which reads as not
                      // found.
                      f.senderConfigured = true;
                  },
                  "error-sender", CheckStatus::Failed, "tn6200-report cannot be started: not found",
                  "[Error Sender] Command= in /home/alice/.config/tn6200/tn6200.ini"},
        CheckCase{"configured sender not executable",
                  [](SetupFacts& f) {
                      f.sender = {"/opt/report"};
                      f.senderConfigured = true;
                      // The program is found but senderExecutable stays false.
                      f.senderProgram = "/opt/report";
                  },
                  "error-sender", CheckStatus::Failed, "not executable", "chmod +x /opt/report"},
        CheckCase{"configured sender startable",
                  [](SetupFacts& f) {
                      f.sender = {"report"};
                      f.senderConfigured = true;
                      f.senderProgram = "/usr/bin/report";
                      // Found and executable, so the sender check passes.
                      f.senderExecutable = true;
                  },
                  "error-sender", CheckStatus::Ok, "/usr/bin/report can be started", ""}));

// A device tree laid out as the kernel shows a USB serial adapter's port.
struct FakeSysfs {
    test::TempDir dir;
    // dir comes first because these members are built from it in declaration order.
    std::string sys = dir.File("sys");
    std::string node = dir.File("dev/ttyUSB7");
    fs::path usb = fs::path(sys) / "devices/pci0000:00/usb1/1-2";
    // The default vendor has four digits; an empty serial leaves the serial file out.
    FakeSysfs(const std::string& vendor = "1234", const std::string& serial = "A1B2C3")
    {
        Write(usb / "idVendor", vendor + "\n");
        Write(usb / "idProduct", "5678\n");
        if (!serial.empty())
            Write(usb / "serial", serial + "\n");
        Write(usb / "manufacturer", "ZK\n");
        Write(usb / "product", "CDMA Handset\n");
        Write(usb / "1-2:1.0" / "bInterfaceNumber", "00\n");
        fs::create_directories(usb / "1-2:1.0" / "ttyUSB7" / "tty" / "ttyUSB7");
        fs::create_directories(fs::path(sys) / "class/tty/ttyUSB7");
        // The class link is relative: three levels up from class/tty/ttyUSB7 reaches the sys root,
        // then it descends into the interface's tty folder.
        fs::create_symlink("../../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB7",
                           fs::path(sys) / "class/tty/ttyUSB7/device");
        Write(node, "");
        // The lookup is given the link, yet the result's kernel name is ttyUSB7, so the link's
        // target names the class entry.
        fs::create_symlink(node, dir.File("dev/by-id-link"));
    }
};

TEST(UdevRule, ForTheUsbDeviceBehindThePort)
{
    FakeSysfs f;
    std::string error;
    // The third argument is the root of the device tree, used in place of the real one.
    const auto dev = UsbDeviceOf(f.dir.File("dev/by-id-link"), error, f.sys);
    ASSERT_TRUE(dev) << error;
    EXPECT_EQ(dev->kernelName, "ttyUSB7");
    EXPECT_EQ(dev->vendorId, "1234");
    EXPECT_EQ(dev->productId, "5678");
    EXPECT_EQ(dev->serial, "A1B2C3");
    EXPECT_EQ(dev->interfaceNumber, "00");
    EXPECT_EQ(UdevRuleFileName("COM3"), "61-tn6200-COM3.rules");
    // The text is a header of comments with the install commands, then one rule. The rule matches
    // the tty by vendor, product, serial and interface, and sets the ignore flag, dialout group,
    // mode 0660, uaccess tag and a tn6200-COM3 symlink.
    EXPECT_EQ(UdevRuleText(*dev, "/dev/ttyUSB7", "COM3", "tn6200 udev-rule --port COM3"),
              "# TN6200 handset port /dev/ttyUSB7 (COM3): USB 1234:5678 ZK CDMA Handset\n"
              "# Install it with:\n"
              "#   tn6200 udev-rule --port COM3 | sudo tee /etc/udev/rules.d/61-tn6200-COM3.rules\n"
              "#   sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=tty\n"
              "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"5678\", "
              "ATTRS{serial}==\"A1B2C3\", ENV{ID_USB_INTERFACE_NUM}==\"00\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", "
              "GROUP=\"dialout\", MODE=\"0660\", TAG+=\"uaccess\", SYMLINK+=\"tn6200-COM3\"\n");
}

TEST(UdevRule, TextsFromTheDeviceCannotEndAStringOrAddALine)
{
    // The serial holds a quote, a tab, a comma and text shaped like another assignment; the
    // product holds a CR, a # and a newline.
    FakeSysfs f("1234", "abc\"\t, RUN+=\"/bin/sh\"");
    Write(f.usb / "product", "x\r# \"\n");
    std::string error;
    auto dev = UsbDeviceOf(f.node, error, f.sys);
    ASSERT_TRUE(dev) << error;
    // A newline is appended after reading, so the text builder itself must neutralise it.
    dev->product += "\nRUN+=\"/bin/sh\"";
    const std::string text = UdevRuleText(*dev, f.node, "COM3", "tn6200 udev-rule --port COM3");
    std::istringstream lines(text);
    std::string line;
    int rules = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ++rules;
        // The quote, tab, comma, plus, equals and slash each become '?', while letters and the
        // space stay.
        EXPECT_NE(line.find("ATTRS{serial}==\"abc??? RUN????bin?sh?\""), std::string::npos) << line;
        EXPECT_EQ(line.find("RUN+="), std::string::npos) << line;
    }
    // Only one non-comment line may result: no device text may start a line of its own.
    EXPECT_EQ(rules, 1) << text;
}

TEST(UdevRule, PortsThatAreNotUsbDevices)
{
    {
        FakeSysfs f;
        // Without the class device link the port leads to no USB device.
        fs::remove(fs::path(f.sys) / "class/tty/ttyUSB7/device");
        std::string error;
        EXPECT_FALSE(UsbDeviceOf(f.node, error, f.sys));
        EXPECT_NE(error.find("not a serial port of a USB device"), std::string::npos) << error;
    }
    {
        // A vendor id of five digits is refused.
        FakeSysfs f("12345");
        std::string error;
        EXPECT_FALSE(UsbDeviceOf(f.node, error, f.sys));
        EXPECT_NE(error.find("vendor and product"), std::string::npos) << error;
    }
    {
        FakeSysfs f("1234", "");
        std::string error;
        const auto dev = UsbDeviceOf(f.node, error, f.sys);
        ASSERT_TRUE(dev) << error;
        // With no serial file, the rule leaves out the serial match entirely.
        EXPECT_EQ(UdevRuleText(*dev, f.node, "COM3", "c").find("serial"), std::string::npos);
    }
    std::string error;
    // A missing device path fails with an error that names it.
    EXPECT_FALSE(UsbDeviceOf("/nonexistent/ttyUSB9", error, "/nonexistent"));
    EXPECT_NE(error.find("no device at /nonexistent/ttyUSB9"), std::string::npos) << error;
}

} // namespace
} // namespace tn6200::platform
