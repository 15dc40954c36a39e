// tn6200 station: one job on several virtual handsets at once, and the next handset on a port.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace tn6200::test {
namespace {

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
    std::ofstream(dir.File("carrier.prl"), std::ios::binary) << std::string(2000, '\x33');
    // Two handsets of a bench served by one process, and a third that never answers.
    SimProcess bench({"--count", "2", "--link-prefix", dir.File("h"), "--time-scale", "0.01"});
    SimProcess silent({"--silent-after", "0", "--time-scale", "0.01"});
    ASSERT_FALSE(bench.Device().empty());
    ASSERT_FALSE(silent.Device().empty());
    const std::string ports = dir.File("h0") + "," + dir.File("h1") + "," + silent.Device();

    const auto r = RunCli({"--time-scale", "0.01", "station", "--ports", ports, "--json", "--csv", dir.File("log.csv"),
                           "prl", "write", dir.File("carrier.prl")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto records = JsonLines(r.out);
    ASSERT_EQ(records.size(), 3u) << r.out;
    std::map<std::string, nlohmann::json> byPort;
    for (const auto& rec : records)
        byPort[rec["port"]] = rec;
    for (const char* h : {"h0", "h1"}) {
        const auto& rec = byPort[dir.File(h)];
        EXPECT_EQ(rec["result"], 1) << rec.dump();
        EXPECT_EQ(rec["exit_status"], 0);
        EXPECT_EQ(rec["esn"], "9f3a2c41");
        EXPECT_GT(rec["max_rss_kib"].get<long>(), 0);
    }
    const auto& failed = byPort[silent.Device()];
    EXPECT_EQ(failed["result"], 402002) << failed.dump();
    EXPECT_EQ(failed["location"], "'ChangeToDM' Function in PRL Download");
    EXPECT_EQ(failed["exit_status"], 1);

    std::ifstream log(dir.File("log.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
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
    auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--link", port, "--time-scale", "0.01"});
    ASSERT_FALSE(first->Device().empty());
    CliProcess station({"--time-scale", "0.01", "station", "--ports", port, "--repeat", "--handsets", "2", "--json",
                        "prl", "write", dir.File("carrier.prl")});
    ASSERT_TRUE(station.WaitForErr("waiting for the next handset", 30000));
    // The first handset is taken out of the cradle, the next one put in.
    first.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SimProcess second({"--link", port, "--time-scale", "0.01", "--esn", "0x12345678"});
    const auto r = station.Wait();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto records = JsonLines(r.out);
    ASSERT_EQ(records.size(), 2u) << r.out;
    EXPECT_EQ(records[0]["handset"], 1);
    EXPECT_EQ(records[1]["handset"], 2);
    EXPECT_EQ(records[1]["esn"], "12345678");
    for (const auto& rec : records)
        EXPECT_EQ(rec["result"], 1);
}

TEST(Station, UsageErrors)
{
    TempDir dir;
    const std::string port = dir.File("p");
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
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace tn6200::test
