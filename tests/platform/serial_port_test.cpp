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
#include <cmath>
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

// A paced line carries n bytes in n x 10 / rate seconds in each direction, one run after the
// other; with an adapter's latency timer the PC gets them only at its ticks.
TEST(MemoryLine, PacedLineTakesTenBitsAByteAtItsRate)
{
    struct Case {
        std::uint32_t bps;
        std::uint32_t latencyMs;
        std::size_t n;
    };
    const Case cases[] = {
        {115200, 0, 1},     {115200, 0, 539},   {115200, 0, 11520}, {115200, 0, 1 << 20},
        {38400, 0, 3840},   {9600, 0, 100},     {115200, 1, 539},   {115200, 16, 539},
        {115200, 16, 11520}, {115200, 16, 1},
        // Rates whose byte time is no whole number of nanoseconds: a byte is there exactly when
        // the line says it is due (a wait for it never ends early without it).
        {9601, 0, 1000},     {57601, 1, 777},    {1000003, 0, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bps) + " bit/s, " + std::to_string(c.latencyMs) + " ms, " +
                     std::to_string(c.n) + " bytes");
        VirtualClock clock; // starts at a whole number of any latency tick used here
        MemoryLine line(clock);
        line.SetPacing(c.bps, c.latencyMs);
        std::size_t atPeer = 0;
        std::uint64_t lastAtPeer = 0;
        line.OnPcWrite([&](const std::uint8_t*, std::size_t n, const LineSettings&) {
            atPeer += n;
            lastAtPeer = line.PeerNowMs();
        });
        MemorySerialOpener opener;
        opener.Attach(0, &line);
        PortFault fault;
        auto port = opener.Open(0, fault);
        ASSERT_NE(port, nullptr);
        const std::uint64_t t0 = clock.NowMs();
        const double wireMs = static_cast<double>(c.n) * 10.0 * 1000.0 / c.bps;

        // PC to peer, written in two runs: the second follows the first on the line.
        const std::vector<std::uint8_t> bytes(c.n, 0x55);
        const int half = static_cast<int>(c.n / 2);
        ASSERT_EQ(port->Write(bytes.data(), half, 1000), half);
        ASSERT_EQ(port->Write(bytes.data() + half, static_cast<int>(c.n) - half, 1000), static_cast<int>(c.n) - half);
        EXPECT_EQ(atPeer, 0u) << "nothing arrives before its bits have";
        while (atPeer < c.n && clock.NowMs() - t0 < 600'000)
            port->WaitReadable(60'000);
        EXPECT_EQ(atPeer, c.n);
        EXPECT_EQ(lastAtPeer - t0, static_cast<std::uint64_t>(wireMs)) << "the last byte's arrival";

        // Peer to PC, sent in two runs at once.
        const std::uint64_t t1 = clock.NowMs();
        line.SendToPc(bytes.data(), static_cast<std::size_t>(half));
        line.SendToPc(bytes.data() + half, c.n - static_cast<std::size_t>(half));
        std::size_t got = 0;
        std::vector<std::uint8_t> buf(4096);
        while (got < c.n && clock.NowMs() - t1 < 600'000) {
            port->WaitReadable(60'000);
            const int r = port->Read(buf.data(), static_cast<int>(buf.size()));
            ASSERT_GE(r, 0);
            if (r > 0 && c.latencyMs > 0) {
                EXPECT_EQ(clock.NowMs() % c.latencyMs, 0u) << "bytes reach the PC only at the adapter's ticks";
            }
            got += static_cast<std::size_t>(r);
        }
        EXPECT_EQ(got, c.n);
        auto expected = t1 + static_cast<std::uint64_t>(std::ceil(wireMs));
        if (c.latencyMs > 0)
            expected = (expected + c.latencyMs - 1) / c.latencyMs * c.latencyMs;
        EXPECT_EQ(clock.NowMs(), expected) << "the last byte read";
        EXPECT_EQ(line.BytesFromPc(), c.n);
        EXPECT_EQ(line.BytesToPc(), c.n);
    }
}

// The peer answers on a paced line from the time the request's last byte reached it: the
// answer's bytes follow at the line's rate, so an exchange costs its bytes' time and no more.
TEST(MemoryLine, PacedAnswerLeavesWhenTheRequestHasArrived)
{
    VirtualClock clock;
    MemoryLine line(clock);
    line.SetPacing(115200);
    std::vector<std::uint64_t> seenAt;
    line.OnPcWrite([&](const std::uint8_t* d, std::size_t n, const LineSettings&) {
        if (d[n - 1] == 0x7E) {
            seenAt.push_back(line.PeerNowMs());
            const std::vector<std::uint8_t> answer(1152, 0x41); // 100 ms on the line
            line.SendToPc(answer.data(), answer.size());
        }
    });
    MemorySerialOpener opener;
    opener.Attach(0, &line);
    PortFault fault;
    auto port = opener.Open(0, fault);
    ASSERT_NE(port, nullptr);
    const std::uint64_t t0 = clock.NowMs();
    // Two frames in one write (each 1152 bytes, 100 ms): the peer takes each as it ends.
    std::vector<std::uint8_t> two(2304, 0x30);
    two[1151] = 0x7E;
    two[2303] = 0x7E;
    port->Write(two.data(), static_cast<int>(two.size()), 1000);
    std::size_t got = 0;
    std::uint8_t buf[512];
    while (got < 2304 && clock.NowMs() - t0 < 10'000) {
        port->WaitReadable(1000);
        got += static_cast<std::size_t>(std::max(0, port->Read(buf, sizeof buf)));
    }
    EXPECT_EQ(seenAt, (std::vector<std::uint64_t>{t0 + 100, t0 + 200}));
    // The first answer goes out at 100 ms, the second when the first is out (200 ms), so the
    // last byte comes at 300 ms.
    EXPECT_EQ(got, 2304u);
    EXPECT_EQ(clock.NowMs() - t0, 300u);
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
