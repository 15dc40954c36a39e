// tn6200 eri write, eri read and provision against tn6200 sim.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

// The scale factor given to the CLI, the same one each test here starts the simulator with.
const std::vector<std::string> kScale{"--time-scale", "0.05"};

// Puts the scale options before the given words, so {"eri", "read"} becomes {"--time-scale",
// "0.05", "eri", "read"} and the scale stands ahead of the subcommand.
std::vector<std::string> Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), kScale.begin(), kScale.end());
    return args;
}

TEST(EriCommand, WriteThenReadBack)
{
    // The simulator starts with an empty EFS, which the first read below depends on to fail.
    SimProcess sim({"--time-scale", "0.05", "--efs-empty"});
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    // A handset without an ERI has nothing to read.
    auto none = RunCli(Cli({"eri", "read", "--port", sim.Device(), "--out", dir.File("none.bin")}));
    EXPECT_EQ(none.status, 1);
    // Only the first 15 characters are compared, which is exactly "result: 411000\n"; anything
    // printed after that line is not checked.
    EXPECT_EQ(none.out.substr(0, 15), "result: 411000\n");
    EXPECT_NE(none.err.find("'PRLReadProc' Function in ERI Read"), std::string::npos) << none.err;

    // Byte i is (i * 5 + 2) cut to a char: byte 0 is 2, byte 1 is 7, and byte 51 (257) wraps to 1.
    // A read-back that is shifted, truncated or zero-filled would not match.
    std::string eri(900, '\0');
    for (std::size_t i = 0; i < eri.size(); ++i)
        eri[i] = static_cast<char>(i * 5 + 2);
    std::ofstream(dir.File("eri.bin"), std::ios::binary) << eri;
    auto w = RunCli(Cli({"eri", "write", "--port", sim.Device(), dir.File("eri.bin")}));
    ASSERT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_EQ(w.out, "result: 1\n");

    auto r = RunCli(Cli({"eri", "read", "--json", "--port", sim.Device(), "--out", dir.File("back.bin")}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["result"], 1);
    EXPECT_EQ(test::ReadFileText(dir.File("back.bin")), eri);

    // missing.bin is never created, so the write is refused and stdout carries 415000 instead of
    // 1.
    auto missing = RunCli(Cli({"eri", "write", "--port", sim.Device(), dir.File("missing.bin")}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "result: 415000\n");
}

TEST(ProvisionCommand, WritesThePreparedFolder)
{
    SimProcess sim({"--time-scale", "0.05", "--efs-empty"});
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    std::filesystem::create_directories(dir.File("prov/Efs_COM1/carrier"));
    std::ofstream(dir.File("prov/Efs_COM1/carrier/apn.cfg")) << "apn=tn6200";
    auto p = RunCli(Cli({"provision", "--port", sim.Device(), "--folder", dir.File("prov")}));
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_EQ(p.out, "result: 1\n");
    auto g = RunCli(Cli({"efs", "get", "--port", sim.Device(), "/carrier/apn.cfg", dir.File("apn.cfg")}));
    ASSERT_EQ(g.status, 0) << g.out << g.err;
    EXPECT_EQ(test::ReadFileText(dir.File("apn.cfg")), "apn=tn6200");

    auto bad = RunCli(Cli({"provision", "--port", "/dev/tn6200-no-such-port", "--folder", dir.File("prov")}));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "result: 501002\n");
    EXPECT_EQ(RunCli({"provision", "--port", sim.Device()}).status, 2);
}

} // namespace
} // namespace tn6200::test
