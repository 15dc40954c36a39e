// What the command line says when the line fails under a job (a handset pulled out mid-copy, a
// port without permission, a port another program holds), and Ctrl-C during a job.
#include "e2e/cli_support.h"
#include "support/pseudo_terminal.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::test {
namespace {

// The scale factor shared by the CLI, through Cli, and by the simulator, through Sim.
const std::vector<std::string> kScale{"--time-scale", "0.05"};

// Puts the scale before the subcommand, where the CLI takes global options.
std::vector<std::string> Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), kScale.begin(), kScale.end());
    return args;
}

// Appends the scale after the simulator's own options, e.g. {"--unplug-after", "20"} becomes
// {"--unplug-after", "20", "--time-scale", "0.05"}.
std::vector<std::string> Sim(std::vector<std::string> args)
{
    args.insert(args.end(), kScale.begin(), kScale.end());
    return args;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each case gets a fresh simulator that is pulled out after the given number of exchanges. The
// counts differ per job so that the pull comes partway through each one.
TEST(LineGone, HandsetPulledOutMidJobEndsItAtOnceNamingTheCause)
{
    TempDir dir;
    struct Case {
        const char* name;
        int unplugAfter;
        std::vector<std::string> args;
        // Empty when the job writes no single output file worth checking.
        std::string leftOut; // a file the job must not leave behind
    };
    const Case cases[] = {
        {"efs backup", 60, {"efs", "backup", "--folder", dir.path}, ""},
        {"nv backup", 200, {"nv", "backup", "--out", dir.File("nv.bak")}, dir.File("nv.bak")},
        {"data-backup read", 500, {"data-backup", "read", "--folder", dir.File("db")}, dir.File("db/nv_backup.bak")},
        {"prl write", 20, {"prl", "write", dir.File("carrier.prl")}, ""},
    };
    // One 3000-byte PRL file is shared by the prl write case here.
    std::ofstream(dir.File("carrier.prl"), std::ios::binary) << std::string(3000, '\x5A');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(Sim({"--unplug-after", std::to_string(c.unplugAfter)}));
        ASSERT_FALSE(sim.Device().empty());
        auto args = c.args;
        args.insert(args.end(), {"--port", sim.Device()});
        const auto start = std::chrono::steady_clock::now();
        const auto r = RunCli(Cli(args));
        // The job must notice the lost line quickly rather than wait out its retries; the
        // 15-second bound leaves room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "ends within a few seconds";
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "handset disconnected (" + sim.Device() + ": ")) << r.err;
        EXPECT_FALSE(Contains(r.out, "result: 1\n")) << r.out;
        if (!c.leftOut.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.leftOut));
        }
    }
}

TEST(LineGone, JsonCarriesTheCauseBesideTheErrorNumber)
{
    TempDir dir;
    std::ofstream(dir.File("carrier.prl"), std::ios::binary) << std::string(3000, '\x5A');
    SimProcess sim(Sim({"--unplug-after", "20"}));
    ASSERT_FALSE(sim.Device().empty());
    const auto r = RunCli(Cli({"prl", "write", "--json", "--port", sim.Device(), dir.File("carrier.prl")}));
    EXPECT_EQ(r.status, 1) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 405042);
    EXPECT_EQ(j["error"]["location"], "'PRLDownloadProc' Function in PRL Download");
    const std::string cause = j["error"]["cause"];
    // A pseudo-terminal whose other end closed shows either as a hang-up on poll or as EIO on read,
    // whichever the kernel reports first; both name the device and the condition.
    const bool known = cause == "handset disconnected (" + sim.Device() + ": Input/output error)" ||
                       cause == "handset disconnected (" + sim.Device() + ": hung up)";
    EXPECT_TRUE(known) << cause;
    // The contents are the table text, then " - ", then the same cause string as above.
    EXPECT_EQ(j["error"]["contents"], "Can't write prl file to phone. - " + cause);
}

TEST(PortRefused, HeldByAnotherProgramNamesItAndItsPid)
{
    TempDir dir;
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    // Another process keeps the pseudo-terminal open; the CLI must name it as "holder" with its
    // PID in the refusal.
    DeviceHolder holder(pty.Device());
    ASSERT_GT(holder.Pid(), 0);
    const std::string held =
        pty.Device() + " is held by another program (holder, PID " + std::to_string(holder.Pid()) + ")";

    // The file already holds "old", so the check at the end shows that a refused read leaves an
    // existing output untouched.
    std::ofstream(dir.File("x.prl")) << "old";
    const auto r = RunCli(Cli({"prl", "read", "--json", "--port", pty.Device(), "--out", dir.File("x.prl")}));
    EXPECT_EQ(r.status, 1);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 407002);
    EXPECT_EQ(j["error"]["cause"], held);
    EXPECT_TRUE(Contains(r.err, "Contents : Can't Change DM mode. - " + held)) << r.err;
    EXPECT_EQ(test::ReadFileText(dir.File("x.prl")), "old");

    // A command that needs no output file reports the same holder text.
    const auto ls = RunCli(Cli({"efs", "ls", "--port", pty.Device()}));
    EXPECT_EQ(ls.status, 1);
    EXPECT_TRUE(Contains(ls.err, held)) << ls.err;
}

