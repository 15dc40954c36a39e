// tn6200 station: one job on several virtual handsets at once, and the next handset on a port.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace tn6200::test {
namespace {

// Parses one JSON record per non-empty line; a line that is not JSON makes parse throw, which
// fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& out)
{
    std::vector<nlohmann::json> records;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            records.push_back(nlohmann::json::parse(line));
    return records;
}

TEST(Station, PrlWriteOnThreeHandsetsOneOfThemSilent)
{
    TempDir dir;
    // The PRL file is 2000 copies of a single byte; every handset is sent the same file.
    std::ofstream(dir.File("carrier.prl"), std::ios::binary) << std::string(2000, '\x33');
    // Two handsets of a bench served by one process, and a third that never answers.
    SimProcess bench({"--count", "2", "--link-prefix", dir.File("h"), "--time-scale", "0.01"});
    SimProcess silent({"--silent-after", "0", "--time-scale", "0.01"});
    ASSERT_FALSE(bench.Device().empty());
    ASSERT_FALSE(silent.Device().empty());
    // --ports takes a comma-separated list: the two bench links, then the silent handset's device.
    const std::string ports = dir.File("h0") + "," + dir.File("h1") + "," + silent.Device();

    const auto r = RunCli({"--time-scale", "0.01", "station", "--ports", ports, "--json", "--csv", dir.File("log.csv"),
                           "prl", "write", dir.File("carrier.prl")});
    // One failing handset makes the station exit 1, while the other two still finish with result
    // 1.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto records = JsonLines(r.out);
    ASSERT_EQ(records.size(), 3u) << r.out;
    // Records are keyed by port because the handsets need not finish in the order they were
    // listed.
    std::map<std::string, nlohmann::json> byPort;
    for (const auto& rec : records)
        byPort[rec["port"]] = rec;
    // Each handset of the bench has its own ESN.
    for (const auto& [h, esn] : {std::pair{"h0", "9f3a2c41"}, std::pair{"h1", "9f3a2c42"}}) {
        const auto& rec = byPort[dir.File(h)];
        EXPECT_EQ(rec["result"], 1) << rec.dump();
        EXPECT_EQ(rec["exit_status"], 0);
        // The two bench handsets differ only in the last digit of their ESN, h0 ending in 41 and
        // h1 in 42.
        EXPECT_EQ(rec["esn"], esn);
        // Each record carries the peak memory size, which must be above zero.
        EXPECT_GT(rec["max_rss_kib"].get<long>(), 0);
    }
    // The silent handset fails at the switch into DM mode, with result 402002 and exit_status 1.
    const auto& failed = byPort[silent.Device()];
    EXPECT_EQ(failed["result"], 402002) << failed.dump();
    EXPECT_EQ(failed["error"]["location"], "'ChangeToDM' Function in PRL Download");
    EXPECT_EQ(failed["exit_status"], 1);

    std::ifstream log(dir.File("log.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    // A header line plus one line per port: 1 + 3 = 4 lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "time,port,esn,result,duration_s,backup_files");
    // The live view without a terminal: a line per change, the result of each port at the end.
    EXPECT_NE(r.err.find("result: 402002 - 'ChangeToDM' Function in PRL Download"), std::string::npos) << r.err;
}

TEST(Station, RepeatRunsTheJobAgainForTheNextHandsetOnThePort)
{
    TempDir dir;
    std::ofstream(dir.File("carrier.prl"), std::ios::binary) << std::string(1500, '\x44');
    const std::string port = dir.File("cradle");
    // Held in a unique_ptr so this simulator can be stopped partway through the test, like a
    // handset taken from its cradle.
    auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--link", port, "--time-scale", "0.01"});
    ASSERT_FALSE(first->Device().empty());
    // CliProcess keeps the station running in the background; --handsets 2 ends it after the
    // second handset, so Wait returns.
    CliProcess station({"--time-scale", "0.01", "station", "--ports", port, "--repeat", "--handsets", "2", "--json",
                        "prl", "write", dir.File("carrier.prl")});
    // The first handset must be done and the station waiting before its simulator is stopped;
    // 30000 is the time limit for the wait.
    ASSERT_TRUE(station.WaitForErr("waiting for the next handset", 30000));
    // The first handset is taken out of the cradle, the next one put in.
    first.reset();
    // The pause gives the station time to see the port go away before the second simulator takes
    // the same link name.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A fixed ESN lets the second record be told apart; it is reported as 12345678, without the
    // 0x.
    SimProcess second({"--link", port, "--time-scale", "0.01", "--esn", "0x12345678"});
    const auto r = station.Wait();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto records = JsonLines(r.out);
    ASSERT_EQ(records.size(), 2u) << r.out;
    // The handset field counts the handsets served on this port, starting at 1.
    EXPECT_EQ(records[0]["handset"], 1);
    EXPECT_EQ(records[1]["handset"], 2);
    EXPECT_EQ(records[1]["esn"], "12345678");
    for (const auto& rec : records)
        EXPECT_EQ(rec["result"], 1);
}

// Output paths that name their handset: a shared --out is refused before any handset is touched;
// {esn} gives each handset its own file, under the link names the bench prints.
TEST(Station, OutputPathsNeverMixHandsets)
{
    TempDir dir;
    SimProcess bench({"--count", "3", "--link-prefix", dir.File("h"), "--time-scale", "0.01"});
    // Device() is the first link name, h0, because --link-prefix gives the bench's handsets the
    // names h0, h1 and h2.
    ASSERT_EQ(bench.Device(), dir.File("h0")); // the link names, not the pseudo-terminals
    const std::string ports = dir.File("h0") + "," + dir.File("h1") + "," + dir.File("h2");

    // A fixed --out shared by three ports is refused with status 2, and no file is created.
    const auto shared = RunCli({"--time-scale", "0.01", "station", "--ports", ports, "prl", "read", "--out",
                                dir.File("st.prl")});
    EXPECT_EQ(shared.status, 2) << shared.err;
    EXPECT_NE(shared.err.find("would write the same " + dir.File("st.prl")), std::string::npos) << shared.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("st.prl")));
    // With --repeat one port serves several handsets, so {port} alone would give every handset the
    // same name; {esn} or {time} is required.
    const auto again = RunCli({"station", "--ports", dir.File("h0"), "--repeat", "prl", "read", "--out",
                               dir.File("st_{port}.prl")});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("put {esn} or {time} in its name"), std::string::npos) << again.err;

