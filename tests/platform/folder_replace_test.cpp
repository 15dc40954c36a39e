// Replacing a PC folder only with a complete one: the target holds the old content until the
// commit, and exactly the new content after it; an abandoned fill leaves no trace.
#include "platform/folder_replace.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tn6200::platform {
namespace {

namespace fs = std::filesystem;

// Every path below a folder (links not followed), relative to it.
std::vector<std::string> Tree(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ReplacingFolder, TheTargetChangesAtTheCommitOnly)
{
    struct Case {
        const char* what;
        bool earlier; // the target holds an earlier copy
        bool leftover; // a stopped earlier run left its new folder
        bool commit;
        std::vector<std::string> after; // below the parent folder
    };
    const Case cases[] = {
        {"a first copy", false, false, true, {"copy", "copy/new.txt"}},
        {"over an earlier copy", true, false, true, {"copy", "copy/new.txt"}},
        {"over a stopped run's leftover", true, true, true, {"copy", "copy/new.txt"}},
        {"abandoned", true, true, false, {"copy", "copy/old.txt"}},
        {"abandoned, no earlier copy", false, false, false, {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path parent = fs::path(dir.path) / "base";
        const std::string target = (parent / "copy").string();
        if (c.earlier) {
            fs::create_directories(target);
            std::ofstream(parent / "copy" / "old.txt") << "old";
        }
        if (c.leftover) {
            fs::create_directories(parent / "copy.new");
            std::ofstream(parent / "copy.new" / "half.txt") << "half";
        }
        {
            ReplacingFolder f(target);
            ASSERT_TRUE(f.Open()) << c.what << ": " << f.ErrorText();
            EXPECT_TRUE(fs::is_empty(f.Path())) << c.what;
            std::ofstream(fs::path(f.Path()) / "new.txt") << "new";
            EXPECT_EQ(fs::exists(parent / "copy" / "old.txt"), c.earlier) << c.what;
            if (c.commit) {
                EXPECT_TRUE(f.Commit()) << c.what;
            }
        }
        EXPECT_EQ(fs::exists(parent) ? Tree(parent) : std::vector<std::string>{}, c.after) << c.what;
    }
}

TEST(ReplacingFolder, ALinkToAFolderIsReplacedWhereItPointsAndAFileIsNeverReplaced)
{
    test::TempDir dir;
    const fs::path base(dir.path);
    fs::create_directories(base / "disk" / "copy");
    std::ofstream(base / "disk" / "copy" / "old.txt") << "old";
    fs::create_directory_symlink(base / "disk" / "copy", base / "copy");
    {
        ReplacingFolder f((base / "copy").string());
        ASSERT_TRUE(f.Open());
        std::ofstream(fs::path(f.Path()) / "new.txt") << "new";
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_TRUE(fs::is_symlink(base / "copy"));
    EXPECT_EQ(Tree(base / "disk"), (std::vector<std::string>{"copy", "copy/new.txt"}));

    std::ofstream(base / "file") << "mine";
    ReplacingFolder f((base / "file").string());
    EXPECT_FALSE(f.Open());
    EXPECT_EQ(f.Error(), ENOTDIR);
    EXPECT_TRUE(fs::is_regular_file(base / "file"));
    EXPECT_FALSE(fs::exists(base / "file.new"));
}

} // namespace
} // namespace tn6200::platform
