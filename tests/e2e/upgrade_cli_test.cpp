// tn6200 upgrade against tn6200 sim --state DIR: the handset comes back with the new software
// and its files, the NV backup file is where the command says, and a refused image is named.
#include "e2e/cli_support.h"
#include "sim/test_image.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

const std::vector<std::string> kScale{"--time-scale", "0.02"};

std::vector<std::string> Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), kScale.begin(), kScale.end());
    return args;
}

TEST(UpgradeCommand, FullUpgradeKeepsTheFilesAndNamesTheBackup)
{
    TempDir dir;
    const std::string state = dir.File("efs");
    std::vector<std::string> simArgs = kScale;
    simArgs.insert(simArgs.end(), {"--state", state});
    SimProcess sim(simArgs);
    ASSERT_FALSE(sim.Device().empty());

    // A file of the user's, put there through the command line.
    std::ofstream(dir.File("note.txt")) << "call the office";
    auto mk = RunCli(Cli({"efs", "mkdir", "--port", sim.Device(), "/user"}));
    ASSERT_EQ(mk.status, 0) << mk.out << mk.err;
    auto put = RunCli(Cli({"efs", "put", "--port", sim.Device(), dir.File("note.txt"), "/user/note.txt"}));
    ASSERT_EQ(put.status, 0) << put.out << put.err;

    sim::NorImageOptions opts;
    opts.size = 20000;
    opts.versionDir = "TN6200V7";
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("TN6200V7.BIN"), opts, error)) << error;
    std::filesystem::create_directories(dir.File("backup"));
    auto up = RunCli(Cli({"upgrade", "--json", "--port", sim.Device(), "--backup-folder", dir.File("backup"),
                          dir.File("TN6200V7.BIN")}));
    ASSERT_EQ(up.status, 0) << up.out << up.err;
    const auto j = nlohmann::json::parse(up.out);
    EXPECT_EQ(j["result"], 1);
    const std::string backup = j["nv_backup"].get<std::string>();
    EXPECT_EQ(std::filesystem::path(backup).parent_path(), dir.File("backup"));
    EXPECT_GE(std::filesystem::file_size(backup), 26300u);

    // The handset runs the new software and still holds the note.
    auto dm = RunCli(Cli({"dm", "--port", sim.Device()}));
    EXPECT_NE(dm.out.find("TN6200V7"), std::string::npos) << dm.out;
    EXPECT_EQ(ReadFileText(state + "/user/note.txt"), "call the office");

    // An image of another model is refused with its number before the handset is touched.
    std::filesystem::copy_file(dir.File("TN6200V7.BIN"), dir.File("XY9900V1.BIN"));
    auto bad = RunCli(Cli({"upgrade", "--port", sim.Device(), dir.File("XY9900V1.BIN")}));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("result: 121000"), std::string::npos) << bad.out;
    EXPECT_NE(bad.err.find("Invalid Binary File"), std::string::npos) << bad.err;
}

// The jobs whose flash takes the handset's data ask first; without a terminal to ask at they go
// on only with --yes, and say what they keep and drop.
TEST(UpgradeCommand, ALossyFlashGoesOnOnlyWhenTheUserAgrees)
{
    TempDir dir;
    const std::string state = dir.File("efs");
    std::vector<std::string> simArgs = kScale;
    for (const char* a : {"--state", state.c_str()})
        simArgs.push_back(a);
    SimProcess sim(simArgs);
    ASSERT_FALSE(sim.Device().empty());
    sim::NorImageOptions opts;
    opts.size = 20000;
    opts.versionDir = "TN6200V7";
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("TN6200V7.BIN"), opts, error)) << error;

    for (const char* command : {"bin-download", "board-download"}) {
        auto asked = RunCli(Cli({command, "--port", sim.Device(), dir.File("TN6200V7.BIN")}));
        EXPECT_EQ(asked.status, 2) << command;
        EXPECT_NE(asked.err.find("give --yes"), std::string::npos) << asked.err;
        EXPECT_NE(asked.err.find("the PRLs"), std::string::npos) << asked.err;
    }
    auto stepped = RunCli(Cli({"upgrade", "--mode", "0", "--port", sim.Device(), dir.File("TN6200V7.BIN")}));
    EXPECT_EQ(stepped.status, 2);
    auto dm = RunCli(Cli({"dm", "--port", sim.Device()}));
    EXPECT_EQ(dm.out.find("TN6200V7"), std::string::npos) << "nothing was flashed: " << dm.out;

    auto yes = RunCli(Cli({"bin-download", "--yes", "--json", "--port", sim.Device(), dir.File("TN6200V7.BIN")}));
    ASSERT_EQ(yes.status, 0) << yes.out << yes.err;
    const auto j = nlohmann::json::parse(yes.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_FALSE(j["keeps"].empty());
    EXPECT_EQ(j["drops"].size(), 4u);
}

} // namespace
} // namespace tn6200::test
