// The serial port's failures: each classified where the system call failed, told in one
// sentence, and a hung-up line that says so at once instead of making every wait return
// empty-handed.
#include "platform/cancel.h"
#include "platform/clock.h"
#include "platform/port_fault.h"
#include "platform/port_holders.h"
#include "platform/serial_port_memory.h"
#include "platform/serial_port_posix.h"
#include "support/pseudo_terminal.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {
namespace {

TEST(PortFault, EachErrorItsConditionAndSentence)
{
    struct Case {
        int error;
        std::string detail;
        PortCondition condition;
        std::string text;
    };
    const Case cases[] = {
        {EIO, "", PortCondition::Disconnected, "handset disconnected (/dev/ttyUSB0: Input/output error)"},
        {ENXIO, "", PortCondition::DeviceLost, "handset disconnected (/dev/ttyUSB0: No such device or address)"},
        {ENODEV, "", PortCondition::DeviceLost, "handset disconnected (/dev/ttyUSB0: No such device)"},
        {ENOENT, "", PortCondition::NotFound, "no device at /dev/ttyUSB0 (No such file or directory)"},
        {EACCES, "", PortCondition::PermissionDenied,
         "permission denied on /dev/ttyUSB0: add your user to the dialout group"},
        {EPERM, "uucp", PortCondition::PermissionDenied,
         "permission denied on /dev/ttyUSB0: add your user to the uucp group"},
        {EBUSY, "ModemManager, PID 612", PortCondition::Busy,
         "/dev/ttyUSB0 is held by another program (ModemManager, PID 612)"},
        {EBUSY, "", PortCondition::Busy, "/dev/ttyUSB0 is held by another program"},
        {EINVAL, "", PortCondition::SystemError, "/dev/ttyUSB0: Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PortFault f = FaultOf(c.error, "/dev/ttyUSB0");
        f.detail = c.detail;
        EXPECT_EQ(f.condition, c.condition);
        EXPECT_EQ(FaultText(f), c.text);
        EXPECT_EQ(IsLineGone(f.condition), c.condition == PortCondition::Disconnected ||
                                               c.condition == PortCondition::DeviceLost);
    }
    EXPECT_EQ(FaultText(PortFault{}), "");
    EXPECT_EQ(FaultText({PortCondition::Disconnected, 0, "/dev/pts/3", ""}), "handset disconnected (/dev/pts/3: hung up)");
    EXPECT_EQ(FaultText({PortCondition::SystemError, 0, "COM4", "not mapped to a device"}), "COM4: not mapped to a device");
}

TEST(PortHolders, ProcessesWithTheDeviceAmongTheirOpenFiles)
{
    test::TempDir proc;
    namespace fs = std::filesystem;
    auto process = [&](const std::string& pid, const std::string& name, const std::string& openFile) {
        fs::create_directories(proc.File(pid + "/fd"));
        std::ofstream(proc.File(pid + "/comm")) << name << "\n";
        fs::create_symlink(openFile, proc.File(pid + "/fd/3"));
    };
    process("612", "ModemManager", "/dev/null");
    process("700", "editor", "/etc/hostname");                    // a plain file
    process("58", "getty\x1b[2J", "/dev/null");                    // control codes left out
    process(std::to_string(::getpid()), "self", "/dev/null");      // never this process
    process("x12", "not-a-process", "/dev/null");
    const auto holders = FindPortHolders("/dev/null", proc.path);
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(HoldersText(holders), "getty[2J, PID 58; ModemManager, PID 612");
    EXPECT_TRUE(FindPortHolders("/dev/null", proc.File("missing")).empty());
    EXPECT_TRUE(FindPortHolders(proc.File("612/comm"), proc.path).empty()) << "not a device";
}

TEST(PosixPort, HungUpLineFailsAtOnceAndStaysFailed)
{
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    PortFault fault;
    auto port = OpenPosixSerial(pty.Device(), fault);
    ASSERT_NE(port, nullptr) << FaultText(fault);
    EXPECT_EQ(port->Fault().condition, PortCondition::Ok);
    EXPECT_TRUE(port->WaitReadable(0));

    pty.HangUp();
    // A hung-up terminal makes poll return at once; the wait says the line is gone instead of
    // letting its caller spin until its time-out.
    EXPECT_FALSE(port->WaitReadable(1000));
    EXPECT_TRUE(IsLineGone(port->Fault().condition));
    EXPECT_EQ(FaultText(port->Fault()), "handset disconnected (" + pty.Device() + ": Input/output error)");
    EXPECT_LT(port->Queued(), 0);
    const std::uint8_t b[4] = {0x7E, 0, 0, 0x7E};
    EXPECT_LT(port->Write(b, 4, 20000), 4);
    EXPECT_FALSE(port->WaitReadable(1000));
    EXPECT_TRUE(IsLineGone(port->Fault().condition));
}

TEST(PosixPort, DeviceHeldByAnotherProgramNamesIt)
{
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    test::DeviceHolder holder(pty.Device());
    ASSERT_GT(holder.Pid(), 0);
    PortFault fault;
    // Exclusive use keeps out everybody but a privileged user; the check after opening catches
    // that case too.
    EXPECT_EQ(OpenPosixSerial(pty.Device(), fault), nullptr);
    EXPECT_EQ(fault.condition, PortCondition::Busy);
    EXPECT_EQ(FaultText(fault),
              pty.Device() + " is held by another program (holder, PID " + std::to_string(holder.Pid()) + ")");
}

TEST(PosixPort, OpenFailuresAreClassified)
{
    PortFault fault;
    EXPECT_EQ(OpenPosixSerial("/nonexistent/ttyUSB9", fault), nullptr);
    EXPECT_EQ(fault.condition, PortCondition::NotFound);
    EXPECT_EQ(OpenPosixSerial("/dev/null", fault), nullptr);
    EXPECT_EQ(FaultText(fault), "/dev/null: not a serial device");

    // One port at a time: a second open of the same device is refused as held.
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    auto first = OpenPosixSerial(pty.Device(), fault);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenPosixSerial(pty.Device(), fault), nullptr);
    EXPECT_EQ(fault.condition, PortCondition::Busy);
    first.reset();
    EXPECT_NE(OpenPosixSerial(pty.Device(), fault), nullptr) << FaultText(fault);
}

TEST(PosixPort, DeviceWithoutPermissionAdvisesTheGroup)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to the superuser";
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(::chmod(pty.Device().c_str(), 0), 0);
    PortFault fault;
    EXPECT_EQ(OpenPosixSerial(pty.Device(), fault), nullptr);
    EXPECT_EQ(fault.condition, PortCondition::PermissionDenied);
    EXPECT_EQ(FaultText(fault).rfind("permission denied on " + pty.Device() + ": add your user to the ", 0), 0u)
        << FaultText(fault);
}

