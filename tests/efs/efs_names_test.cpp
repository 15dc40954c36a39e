// Handset names on the PC: escaping, the way back, and the names that are refused.
#include "efs/efs_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tn6200::efs {
namespace {

TEST(EfsNames, EscapingAndBack)
{
    // Each pair is checked both ways, so every PC form must also unescape to exactly the handset
    // form.
    struct Case {
        std::string phone;
        std::string pc;
    };
    // A reserved character becomes '%' followed by its decimal ASCII code. For example, ':' (58)
    // gives "%58" and '*' (42) gives "%42". '|', '\' and a bare '%' pass through unchanged.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"a:b", "a%58b"},
        {"C:drive", "C%58drive"},
        {"*?<>\"", "%42%63%60%62%34"},
        {"x::y", "x%58%58y"},
        {"pipe|back\\slash", "pipe|back\\slash"}, // never replaced
        {"100%.txt", "100%.txt"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeName(c.phone), c.pc) << c.phone;
        EXPECT_EQ(UnescapeName(c.pc), c.phone) << c.pc;
    }
    // The codes turn back in their order whatever the name around them.
    EXPECT_EQ(UnescapeName("%3458"), "\"58");
    // In "%5%5858" the leading "%5" is followed by '%' rather than a code, so it stays literal.
    // The "%58" after it turns into ':' and the trailing "58" stays.
    EXPECT_EQ(UnescapeName("%5%5858"), "%5:58");
}

TEST(EfsNames, NamesThatWouldLeaveTheFolderAreRefused)
{
    struct Case {
        std::string name;
        bool safe;
    };
    // Among dot names only the exact "." and ".." are refused, while "..hidden", "a..b" and "..."
    // pass. An empty name, any '/' or an embedded NUL fails.
    const Case cases[] = {
        {"file.dat", true}, {"..hidden", true}, {"a..b", true}, {"...", true}, {" ", true},
        {"", false},        {".", false},       {"..", false},  {"a/b", false}, {"/", false},
        {"../x", false},    {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;

    EXPECT_TRUE(IsSafeFolderPath("/brew/16452/mp"));
    EXPECT_TRUE(IsSafeFolderPath("brew//16452/"));
    EXPECT_TRUE(IsSafeFolderPath("/"));
    EXPECT_FALSE(IsSafeFolderPath("/pim/.."));
    EXPECT_FALSE(IsSafeFolderPath("/pim/./x"));
    EXPECT_FALSE(IsSafeFolderPath(std::string("/pim\0/x", 7)));
}

TEST(EfsNames, PcFolderOfAPhoneFolder)
{
    EXPECT_EQ(PcFolderOf("/brew/16452/mp"), "brew/16452/mp");
    // Each component is escaped on its own and the leading '/' is dropped, so the root folder maps
    // to an empty relative path.
    EXPECT_EQ(PcFolderOf("/odd:dir/x*y"), "odd%58dir/x%42y");
    EXPECT_EQ(PcFolderOf("/"), "");
}

} // namespace
} // namespace tn6200::efs