    // {esn} expands for each handset, so three handsets give three different files.
    const auto r = RunCli({"--time-scale", "0.01", "station", "--ports", ports, "--json", "prl", "read", "--out",
                           dir.File("st_{esn}.prl")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::set<std::string> files;
    for (const auto& rec : JsonLines(r.out)) {
        // The file field holds the expanded path, which must name a regular file on disk.
        EXPECT_EQ(rec["file"], dir.File("st_" + rec["esn"].get<std::string>() + ".prl")) << rec.dump();
        EXPECT_TRUE(std::filesystem::is_regular_file(rec["file"].get<std::string>())) << rec.dump();
        files.insert(rec["file"].get<std::string>());
    }
    EXPECT_EQ(files.size(), 3u) << r.out;
    // Counting every .prl in the folder shows that only the three expanded names were written.
    std::size_t inFolder = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        inFolder += e.path().extension() == ".prl" ? 1 : 0;
    EXPECT_EQ(inFolder, 3u) << "no file left under a stand-in name";

    // {port} too: the device's base name.
    const auto byPort = RunCli({"--time-scale", "0.01", "station", "--ports", dir.File("h0") + "," + dir.File("h1"),
                                "prl", "read", "--out", dir.File("p_{port}.prl")});
    // {port} expands to the base name of each device, h0 and h1.
    EXPECT_EQ(byPort.status, 0) << byPort.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("p_h0.prl")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("p_h1.prl")));
}

// Each bad command line is refused with status 2 and a message that names the problem.
TEST(Station, UsageErrors)
{
    TempDir dir;
    const std::string port = dir.File("p");
    // Creates the port path as an empty file, so each case is refused for its arguments alone.
    std::ofstream(port) << "";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"station", "--ports", port + "," + port, "prl", "write", "x"}, "is given twice"},
        {{"station", "--ports", port, "flash-everything"}, "'flash-everything' is not a job command"},
        {{"station", "--ports", port, "ports"}, "does not work on a handset's port"},
        {{"station", "--ports", port, "prl", "write", "--port", "/dev/null", "x"}, "give the ports with --ports"},
        {{"station", "--ports", port}, "no job command given"},
    };
    // No handset is started: every case is decided from the command line.
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace tn6200::test
