// tn6200 raw against tn6200 sim on a pseudo-terminal.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

namespace tn6200::test {
namespace {

// Runs tn6200 raw, which sends the hex bytes from its command line to a simulator and prints the
// response, then checks both the text and the JSON forms. A command the handset rejects still
// gives status 1, with the rejection named in words. Bytes may come as one space-separated
// argument or as separate arguments. Hex with a non-hex digit or an odd digit count is refused as
// usage. A missing device path or an unmapped COM name fails with status 1 and is named on stderr.
// The demo command runs end to end without any port given.
TEST(RawCommand, VersionQueryAgainstTheSimulator)
{
    SimProcess sim({"--version-dir", "TN6200Q7"});
    ASSERT_FALSE(sim.Device().empty());
    auto r = RunCli({"raw", "--port", sim.Device(), "00"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result: 1"), std::string::npos);
    // "TN6200Q7" in hex at offset 39 of the response.
    EXPECT_NE(r.out.find("54 4E 36 32 30 30 51 37"), std::string::npos) << r.out;
}

TEST(RawCommand, JsonAndAnUnknownCommand)
{
    SimProcess sim;
    auto r = RunCli({"raw", "--port", sim.Device(), "--json", "77 01"});
    EXPECT_EQ(r.status, 1);
    // The handset's rejection named in words.
    EXPECT_EQ(r.out, "{\"error\":{\"contents\":\"rejected: bad command\"},\"rejected\":\"bad command\","
                     "\"response\":\"13 77 01\",\"result\":2}\n");
    auto text = RunCli({"raw", "-p", sim.Device(), "4B", "13", "00"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("rejected: bad length\n"), std::string::npos) << text.out;
}

TEST(RawCommand, StrictSpeedSimulatorIgnoresTheWrongSpeed)
{
    SimProcess sim({"--strict-baud"});
    // --time-scale 0.2 shortens the CLI's waits against a simulator that ignores this speed.
    auto r = RunCli({"--time-scale", "0.2", "raw", "--port", sim.Device(), "--baud", "115200", "00"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("result: 5"), std::string::npos);
}

TEST(RawCommand, BadInput)
{
    auto usage = RunCli({"raw", "--port", "/dev/null", "0G"});
    EXPECT_EQ(usage.status, 2);
    auto odd = RunCli({"raw", "--port", "/dev/null", "123"});
    EXPECT_EQ(odd.status, 2);
    auto missing = RunCli({"raw", "--port", "/dev/tn6200-no-such-port", "00"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("/dev/tn6200-no-such-port"), std::string::npos);
    EXPECT_NE(missing.out.find("result: 0"), std::string::npos);
    // COM77 maps to no device here, so the name itself shows up in the error.
    auto unmapped = RunCli({"raw", "--port", "COM77", "00"});
    EXPECT_EQ(unmapped.status, 1);
    EXPECT_NE(unmapped.err.find("COM77"), std::string::npos);
    EXPECT_EQ(RunCli({"raw"}).status, 2);
    EXPECT_EQ(RunCli({"--help"}).status, 0);
    EXPECT_EQ(RunCli({"--version"}).status, 0);
}

TEST(Demo, RunsAgainstItsOwnHandset)
{
    auto r = RunCli({"demo"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("TN6200V1"), std::string::npos);
    EXPECT_NE(r.out.find("PRL write (NAM 1, 330 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The two files match (330 bytes)."), std::string::npos) << r.out;
}

} // namespace
} // namespace tn6200::test
