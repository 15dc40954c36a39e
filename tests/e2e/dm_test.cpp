// tn6200 dm, raw --dm and ports against tn6200 sim on a pseudo-terminal.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>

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

struct FileId {
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const FileId&) const = default;
};
FileId IdOf(const std::string& path)
{
    struct stat st{};
    ::stat(path.c_str(), &st);
    return {st.st_ino, st.st_mode & 07777};
}

// Entering DM mode leaves the user's profile alone: a hand-written one behind a link, with
// comments, an inline comment on the port it maps and mode 0600; and one of binary junk.
TEST(DmCommand, TheProfileIsLeftByteForByte)
{
    SimProcess sim({"--version-dir", "TN6200Q7"});
    ASSERT_FALSE(sim.Device().empty());
    TempDir dir;
    std::filesystem::create_directories(dir.File("dotfiles"));
    std::filesystem::create_directories(dir.File("home"));
    std::filesystem::create_directories(dir.File("junk"));
    const std::string real = dir.File("dotfiles/tn6200.ini");
    std::ofstream(real) << "; bench PC 3\n[Ports]\nCOM1 = " << sim.Device()
                        << " ; the handset on the bench\n\n# kept for later\n[Unknown Tool]\nz = 1\n";
    ::chmod(real.c_str(), 0600);
    std::filesystem::create_symlink(real, dir.File("home/tn6200.ini"));

    std::mt19937 rng(11);
    std::string junk(64 * 1024, '\0');
    for (char& c : junk)
        c = static_cast<char>(rng());
    std::ofstream(dir.File("junk/tn6200.ini"), std::ios::binary) << junk;

    struct Case {
        std::string home;
        std::string port;
        std::string file;
    };
    const Case cases[] = {{dir.File("home"), "COM1", real}, {dir.File("junk"), sim.Device(), dir.File("junk/tn6200.ini")}};
    for (const auto& c : cases) {
        const std::string before = test::ReadFileText(c.file);
        const FileId id = IdOf(c.file);
        auto r = RunCli({"--time-scale", "0.1", "dm", "--port", c.port}, {{"TN6200_HOME", c.home}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "result: 1\nversion: TN6200Q7\n");
        EXPECT_EQ(test::ReadFileText(c.file), before) << c.home;
        EXPECT_TRUE(IdOf(c.file) == id) << "not replaced, mode kept: " << c.home;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("home/tn6200.ini")));
    EXPECT_EQ(IdOf(real).mode, 0600u);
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
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    ASSERT_TRUE(j["ports"].is_array());
    // Texts a port does not have (no port map name, no USB device) are left out.
    for (const auto& p : j["ports"])
        for (const char* key : {"dev_path", "usb", "looks_like_handset"})
            EXPECT_TRUE(p.contains(key)) << key;
}

} // namespace
} // namespace tn6200::test