TEST(MemoryLine, HangUpFailsTheOpenPortAndEveryReopen)
{
    VirtualClock clock;
    MemoryLine line(clock);
    MemorySerialOpener opener;
    opener.Attach(0, &line);
    PortFault fault;
    auto port = opener.Open(0, fault);
    ASSERT_NE(port, nullptr);
    line.HangUp();
    const auto t0 = clock.NowMs();
    EXPECT_FALSE(port->WaitReadable(1000));
    EXPECT_EQ(clock.NowMs(), t0);
    EXPECT_LT(port->Queued(), 0);
    EXPECT_EQ(port->Fault().condition, PortCondition::Disconnected);
    port.reset();
    EXPECT_EQ(opener.Open(0, fault), nullptr);
    EXPECT_EQ(fault.condition, PortCondition::NotFound);
    line.Reconnect();
    EXPECT_NE(opener.Open(0, fault), nullptr);
}

// Cleared at the end of a test whatever happens in it.
struct CancelGuard {
    ~CancelGuard() { ClearCancel(); }
};

TEST(Cancel, RealWaitsEndOnceTheOperatorAsksToStop)
{
    CancelGuard guard;
    RealClock real;
    ScaledClock scaled(2.0);
    RequestCancel();
    const auto start = std::chrono::steady_clock::now();
    real.SleepMs(60000);
    scaled.SleepMs(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ClearCancel();
    EXPECT_FALSE(CancelRequested());
}

} // namespace
} // namespace tn6200::platform
