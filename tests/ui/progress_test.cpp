// The progress holder's window state: fields, range, percentage, elapsed text and placement.
#include "api/context.h"
#include "support/rig.h"

#include <gtest/gtest.h>

namespace tn6200 {
namespace {

// ElapsedText takes milliseconds: 3725400 ms is 1 hour, 2 minutes and 5.4 seconds, shown as
// 01:02:05, and each part is padded to two digits.
TEST(ElapsedText, HoursMinutesSeconds)
{
    EXPECT_EQ(ElapsedText(3725400), "01:02:05 Sec");
    EXPECT_EQ(ElapsedText(60000), "00:01:00 Sec");
    EXPECT_EQ(ElapsedText(3600000), "01:00:00 Sec");
    EXPECT_EQ(ElapsedText(0), "00:00:00 Sec");
}

// In modes 0 and 1 the window is tiled by port, and port 45 lands exactly where port 5 does. Any
// other mode, such as 2, centres it instead.
TEST(Placement, TiledByPortInModesZeroAndOneCentredOtherwise)
{
    const auto p5 = PlaceProgressWindow(0, 5);
    EXPECT_FALSE(p5.centred);
    EXPECT_EQ(p5.left, 216);
    EXPECT_EQ(p5.top, 166);
    const auto p45 = PlaceProgressWindow(1, 45);
    EXPECT_EQ(p45.left, p5.left);
    EXPECT_EQ(p45.top, p5.top);
    EXPECT_TRUE(PlaceProgressWindow(2, 5).centred);
}

// The caller source reports mode 0 and port index 4, which becomes "COM5" in the title. Text set
// before OpenProgress is dropped, and opening resets the status to "Connecting..." and the detail
// to a single space.
TEST(ProgressHolder, WindowStateAndPercentage)
{
    test::TestPlatform p;
    Context ctx(p.env);
    int closes = 0;
    ctx.progress.SetPortCloser([&] { ++closes; });
    ctx.progress.SetCallerSource([] { return 0; }, [] { return 4; });
    ctx.progress.SetText(kFieldStatus, "ignored while closed");
    ctx.progress.OpenProgress();
    const auto& w = ctx.progress.Window();
    EXPECT_EQ(w.title, "COM5 : Download ...");
    EXPECT_EQ(w.Field(kFieldStatus), "Connecting...");
    EXPECT_EQ(w.Field(kFieldDetail), " ");
    // With a range of 3, one step gives 1/3, shown as 33%. Five more steps go past the range but
    // hold at 100%.
    ctx.progress.SetRange(3);
    ctx.progress.Step();
    EXPECT_EQ(w.Percent(), 33);
    for (int i = 0; i < 5; ++i)
        ctx.progress.Step();
    EXPECT_EQ(w.Percent(), 100);
    ctx.progress.ShowSizeFields(true);
    EXPECT_EQ(w.Field(kFieldSlash), "/");
    ctx.progress.SetText(kFieldDone, "0x800");
    // Hiding the size fields clears what they held, so the "0x800" set just before is gone.
    ctx.progress.ShowSizeFields(false);
    EXPECT_EQ(w.Field(kFieldDone), "");
    p.clock.Advance(61500);
    ctx.progress.UpdateElapsed();
    // The clock is 61.5 s past the open, and it reads as 00:01:02.
    EXPECT_EQ(w.Field(kFieldElapsed), "00:01:02 Sec");
    ctx.progress.CloseProgress();
    EXPECT_FALSE(w.open);
    // Closing marks the window closed and calls the port closer exactly once.
    EXPECT_EQ(closes, 1);
}

// With noProgress set, neither OpenProgress nor SetText opens the window, yet CloseProgress still
// closes the port.
TEST(ProgressHolder, NoWindowFlagMakesEverythingANoOpButTheClose)
{
    test::TestPlatform p;
    Context ctx(p.env);
    int closes = 0;
    ctx.progress.SetPortCloser([&] { ++closes; });
    ctx.shared.noProgress = true;
    ctx.progress.OpenProgress();
    ctx.progress.SetText(kFieldStatus, "x");
    EXPECT_FALSE(ctx.progress.Window().open);
    ctx.progress.CloseProgress();
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace tn6200
