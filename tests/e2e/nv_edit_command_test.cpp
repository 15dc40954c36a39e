// tn6200 nv edit against tn6200 sim: the page's address on the terminal, Ctrl-C ending the editor
// as Exit does, and an address off the loopback interface or a port in use refused before anything
// starts.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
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
    // A port another program serves is refused before the handset is touched.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string listen = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    const auto r = RunCli({"nv", "edit", "--port", "/dev/tn6200-no-such-port", "--listen", listen});
    ::close(holder);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("another port"), std::string::npos) << r.err;
}

} // namespace
} // namespace tn6200::test