TEST(PortRefused, WithoutPermissionAdvisesTheGroup)
{
    // The superuser can open a device whose mode is 0, so the test would not see a refusal.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to the superuser";
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    // Mode 0 takes away every permission, so opening the port fails with permission denied.
    ASSERT_EQ(::chmod(pty.Device().c_str(), 0), 0);
    const auto r = RunCli(Cli({"efs", "ls", "--port", pty.Device()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "permission denied on " + pty.Device() + ": add your user to the ")) << r.err;
}

TEST(JobFiles, AFailedReadLeavesTheFileAsItWas)
{
    SimProcess sim(kScale);
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    std::ofstream(dir.File("x.prl")) << "old";
    // NAM 3 holds no list: the read fails after the file was begun.
    const auto r = RunCli(Cli({"prl", "read", "--port", sim.Device(), "--nam", "2", "--out", dir.File("x.prl")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::ReadFileText(dir.File("x.prl")), "old");
    // Exactly one entry is left in the folder, x.prl itself, so no temporary or partial file
    // stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1) << "nothing left beside it";
}

// The status query's answer from "tn6200 raw ... 0C" as bytes.
std::vector<int> StatusReply(const std::string& device)
{
    // raw sends the single byte 0C and prints "response: " followed by hex bytes separated by
    // spaces.
    const auto r = RunCli(Cli({"raw", "--port", device, "0C"}));
    std::vector<int> bytes;
    const auto at = r.out.find("response: ");
    // An empty result makes the caller's size assertion fail instead of indexing out of range.
    if (r.status != 0 || at == std::string::npos)
        return bytes;
    // 10 is the length of "response: ", so parsing starts at the first hex byte.
    std::istringstream in(r.out.substr(at + 10));
    for (std::string hex; in >> hex;)
        bytes.push_back(std::stoi(hex, nullptr, 16));
    return bytes;
}

// A 40 ms reply delay makes the 8000-byte write last long enough to be interrupted mid-transfer,
// and a 100 ms restart lets the reset handset come back quickly. job is declared last, so it is
// destroyed before sim and dir.
struct InterruptedWrite {
    TempDir dir;
    SimProcess sim{Sim({"--reply-delay-ms", "40", "--restart-ms", "100"})};
    std::unique_ptr<CliProcess> job;

    // A PRL write on a slow link, stopped by SIGINT while its blocks go out.
    bool Start()
    {
        std::ofstream(dir.File("big.prl"), std::ios::binary) << std::string(8000, '\x3C');
        job = std::make_unique<CliProcess>(
            Cli({"--operator", "terminal", "prl", "write", "--json", "--port", sim.Device(), dir.File("big.prl")}));
        // Returns false if the simulator has no device, or if "PRL Write..." does not appear on
        // stderr within the wait. Either way the signal would not land mid-transfer.
        return !sim.Device().empty() && job->WaitForErr("PRL Write...", 30000);
    }
};

// 130 is 128 plus SIGINT's number 2. The job still ends with a full JSON result and resets the
// handset before exiting.
TEST(Interrupt, PrlWriteResetsTheHandsetItTookOfflineAndExits130)
{
    InterruptedWrite w;
    ASSERT_TRUE(w.Start());
    w.job->Signal(SIGINT);
    const auto r = w.job->Wait();
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(Contains(r.err, "tn6200 prl write: interrupted: the handset was taken offline and has been reset"))
        << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 405042);
    EXPECT_EQ(j["error"]["cause"], "interrupted by the operator");
    EXPECT_EQ(j["interrupted"], true);
    EXPECT_EQ(j["handset"], "the handset was taken offline and has been reset");

    // The handset restarted: it answers online again (word 1 at 8, state 4 at 32).
    const auto status = StatusReply(w.sim.Device());
    // At least 33 bytes are needed so that index 32 is valid.
    ASSERT_GT(status.size(), 32u);
    EXPECT_EQ(status[8], 1);
    EXPECT_EQ(status[32], 4);
}

// The second SIGINT is sent only after the warning appears. The run ends at once with status 130,
// without the reset message, and with nothing on stdout, not even JSON.
TEST(Interrupt, ASecondInterruptEndsTheProgramAtOnce)
{
    InterruptedWrite w;
    ASSERT_TRUE(w.Start());
    w.job->Signal(SIGINT);
    ASSERT_TRUE(w.job->WaitForErr("interrupt again to quit at once", 10000));
    w.job->Signal(SIGINT);
    const auto r = w.job->Wait();
    EXPECT_EQ(r.status, 130);
    EXPECT_FALSE(Contains(r.err, "has been reset")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

} // namespace
} // namespace tn6200::test
