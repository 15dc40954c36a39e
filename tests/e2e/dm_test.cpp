// tn6200 dm, raw --dm and ports against tn6200 sim on a pseudo-terminal.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

TEST(DmCommand, ModemHandsetWithStrictSpeedEntersDmMode)
{
    SimProcess sim({"--mode", "modem", "--strict-baud", "--version-dir", "TN6200Q7"});
    ASSERT_FALSE(sim.Device().empty());
    auto r = RunCli({"--time-scale", "0.1", "dm", "--port", sim.Device()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "result: 1\nversion: TN6200Q7\n");

    // Once in DM mode (at 115200, offline) it is found again, and raw --dm exchanges after it.
    auto j = RunCli({"--time-scale", "0.1", "dm", "--json", "--port", sim.Device()});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(nlohmann::json::parse(j.out), (nlohmann::json{{"result", 1}, {"version", "TN6200Q7"}}));
    auto raw = RunCli({"--time-scale", "0.1", "raw", "--dm", "--port", sim.Device(), "01"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_NE(raw.out.find("dm: 1\nresult: 1\nresponse: 01 41 2C 3A 9F"), std::string::npos) << raw.out;
}

TEST(DmCommand, PortThatCannotBeOpened)
{
    auto r = RunCli({"--time-scale", "0.1", "dm", "--port", "/dev/tn6200-no-such-port"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "result: 2\nversion: \n");
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
    EXPECT_EQ(RunCli({"dm"}).status, 2);
}

TEST(PortsCommand, ListsAsJson)
{
    auto r = RunCli({"ports", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = nlohmann::json::parse(r.out);
    ASSERT_TRUE(list.is_array());
    for (const auto& p : list)
        for (const char* key : {"devPath", "portName", "friendlyName", "usb", "description"})
            EXPECT_TRUE(p.contains(key)) << key;
}

} // namespace
} // namespace tn6200::test
