// The step log: codes and durations in the host's tables, what switches it off, and the ten
// entries it holds.
#include "download/flash_rig.h"

namespace tn6200::test {
namespace {

// Rig for the step log. The host tables are two 1000-byte buffers, each holding entries 100 bytes
// apart, filled with x so that untouched space is visible. count is the host's step counter and
// starts at -1.
struct StepRig : FlashRig {
    int count = -1;
    char names[1000];
    char times[1000];
    StepRig() : FlashRig({}, 0)
    {
        std::fill(std::begin(names), std::end(names), 'x');
        std::fill(std::begin(times), std::end(times), 'x');
        auto& host = ctx.shared.host;
        host.hostMode = 1;
        host.stepCountCell = &count;
        host.stepNames = names;
        host.stepTimes = times;
    }
    // Entry n starts at byte n times 100 and ends at its terminating zero.
    std::string Name(int n) const { return std::string(names + n * 100); }
    std::string Time(int n) const { return std::string(times + n * 100); }
};

TEST(StepLog, CodesAndDurations)
{
    StepRig rig;
    auto& dl = rig.ctx.dl;
    dl.RecordStep("DXX01");
    EXPECT_EQ(rig.count, 1);
    EXPECT_EQ(rig.Name(0), "DXX01");
    EXPECT_EQ(rig.Time(0), "") << "the first step has no time yet";

    struct Case {
        const char* code;
        std::uint64_t afterMs;
        const char* time; // of the step before
    };
    // A duration is written as two digits of minutes and then two of seconds, with leftover
    // milliseconds dropped. 61500 ms gives 0101, 59900 gives 0059, and 3725400 ms, which is 62 min
    // 5.4 s, gives 6205. Minutes may pass 59.
    const Case cases[] = {
        {"DXX05", 60000, "0100"}, {"DownLoadThreadProc", 61500, "0101"}, {"DXX21", 59900, "0059"},
        {"DXX02", 3725400, "6205"}, {"DXX06", 0, "0000"},
    };
    int n = 1;
    for (const auto& c : cases) {
        rig.p.clock.Advance(c.afterMs);
        dl.RecordStep(c.code);
        EXPECT_EQ(rig.Time(n - 1), c.time) << c.code;
        EXPECT_EQ(rig.Name(n), c.code);
        ++n;
        EXPECT_EQ(rig.count, n);
    }
    // The same code twice in a row is recorded once.
    rig.p.clock.Advance(5000);
    dl.RecordStep("DXX06");
    EXPECT_EQ(rig.count, n);
    // The repeat adds no entry and does not close the last entry's time either; that stays empty
    // until a different step follows.
    EXPECT_EQ(rig.Time(n - 1), "");
}

TEST(StepLog, OffForCallerModes2And3AndWithoutAHost)
{
    for (std::int16_t mode : {2, 3}) {
        StepRig rig;
        rig.ctx.dl.m_nCallerMode = mode;
        rig.ctx.dl.RecordStep("DXX01");
        // In modes 2 and 3 neither the counter nor the first name byte is touched.
        EXPECT_EQ(rig.count, -1);
        EXPECT_EQ(rig.names[0], 'x');
    }
    StepRig rig;
    rig.ctx.shared.host.hostMode = 0;
    rig.ctx.dl.RecordStep("DXX01");
    // Without a host, the library's own counter stays at 0 and the host counter stays untouched.
    EXPECT_EQ(rig.ctx.dl.m_nStepCount, 0);
    EXPECT_EQ(rig.count, -1);
}

TEST(StepLog, TenEntries)
{
    StepRig rig;
    for (int i = 0; i < 13; ++i) {
        // Step i comes 1000 times (i plus 1) ms after the one before, so S10 arrives 11000 ms
        // after S9.
        rig.p.clock.Advance(1000 * static_cast<std::uint64_t>(i + 1));
        rig.ctx.dl.RecordStep("S" + std::to_string(i));
    }
    EXPECT_EQ(rig.count, 10);
    EXPECT_EQ(rig.Name(9), "S9");
    // The eleventh step closes the tenth's time; later ones are not kept.
    EXPECT_EQ(rig.Time(9), "0011");
    // No eleventh entry exists in the library's own names.
    EXPECT_EQ(CDLCommon::StepEntry(rig.ctx.dl.StepNames(), 10), "");
}

TEST(StepLog, LongCodesAreCut)
{
    StepRig rig;
    rig.ctx.dl.RecordStep(std::string(150, 'A'));
    // An entry holds 99 characters and its terminating zero, so longer codes are cut.
    EXPECT_EQ(rig.Name(0), std::string(99, 'A'));
}

} // namespace
} // namespace tn6200::test
