// Platform services: the INI profile on disk, the clocks' time-out rules, the paths.
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tn6200::platform {
namespace {

TEST(Profile, PersistsSectionsAndKeysAndReadsThemBack)
{
    const std::string dir = ::testing::TempDir() + "tn6200_profile";
    std::filesystem::remove_all(dir);
    const std::string path = dir + "/sub/tn6200.ini";
    {
        ProfileStore p(path);
        p.WriteInt("CommPort Settings", "BaudRate", 12);
        p.WriteString("Ports", "COM3", "/dev/ttyUSB0");
    }
    ProfileStore q(path);
    EXPECT_EQ(q.GetInt("commport settings", "baudrate", 0), 12); // names ignore case
    EXPECT_EQ(q.GetString("Ports", "COM3").value_or(""), "/dev/ttyUSB0");
    EXPECT_EQ(q.GetInt("Ports", "COM3", -7), -7); // not an integer
    EXPECT_EQ(q.GetInt("Nope", "x", 5), 5);
}

TEST(Profile, HandWrittenFileWithCommentsAndBlanks)
{
    const std::string path = ::testing::TempDir() + "tn6200_hand.ini";
    std::ofstream(path) << "; comment\n[Ports]\n  COM1 = /dev/ttyACM0  \ngarbage line\n[CommPort Settings]\nPort=-1\n";
    ProfileStore p(path);
    EXPECT_EQ(p.GetString("Ports", "COM1").value_or(""), "/dev/ttyACM0");
    EXPECT_EQ(p.GetInt("CommPort Settings", "Port", 0), -1);
}

TEST(Clocks, ScaledTimeOutsNeverFallBelow200RealMilliseconds)
{
    ScaledClock fast(0.01);
    EXPECT_EQ(fast.TimeoutMs(1000), 20000); // 200 ms of real time
    EXPECT_EQ(fast.TimeoutMs(300000), 300000);
    ScaledClock slow(2.0);
    EXPECT_EQ(slow.TimeoutMs(50), 100);
    VirtualClock v;
    const auto t0 = v.NowMs();
    v.SleepMs(300000);
    EXPECT_EQ(v.NowMs() - t0, 300000u);
}

TEST(Paths, FolderAndFileName)
{
    EXPECT_EQ(FolderOf("/a/b/c.bin"), "/a/b");
    EXPECT_EQ(FileNameOf("/a/b/c.bin"), "c.bin");
    EXPECT_EQ(FolderOf("c.bin"), "");
    EXPECT_EQ(FileNameOf("/a/b/"), "");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
}

// A relative path is taken from the module's folder (an image name, say); only a path from the
// root is used as it stands. Drive letters count where the system has them.
TEST(Paths, AbsolutePathsAreThoseFromTheRoot)
{
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/a/b.bin", true},
        {"a/b.bin", false},
        {"", false},
        {"./b.bin", false},
        {"C:\\a\\b.bin", kDriveLetters},
        {"c:/a", kDriveLetters},
        {"C:a", false},
        {"1:\\a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(Paths, ConfigHomeFollowsTheEnvironment)
{
    ::setenv("TN6200_HOME", "/tmp/tn6200-home-x", 1);
    EXPECT_EQ(ConfigHome(), "/tmp/tn6200-home-x");
    EXPECT_EQ(DefaultProfilePath(), "/tmp/tn6200-home-x/tn6200.ini");
}

} // namespace
} // namespace tn6200::platform
