// tn6200 prl write and prl read against tn6200 sim, and tn6200 image info.
#include "e2e/cli_support.h"
#include "sim/test_image.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

// Drives the tn6200 CLI as a separate process against simulator processes, then checks its stdout,
// its JSON, its exit status and the files it leaves. Status 0 goes with result 1. Status 1 marks a
// job that failed, and the result field then carries the failure's number. Status 2 marks
// arguments refused as usage. kScale speeds up the timing on both sides: it is passed to each
// SimProcess, and Cli() puts it ahead of the CLI's own words.
const std::vector<std::string> kScale{"--time-scale", "0.05"};

// Puts kScale ahead of the command words. args is taken by value, so each call's braced list
// becomes a fresh vector to extend.
std::vector<std::string> Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), kScale.begin(), kScale.end());
    return args;
}

TEST(PrlCommand, WriteThenReadBack)
{
    SimProcess sim(kScale);
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    // 333 bytes of a pattern that changes every byte (1, 8, 15, ..., wrapping past 255). A
    // read-back that is shifted, cut short or padded would not compare equal below.
    std::string prl(333, '\0');
    for (std::size_t i = 0; i < prl.size(); ++i)
        prl[i] = static_cast<char>(i * 7 + 1);
    std::ofstream(dir.File("carrier.prl"), std::ios::binary) << prl;

    // The plain-text form prints only the result line on stdout.
    auto w = RunCli(Cli({"prl", "write", "--port", sim.Device(), "--slot", "1", dir.File("carrier.prl")}));
    ASSERT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_EQ(w.out, "result: 1\n");

    // With --json the output also carries a steps array, empty on this success. It adds an error
    // object only when the job fails.
    auto r = RunCli(Cli({"prl", "read", "--json", "--port", sim.Device(), "--nam", "1", "--out",
                         dir.File("back.prl")}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_FALSE(j.contains("error")) << r.out;
    EXPECT_EQ(j["steps"], nlohmann::json::array());
    EXPECT_EQ(test::ReadFileText(dir.File("back.prl")), prl);
}

TEST(PrlCommand, FailuresPrintTheirNumberAndTexts)
{
    SimProcess sim(kScale);
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    // With no --slot and a file that does not exist, the job itself fails (status 1) rather than
    // the arguments. stderr names the number, the location and the message.
    auto w = RunCli(Cli({"prl", "write", "--port", sim.Device(), dir.File("missing.prl")}));
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.out, "result: 405041\n");
    EXPECT_NE(w.err.find("failed with error 405041"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("'PRLDownloadProc' Function in PRL Download"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("Can't open prl file"), std::string::npos) << w.err;

    auto r = RunCli(Cli({"prl", "read", "--json", "--port", sim.Device(), "--nam", "2", "--out",
                         dir.File("x.prl")}));
    EXPECT_EQ(r.status, 1);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 401035);
    EXPECT_EQ(j["error"]["contents"], "Can't read prl file from phone");

    // This call omits kScale. A missing --out is refused as usage, so no timing comes into it.
    EXPECT_EQ(RunCli({"prl", "read", "--port", sim.Device()}).status, 2) << "--out is required";

    // A handset that keeps its code to itself and refuses the one sent: the SPC step fails with
    // "Invalid SPC Code", before a PRL block is sent.
    std::vector<std::string> args = kScale;
    args.insert(args.end(), {"--hide-spc", "--spc", "123456"});
    SimProcess locked(args);
    ASSERT_FALSE(locked.Device().empty());
    std::ofstream(dir.File("ok.prl"), std::ios::binary) << std::string(200, 'p');
    auto refused = RunCli(Cli({"prl", "write", "--port", locked.Device(), dir.File("ok.prl")}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "result: 404021\n");
    EXPECT_NE(refused.err.find("'SPCWrite' Function in PRL Download"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Invalid SPC Code"), std::string::npos) << refused.err;
    EXPECT_EQ(RunCli(Cli({"prl", "write", "--port", locked.Device(), "--spc", "123456", dir.File("ok.prl")})).status, 0);
    // An out-of-range --slot is refused as usage too, before the nonexistent file "x" would
    // matter.
    EXPECT_EQ(RunCli({"prl", "write", "--port", sim.Device(), "--slot", "5", "x"}).status, 2);
    // A COM name with no device behind it fails the job (status 1), not the argument parse.
    EXPECT_EQ(RunCli(Cli({"prl", "read", "--port", "COM200", "--out", dir.File("y.prl")})).status, 1);
}

// The handset's status words (the word at 8 and the state at 32 of the status answer), asked
// directly on the line.
std::pair<int, int> Status(const std::string& device)
{
    // Sends the single byte 0C through the raw command. The JSON response is a string of
    // space-separated hex bytes.
    const auto r = RunCli({"raw", "--json", "--port", device, "0C"});
    const auto j = nlohmann::json::parse(r.out);
    std::vector<int> b;
    std::istringstream hex(j["response"].get<std::string>());
    // Each token is parsed in base 16, so "04 00" gives 4 and then 0.
    for (std::string byte; hex >> byte;)
        b.push_back(std::stoi(byte, nullptr, 16));
    // A response shorter than 34 bytes cannot hold both words. It yields {-1, -1}, which no
    // assertion here accepts.
    if (b.size() < 34)
        return {-1, -1};
    // Both words are little-endian: bytes 01 00 at offsets 8 and 9 give 1.
    return {b[8] | b[9] << 8, b[32] | b[33] << 8};
}

TEST(PrlCommand, APrlTooLongForItsBlocksIsRefusedBeforeTheHandsetIsTouched)
{
    SimProcess sim(kScale);
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    // 31000 bytes of one repeated value, too long for the job to accept as a PRL.
    std::ofstream(dir.File("long.prl"), std::ios::binary) << std::string(31000, '\x5A');
    const auto online = Status(sim.Device());
    // Captured before the write, so the check afterwards compares against a known online state.
    ASSERT_EQ(online, (std::pair<int, int>{1, 4}));

    auto w = RunCli(Cli({"prl", "write", "--port", sim.Device(), "--slot", "2", dir.File("long.prl")}));
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.out, "result: 405041\n");
    EXPECT_NE(w.err.find("Can't open prl file"), std::string::npos) << w.err;
    // Still online: the job never took the handset offline, let alone sent it a block.
    EXPECT_EQ(Status(sim.Device()), online);
    auto r = RunCli(Cli({"prl", "read", "--port", sim.Device(), "--nam", "1", "--out", dir.File("nam2.prl")}));
    // rfind with position 0 can only match at the start, so this checks that stdout begins with
    // the result line.
    EXPECT_EQ(r.out.rfind("result: 401035\n", 0), 0u) << "NAM 2 still holds no list: " << r.out;
}

TEST(PrlCommand, AFailedReadLeavesAnEarlierFileAsItWas)
{
    SimProcess sim(kScale);
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    // Known content is placed at the target first, so any truncation or partial overwrite by the
    // failed read shows.
    const std::string earlier(800, '\x33');
    std::ofstream(dir.File("nam.prl"), std::ios::binary) << earlier;
    // NAM 3 of a new handset holds no list.
    auto r = RunCli(Cli({"prl", "read", "--port", sim.Device(), "--nam", "2", "--out", dir.File("nam.prl")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("result: 401035\n", 0), 0u) << r.out;
    EXPECT_EQ(test::ReadFileText(dir.File("nam.prl")), earlier);
    // Counting the directory entries catches a temporary or partial file left next to the target.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path))
        ++files;
    EXPECT_EQ(files, 1u) << "nothing left beside it";
}

TEST(ImageCommand, Info)
{
    TempDir dir;
    // A 70000-byte NOR image with a check header and EFS ids 4 and 11. For these options the text
    // form reports header version 1.
    sim::NorImageOptions opts;
    opts.size = 70000;
    opts.checkHeader = true;
    opts.efsId1 = 4;
    opts.efsId2 = 11;
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("TN6200V2.bin"), opts, error));
    auto r = RunCli({"image", "info", dir.File("TN6200V2.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "size: 70000\nkind: NOR\ncheck header: yes (version 1)\nefs id 1: 4\nefs id 2: 11\n");

    // Only the header version changes. Yet the expected JSON reports no check header, and both EFS
    // ids as 0.
    opts.headerVersion = 2;
    ASSERT_TRUE(sim::WriteNorImage(dir.File("v2.bin"), opts, error));
    auto v2 = RunCli({"image", "info", "--json", dir.File("v2.bin")});
    EXPECT_EQ(nlohmann::json::parse(v2.out),
              (nlohmann::json{{"result", 1}, {"size", 70000}, {"kind", "NOR"}, {"check_header", false}, {"header_version", 2},
                              {"efs_id1", 0}, {"efs_id2", 0}}));

    sim::NandImageOptions nand;
    // 33554432 bytes is 32 MiB. For this NAND image the text output ends at the check-header line,
    // with no EFS id lines.
    nand.size = 33554432;
    ASSERT_TRUE(sim::WriteNandImage(dir.File("nand.bin"), nand, error));
    auto n = RunCli({"image", "info", dir.File("nand.bin")});
    EXPECT_EQ(n.out, "size: 33554432\nkind: NAND\ncheck header: no\n");

    // A missing image file is a failure (status 1), not a usage error.
    EXPECT_EQ(RunCli({"image", "info", dir.File("none.bin")}).status, 1);
}

} // namespace
} // namespace tn6200::test
