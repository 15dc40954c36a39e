// The progress in a log: which states of the window make a line, and what the line holds.
#include "ui/progress_lines.h"

#include <gtest/gtest.h>

namespace tn6200 {
namespace {

ProgressWindow Window()
{
    ProgressWindow w;
    w.open = true;
    w.title = "COM2 : Download ...";
    w.fields[kFieldStatus] = "EFS Reading...";
    w.upper = 200;
    return w;
}

TEST(ProgressLines, ALinePerStatusPerTenthAndAtLeastEveryTenSeconds)
{
    ProgressLines lines;
    ProgressWindow w = Window();
    int printed = 0;
    auto next = [&] {
        const bool line = lines.Next(w).has_value();
        printed += line ? 1 : 0;
        return line;
    };
    EXPECT_TRUE(next()); // the first state
    // 200 steps: a line at each tenth (20 steps), none between.
    for (int i = 1; i <= 200; ++i) {
        w.position = i;
        w.nowMs += 10;
        EXPECT_EQ(next(), i % 20 == 0) << i;
    }
    EXPECT_EQ(printed, 11);
    // A long wait with the elapsed time changing every second: a line every ten seconds.
    printed = 0;
    for (int s = 1; s <= 60; ++s) {
        w.nowMs += 1000;
        w.fields[kFieldElapsed] = ElapsedText(w.nowMs);
        next();
    }
    EXPECT_EQ(printed, 6);
    // A new status always shows, even within the same tenth.
    w.fields[kFieldStatus] = "Burning ...";
    EXPECT_TRUE(next());
    EXPECT_FALSE(next());
    // After the window closed, the next one starts with a line.
    lines.Reset();
    EXPECT_TRUE(next());
}

TEST(ProgressLines, PercentageSizesAndRate)
{
    struct Case {
        bool sizes;
        std::string done, total;
        std::uint64_t elapsedMs;
        std::string expected;
    };
    const Case cases[] = {
        {false, "", "", 0, "COM2 : Download ... | EFS Reading... | pim/memo.dat | 25%"},
        {true, "120k/", "300k", 4000, "COM2 : Download ... | EFS Reading... | pim/memo.dat | 25% | 120k/300k | 30k/s"},
        {true, "120k/", "300k", 500, "COM2 : Download ... | EFS Reading... | pim/memo.dat | 25% | 120k/300k"},
        {true, " ", "", 4000, "COM2 : Download ... | EFS Reading... | pim/memo.dat | 25%"},
        {true, "99999999999999999999k/", "x", 4000,
         "COM2 : Download ... | EFS Reading... | pim/memo.dat | 25% | 999999999999999k | 249999999999999k/s"},
    };
    for (const auto& c : cases) {
        ProgressWindow w = Window();
        w.fields[kFieldDetail] = "pim/memo.dat";
        w.position = 50;
        w.sizeFields = c.sizes;
        w.fields[kFieldDone] = c.done;
        w.fields[kFieldTotal] = c.total;
        w.startMs = 1000;
        w.nowMs = 1000 + c.elapsedMs;
        EXPECT_EQ(ProgressLineText(w), c.expected) << c.done;
    }
}

} // namespace
} // namespace tn6200
