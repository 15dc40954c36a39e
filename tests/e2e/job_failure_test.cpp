// A failed job leaves its error login file and says where it is.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tn6200::test {
namespace {

TEST(JobFailure, WritesTheErrorLoginFileAndPrintsItsPath)
{
    SimProcess sim({"--time-scale", "0.05"});
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> env{{"TN6200_HOME", dir.File("home")}};
    // A COM number of its own, so that no other test's failure replaces the file meanwhile.
    const std::vector<std::string> job{"--time-scale", "0.05", "prl", "write", "--port", sim.Device(),
                                       "--com",        "77",   dir.File("missing.prl")};

    auto text = RunCli(job, env);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "result: 405041\n");
    const std::string said = "tn6200 prl write: error login file: ";
    const auto at = text.err.find(said);
    ASSERT_NE(at, std::string::npos) << text.err;
    const std::string path = text.err.substr(at + said.size(), text.err.find('\n', at) - at - said.size());
    EXPECT_EQ(std::filesystem::path(path).filename(), "error_login_COM77.txt");
    // In the state folder, never beside the program.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.File("home/state")));
    const std::string content = test::ReadFileText(path);
    EXPECT_EQ(content.rfind("MODEL : TN6200\r\n", 0), 0u) << content;
    EXPECT_NE(content.find("Error Message Number : 405041\r\n"), std::string::npos) << content;
    EXPECT_NE(content.find("Contents : Can't open prl file"), std::string::npos) << content;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    auto json = job;
    json.insert(json.begin() + 4, "--json");
    auto j = RunCli(json, env);
    EXPECT_EQ(j.status, 1);
    EXPECT_EQ(nlohmann::json::parse(j.out)["login_file"], path);
    std::filesystem::remove(path);

    // --backup-folder takes it where the user says.
    auto elsewhere = job;
    elsewhere.insert(elsewhere.begin(), {"--backup-folder", dir.File("kept")});
    auto k = RunCli(elsewhere, env);
    EXPECT_EQ(k.status, 1);
    EXPECT_NE(k.err.find(said + dir.File("kept/error_login_COM77.txt")), std::string::npos) << k.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("kept/error_login_COM77.txt")));
}

} // namespace
} // namespace tn6200::test
