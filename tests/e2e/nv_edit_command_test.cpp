// tn6200 nv edit against tn6200 sim: the page's address on the terminal, Ctrl-C ending the editor
// as Exit does, and an address off the loopback interface refused before anything starts.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

TEST(NvEditCommand, CtrlCEndsTheEditorAsExitDoes)
{
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CliProcess job({"--time-scale", "0.02", "nv", "edit", "--json", "--no-browser", "--port", sim.Device()});
    ASSERT_TRUE(job.WaitForErr("url: http://127.0.0.1:", 60000));
    job.Signal(SIGINT);
    const auto r = job.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
}

TEST(NvEditCommand, ServesOnlyOnTheLoopbackInterface)
{
    for (const char* listen : {"0.0.0.0:8080", "192.168.1.10:8080", "127.0.0.1"}) {
        const auto r = RunCli({"nv", "edit", "--port", "/dev/tn6200-no-such-port", "--listen", listen});
        EXPECT_EQ(r.status, 2) << listen;
        EXPECT_NE(r.err.find("--listen"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace tn6200::test
