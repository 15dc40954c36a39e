// Replacing a PC file only with a complete one: the target changes all at once or not at all.
#include "platform/file_replace.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace tn6200::platform {
namespace {

namespace fs = std::filesystem;

// Views the string's characters as unsigned bytes without copying, so the span is only good while
// `s` lives; each call here passes a temporary that lasts until the end of the
// `ReplaceFileContent` call.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Counts only the folder's direct entries, links included. A result of 1 shows that no temporary
// file was left next to the target.
std::size_t EntriesIn(const std::string& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplacingFile, TargetSeesTheOldContentUntilTheCommitAndNoLeftoverAfter)
{
    test::TempDir dir;
    const std::string target = dir.path + "/prl.bin";
    // 800 bytes of old content against 3 new ones, so a size check alone tells which file the
    // target holds.
    std::ofstream(target) << std::string(800, 'x');
    ::chmod(target.c_str(), 0640);
    {
        ReplacingFile f(target);
        ASSERT_TRUE(f.Open());
        ASSERT_TRUE(f.Write("new", 3));
        // Before `Commit` the write has gone somewhere else, so reading the target still gives the
        // 800 old bytes.
        EXPECT_EQ(test::ReadFileText(target).size(), 800u); // still the old file
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(test::ReadFileText(target), "new");
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mode was set to 0640 above, so this shows the new file took the old one's permissions
    // rather than a default.
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file's permissions are kept
    EXPECT_EQ(EntriesIn(dir.path), 1u);
}

TEST(ReplacingFile, AnAbandonedWriteLeavesTheTargetAsItWas)
{
    test::TempDir dir;
    const std::string target = dir.path + "/backup.bak";
    std::ofstream(target) << "complete";
    {
        ReplacingFile f(target);
        ASSERT_TRUE(f.Open());
        ASSERT_TRUE(f.Write("half", 4));
    } // never committed
    EXPECT_EQ(test::ReadFileText(target), "complete");
    // The target holds its old text and nothing else is in the folder, so the uncommitted write's
    // file was removed when `f` went out of scope.
    EXPECT_EQ(EntriesIn(dir.path), 1u);
}

TEST(ReplacingFile, LinksAreFollowedOrReplacedAsAsked)
{
    test::TempDir dir;
    const std::string real = dir.path + "/real.ini";
    const std::string link = dir.path + "/link.ini";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);

    // With the default options the path is taken through the link: the link stays and the file it
    // points to gets the content.
    ASSERT_TRUE(ReplaceFileContent(link, Bytes("followed")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFileText(real), "followed");

    ReplaceOptions own;
    own.followLink = false;
    own.mode = 0600;
    // With `followLink` false the link itself is replaced by a regular file with mode 0600; the
    // third argument gives no place for an error text.
    ASSERT_TRUE(ReplaceFileContent(link, Bytes("mine"), nullptr, own));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFileText(link), "mine");
    EXPECT_EQ(test::ReadFileText(real), "followed"); // what the link pointed at is untouched
    struct stat st{};
    // `stat` follows links, but the name is now a regular file, so this reads the new file's own
    // mode.
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ReplacingFile, AFolderThatCannotTakeTheFileSaysWhy)
{
    test::TempDir dir;
    std::string why;
    // The parent folder does not exist, so the replace fails. The text must name the path and
    // carry the system's message for a missing file.
    EXPECT_FALSE(ReplaceFileContent(dir.path + "/missing/x.bin", Bytes("x"), &why));
    EXPECT_NE(why.find("missing/x.bin"), std::string::npos);
    EXPECT_NE(why.find("No such file"), std::string::npos);
}

} // namespace
} // namespace tn6200::platform
