// The host settings file: flags A, B and C from bytes 10, 11 and 65, defaults without a file.
#include "api/context.h"
#include "download/host_settings.h"
#include "platform/paths.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

// FileBytes fills the buffer with 0x55 and writes a test byte only where the size reaches its
// position, so a short buffer simply lacks the later bytes. For example, size 11 sets byte 10 but
// neither 11 nor 65.
std::vector<std::uint8_t> FileBytes(std::size_t size, std::uint8_t b10, std::uint8_t b11, std::uint8_t b65)
{
    std::vector<std::uint8_t> v(size, 0x55);
    if (size > 10)
        v[10] = b10;
    if (size > 11)
        v[11] = b11;
    if (size > 65)
        v[65] = b65;
    return v;
}

// One table row: a label printed with any failure, the raw file bytes, and the three flags
// expected from them.
struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool a, b, c;
};

TEST(HostSettings, FlagsFromTheFileBytes)
{
    // Read from the rows: A is set when byte 10 is 0. B is clear only when byte 11 is 1; the
    // values 0 and 2, and a file ending before byte 11, all leave it set. C follows byte 65 being
    // nonzero, and an absent byte 65 leaves it clear. An empty input gives A and B set, C clear,
    // the same as a missing file.
    const Case cases[] = {
        {"all clear", FileBytes(66, 1, 1, 0), false, false, false},
        {"byte 10 is 0", FileBytes(66, 0, 1, 0), true, false, false},
        {"byte 11 is 2", FileBytes(66, 1, 2, 0), false, true, false},
        {"byte 65 is 7", FileBytes(66, 1, 1, 7), false, false, true},
        {"a full-size file", FileBytes(1000, 1, 1, 1), false, false, true},
        {"longer than read", FileBytes(4000, 1, 0, 0), false, true, false},
        {"empty file", {}, true, true, false},
        {"short: bytes 10 and 11 only", FileBytes(12, 1, 1, 0), false, false, false},
        {"short: ends before byte 11", FileBytes(11, 1, 1, 0), false, true, false},
        {"short: ends before byte 65", FileBytes(65, 1, 1, 0), false, false, false},
    };
    for (const auto& c : cases) {
        // The empty row passes the data() of an empty vector, which may be null, together with
        // size 0, so the parser must take its defaults without reading.
        const HostSettings s = HostSettingsFromBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.flagA, c.a) << c.what;
        EXPECT_EQ(s.flagB, c.b) << c.what;
        EXPECT_EQ(s.flagC, c.c) << c.what;
    }
}

// Gives each test its own home folder, named from the process id and the test name, and points
// TN6200_HOME at it. HostSettingsPath then resolves beneath it, as the path test shows.
class HostSettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = std::filesystem::temp_directory_path() /
                ("tn6200-settings-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run with the same pid and test name, so a test that
        // expects no file really starts without one.
        std::filesystem::remove_all(home_);
        ::setenv("TN6200_HOME", home_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    // Creates the folder that holds the settings file and replaces the file with exactly these
    // bytes. A failed ASSERT here ends only this helper, not the calling test.
    void Write(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = HostSettingsPath();
        ASSERT_TRUE(platform::MakeDirectories(platform::FolderOf(path)));
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::filesystem::path home_;
};

TEST_F(HostSettingsFile, PathUnderTheConfigurationFolder)
{
    // The home folder followed by three fixed path components.
    EXPECT_EQ(HostSettingsPath(), (home_ / "ZK Electronics" / "ZKDownload" / "ZKDownload.lsg").string());
}

TEST_F(HostSettingsFile, NoFileGivesTheDefaults)
{
    // SetUp emptied the home folder and nothing was written, so the load finds no file and must
    // give the same flags as the empty-input row.
    const HostSettings s = LoadHostSettings(HostSettingsPath());
    EXPECT_TRUE(s.flagA);
    EXPECT_TRUE(s.flagB);
    EXPECT_FALSE(s.flagC);
}

TEST_F(HostSettingsFile, TheContextReadsTheFileOnceWhenBuilt)
{
    // Bytes 10 and 11 are 1 and byte 65 is 3, so the context built next should hold A and B clear
    // and C set.
    Write(FileBytes(100, 1, 1, 3));
    test::TestPlatform p;
    Context ctx(p.env);
    EXPECT_FALSE(ctx.shared.flagA);
    EXPECT_FALSE(ctx.shared.flagB);
    EXPECT_TRUE(ctx.shared.flagC);

    // A changed file takes effect only for a new instance.
    Write(FileBytes(100, 0, 0, 0));
    // The file now holds zeros, yet the existing context still shows A clear. The fresh one gets A
    // and B set from the zero bytes 10 and 11, and C clear from the zero byte 65.
    EXPECT_FALSE(ctx.shared.flagA);
    Context fresh(p.env);
    EXPECT_TRUE(fresh.shared.flagA);
    EXPECT_TRUE(fresh.shared.flagB);
    EXPECT_FALSE(fresh.shared.flagC);
}

} // namespace
} // namespace tn6200
