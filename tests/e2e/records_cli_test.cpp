// Every job leaves a service record: a PRL write and a refused one, a job killed mid-way (its
// started record stays), and tn6200 history by ESN with the files a job left and whether they
// are still intact.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

namespace tn6200::test {
namespace {

// The run's records in their own file.
struct Records {
    // dir is declared before db so that it is built first. db's initializer calls dir.File, which
    // would touch an unbuilt TempDir if the two were swapped.
    TempDir dir;
    std::string db = dir.File("records.db");

    // Puts --time-scale and --records ahead of the words, so every job in a test writes to this
    // run's own database. Scale defaults to 0.05; the killed-job test passes 1.
    std::vector<std::string> Cli(std::vector<std::string> args, const std::string& scale = "0.05") const
    {
        args.insert(args.begin(), {"--time-scale", scale, "--records", db});
        return args;
    }
    // Reads the records through the history command, newest first, as the tests index them.
    nlohmann::json History(std::vector<std::string> query = {}) const
    {
        std::vector<std::string> args{"--records", db, "history", "--json"};
        args.insert(args.end(), query.begin(), query.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Parsing without exceptions yields a discarded value on bad output. A history call that
        // printed no JSON then gives an empty array instead of throwing inside the polling loop.
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_object() ? j["records"] : nlohmann::json::array();
    }
};

TEST(Records, APrlWriteAndARefusedOne)
{
    Records rec;
    std::ofstream(rec.dir.File("carrier.prl"), std::ios::binary) << std::string(300, 'p');
    SimProcess sim({"--time-scale", "0.05"});
    SimProcess locked({"--time-scale", "0.05", "--hide-spc", "--spc", "123456"});
    ASSERT_FALSE(sim.Device().empty());
    ASSERT_FALSE(locked.Device().empty());

    auto ok = RunCli(rec.Cli({"--technician", "Ana", "prl", "write", "--port", sim.Device(), "--spc", "000000",
                              rec.dir.File("carrier.prl")}));
    ASSERT_EQ(ok.status, 0) << ok.err;
    // No --technician here: the name comes from TN6200_TECHNICIAN in the child's environment.
    auto refused = RunCli(rec.Cli({"prl", "write", "--port", locked.Device(), "--spc", "654321",
                                   rec.dir.File("carrier.prl")}),
                          {{"TN6200_TECHNICIAN", "Bo"}});
    ASSERT_EQ(refused.status, 1);

    const auto all = rec.History();
    ASSERT_EQ(all.size(), 2u) << all.dump();
    const auto& second = all[0]; // newest first
    const auto& first = all[1];
    EXPECT_EQ(first["job"], "prl write");
    EXPECT_EQ(first["state"], "ended");
    EXPECT_EQ(first["result"], 1);
    // The ESN of the simulator started without --esn, stored as lowercase hex.
    EXPECT_EQ(first["esn"], "9f3a2c41");
    EXPECT_EQ(first["technician"], "Ana");
    EXPECT_EQ(first["port"], sim.Device()); // the device path the user gave
    EXPECT_LE(first["started_at"].get<std::string>(), first["ended_at"].get<std::string>());
    EXPECT_EQ(second["result"], 404021);
    EXPECT_EQ(second["location"], "'SPCWrite' Function in PRL Download");
    EXPECT_EQ(second["technician"], "Bo");
    // The codes never reach a record, nor does the records' place.
    for (const auto& r : all) {
        // Dumping the options as text catches a code or the database path anywhere in them, at any
        // depth.
        const std::string text = r["options"].dump();
        EXPECT_EQ(text.find("000000"), std::string::npos) << text;
        EXPECT_EQ(text.find("654321"), std::string::npos) << text;
        EXPECT_EQ(text.find(rec.db), std::string::npos) << text;
        EXPECT_NE(text.find("(hidden)"), std::string::npos) << text;
    }
}

TEST(Records, AJobKilledMidwayKeepsItsStartedRecord)
{
    Records rec;
    std::ofstream(rec.dir.File("carrier.prl"), std::ios::binary) << std::string(300, 'p');
    // This simulator stops answering, so the job keeps waiting until it is killed.
    SimProcess silent({"--silent-after", "0"});
    ASSERT_FALSE(silent.Device().empty());
    // At full time the job waits on the silent handset for many seconds.
    CliProcess job(rec.Cli({"prl", "write", "--port", silent.Device(), rec.dir.File("carrier.prl")}, "1"));
    nlohmann::json all;
    // Polls up to 100 times at 50 ms, about 5 seconds in all, until the started record is visible.
    // Killing the job earlier could leave no record at all.
    for (int i = 0; i < 100 && all.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        all = rec.History();
    }
    // SIGKILL gives the job no chance to write its end, which is the case under test.
    job.Signal(SIGKILL);
    job.Wait();
    all = rec.History();
    ASSERT_EQ(all.size(), 1u) << all.dump();
    EXPECT_EQ(all[0]["state"], "started");
    EXPECT_TRUE(all[0]["result"].is_null());
    // A job that never ended has an empty ended_at and a null result, not missing fields.
    EXPECT_EQ(all[0]["ended_at"], "");
    const auto text = RunCli({"--records", rec.db, "history"});
    EXPECT_NE(text.out.find("prl write  started, never ended"), std::string::npos) << text.out;
}

TEST(Records, HistoryByEsnNamesTheFilesAndWhetherTheyAreIntact)
{
    Records rec;
    SimProcess sim({"--time-scale", "0.05"});
    SimProcess other({"--time-scale", "0.05", "--esn", "0x12345678"});
    ASSERT_FALSE(sim.Device().empty());
    ASSERT_FALSE(other.Device().empty());
    const std::string pc = rec.dir.File("pc");
    auto exp = RunCli(rec.Cli({"efs", "export", "--port", sim.Device(), "--folder", pc, "--category", "pim,Alarm"}));
    ASSERT_EQ(exp.status, 0) << exp.err;
    ASSERT_EQ(RunCli(rec.Cli({"prl", "read", "--port", other.Device(), "--out", rec.dir.File("o.prl")})).status, 0);

    // The ESN filter matches regardless of letter case, and it also takes the 0x form used below.
    auto mine = rec.History({"--esn", "9F3A2C41"});
    ASSERT_EQ(mine.size(), 1u) << mine.dump();
    ASSERT_EQ(mine[0]["files"].size(), 1u) << mine.dump();
    const auto& folder = mine[0]["files"][0];
    EXPECT_EQ(folder["role"], "folder");
    EXPECT_EQ(folder["path"], pc + "/EFS");
    EXPECT_EQ(folder["kind"], "folder");
    EXPECT_GT(folder["files"].get<int>(), 0);
    // A SHA-256 digest written as hex is 64 characters long.
    EXPECT_EQ(folder["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(folder["status"], "intact");
    EXPECT_EQ(rec.History({"--esn", "0x12345678"}).size(), 1u);

    // Appending to one exported file changes the folder's digest, so history now reports the
    // folder as changed.
    std::ofstream(pc + "/EFS/alarm/alarm.dat", std::ios::binary | std::ios::app) << "changed";
    const auto csv = RunCli({"--records", rec.db, "history", "--csv", "--esn", "9f3a2c41"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("started_at,ended_at,station,port,technician,esn,", 0), 0u) << csv.out;
    // On the record's row, the job, state and result are followed by two empty fields and then the
    // role and path.
    EXPECT_NE(csv.out.find(",efs export,ended,1,,,folder," + pc + "/EFS,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",changed\n"), std::string::npos) << csv.out;
}

TEST(StationPage, AddressesItRefusesBeforeAnyJob)
{
    TempDir dir;
    struct Case {
        const char* listen;
        const char* says;
    };
    // Each address is refused for its own reason, and stderr must name that reason.
    const Case cases[] = {
        {"0.0.0.0:8080", "not every address"},
        {"[::]:8080", "not every address"},
        {"floor.example:8080", "numeric"},
        {"127.0.0.1:70000", "0 to 65535"},
        {"127.0.0.1", "HOST:PORT"},
    };
    for (const auto& c : cases) {
        // Neither the ports file nor the PRL file exists. The test expects the listen address
        // alone to be refused, with status 2 and its own message.
        const auto r = RunCli({"station", "--web", "--listen", c.listen, "--ports", dir.File("h0"), "prl", "write",
                               dir.File("x.prl")});
        EXPECT_EQ(r.status, 2) << c.listen;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.listen << ": " << r.err;
    }
}

} // namespace
} // namespace tn6200::test
