// The command object against the virtual handset: key gating, offline and reset, the SPC
// unlock with its service keys, PRL blocks both ways, and the timed wait.
#include "support/rig.h"
#include "transport/hdlc.h"
#include "ui/progress_window.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rig : test::ContextRig {
    RecordingOperator op;
    explicit Rig(sim::HandsetConfig cfg = {}) : test::ContextRig(std::move(cfg))
    {
        p.env.op = &op;
        Link().OpenPort(0);
    }
    int Count(std::uint8_t code) { return Handset().RequestCount(code); }
    // The texts of the message boxes shown.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const auto& c : op.Of(RecordingOperator::Kind::MessageBox))
            texts.push_back(c.text);
        return texts;
    }
};

Bytes Pattern(std::size_t n, int seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

sim::FaultRule Fault(int code, int skip, int times, sim::FaultRule::Action a = sim::FaultRule::Action::Drop)
{
    return {code, skip, times, a, 0};
}

TEST(PacketProcess, KeyPressesOnlyWhileTheLockIsOff)
{
    Rig r;
    auto& pp = r.Packets();
    EXPECT_EQ(pp.SetHandsetLock(1), 1); // already locked at load: nothing sent
    EXPECT_EQ(pp.PressKey('5', 0), 1);  // no emulation yet: nothing sent
    EXPECT_EQ(r.Count(0x21) + r.Count(0x20), 0);

    EXPECT_EQ(pp.SetHandsetLock(0), 1);
    EXPECT_EQ(pp.m_bKeyEmulation, 1);
    EXPECT_EQ(pp.SetHandsetLock(0), 1); // already off: nothing sent
    EXPECT_EQ(r.Count(0x21), 1);
    const auto before = r.Now();
    EXPECT_EQ(pp.PressKey('5', 0), 1);
    EXPECT_GE(r.Now() - before, 100u); // a pause before each key
    EXPECT_EQ(r.Handset().State().keypad.pressed, Bytes{'5'});

    EXPECT_EQ(pp.SetHandsetLock(1), 1);
    EXPECT_EQ(pp.m_bKeyEmulation, 0);
    EXPECT_EQ(pp.PressKey('6', 0), 1);
    EXPECT_EQ(r.Count(0x20), 1);
    EXPECT_EQ(r.Count(0x21), 2);
}

TEST(PacketProcess, LockAndKeyFailures)
{
    sim::HandsetConfig cfg;
    cfg.faults.push_back(Fault(0x21, 0, 10));
    cfg.faults.push_back(Fault(0x20, 0, -1, sim::FaultRule::Action::BadCommand));
    Rig r(cfg);
    auto& pp = r.Packets();
    EXPECT_EQ(pp.SetHandsetLock(0), 0); // unanswered
    EXPECT_EQ(pp.m_bKeyEmulation, 0);
    EXPECT_EQ(pp.SetHandsetLock(0), 1);
    EXPECT_EQ(pp.PressKey('1', 0), 0); // refused
}

TEST(PacketProcess, GoOfflineResults)
{
    struct Case {
        const char* name;
        sim::HandsetConfig cfg;
        bool strict;
        int result;
        int modeRequests;
    };
    sim::HandsetConfig stuck;
    stuck.offlineIgnored = true;
    sim::HandsetConfig silent;
    silent.faults.push_back(Fault(0x29, 0, -1));
    sim::HandsetConfig noStatus;
    noStatus.faults.push_back(Fault(0x0C, 0, 10));
    const Case cases[] = {
        {"offline at once", {}, false, 1, 1},
        {"status lost once, then offline", noStatus, false, 1, 2},
        {"never offline: twelve passes", stuck, false, 38, 12},
        {"no echo", silent, false, 36, 10},
        // The echo came, but strict echo refuses it (byte 1 of the echo is the mode, 1).
        {"echo refused", {}, true, 37, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.cfg);
        r.Link().m_bStrictEcho = c.strict;
        EXPECT_EQ(r.Packets().GoOffline(), c.result);
        EXPECT_EQ(r.Count(0x29), c.modeRequests);
    }
    Rig r;
    r.Packets().GoOffline();
    EXPECT_EQ(r.Handset().State().status.rxState, 6);
}

TEST(PacketProcess, ResetClosesThePortAndTheHandsetRestarts)
{
    sim::HandsetConfig cfg;
    cfg.restartMs = 20000;
    Rig r(cfg);
    EXPECT_EQ(r.Packets().ResetPhone(), 1);
    EXPECT_FALSE(r.h.line.IsOpen());
    EXPECT_EQ(r.Handset().State().resets, 1);

    // Silent while it restarts, then back in DM mode at 38400.
    ASSERT_EQ(r.Link().OpenPort(0), 1);
    r.Link().m_Req.bytes[0] = 0x01;
    EXPECT_EQ(r.Link().Transact(&r.Link().m_Req, &r.Link().m_Rsp, 1, 1000), CDiagLink::kNoResponse);
    EXPECT_EQ(r.Packets().WaitModeReset(10000), 20);
    EXPECT_EQ(r.Link().Transact(&r.Link().m_Req, &r.Link().m_Rsp, 1, 1000), 1);
    EXPECT_EQ(r.Handset().State().status.rxState, 4); // online again

    sim::HandsetConfig silent;
    silent.faults.push_back(Fault(0x29, 0, -1));
    Rig s(silent);
    EXPECT_EQ(s.Packets().ResetPhone(), CPacketProcess::kErrResetNoEcho);
    EXPECT_FALSE(s.h.line.IsOpen());
}

// A port that cannot be opened while the line is gone (a handset on USB while it restarts).
struct VanishingPorts : platform::SerialOpener {
    platform::SerialOpener& inner;
    std::function<bool()> gone;
    VanishingPorts(platform::SerialOpener& i, std::function<bool()> g) : inner(i), gone(std::move(g)) {}
    std::unique_ptr<platform::SerialPort> Open(int index, platform::PortFault& fault) override
    {
        if (gone()) {
            fault = platform::FaultOf(ENODEV, "COM" + std::to_string(index + 1));
            return nullptr;
        }
        return inner.Open(index, fault);
    }
};

TEST(PacketProcess, AResetWhoseAnswerIsLostCountsWhenTheHandsetRestarts)
{
    using A = sim::FaultRule::Action;
    // The rules act on the reset alone (mode 2), not on the offline requests before it.
    const sim::FaultRule lostOnce{0x29, 0, 1, A::AnswerLost, 0, 2};
    const sim::FaultRule lostAlways{0x29, 0, -1, A::AnswerLost, 0, 2};
    const sim::FaultRule ignored{0x29, 0, -1, A::Drop, 0, 2};
    struct Case {
        const char* what;
        sim::FaultRule fault;
        std::uint32_t restartMs;
        sim::Mode restartMode;
        bool lineGoes;
        int result;
    };
    const Case cases[] = {
        // The tries of the request all fall into the restart's silence.
        {"answer lost, long restart", lostOnce, 15000, sim::Mode::Dm, false, 1},
        // A try that reaches the restarted handset resets it again, and that answer is lost too.
        {"every answer lost", lostAlways, 8000, sim::Mode::Dm, false, 1},
        {"answer lost, back in modem mode", lostOnce, 15000, sim::Mode::Modem, false, 1},
        {"answer lost, the line gone meanwhile", lostOnce, 15000, sim::Mode::Dm, true, 1},
        {"answer lost, not back in time", lostOnce, 200000, sim::Mode::Dm, false, CPacketProcess::kErrResetNoEcho},
        {"request ignored", ignored, 8000, sim::Mode::Dm, false, CPacketProcess::kErrResetNoEcho},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.restartMs = c.restartMs;
        cfg.restartMode = c.restartMode;
        cfg.faults.push_back(c.fault);
        Rig r(cfg);
        // The line goes away for the restart's length from the first time it is missed.
        std::uint64_t goneAt = 0;
        VanishingPorts vanishing(r.p.ports, [&] {
            if (r.Handset().State().resets == 0)
                return false;
            if (goneAt == 0)
                goneAt = r.Now();
            return r.Now() < goneAt + c.restartMs;
        });
        if (c.lineGoes)
            r.p.env.serial = &vanishing;
        const auto before = r.Now();
        EXPECT_EQ(r.Packets().ResetPhone(), c.result);
        EXPECT_FALSE(r.h.line.IsOpen());
        EXPECT_EQ(r.Handset().State().resets > 0, c.fault.action == A::AnswerLost);
        // Ten tries of the request, then at most the watch.
        EXPECT_LT(r.Now() - before, 10u * 1001 + CPacketProcess::kRestartWatchMs + 5000);
        if (c.fault.action == A::Drop) {
            EXPECT_LT(r.Now() - before, 10u * 1001 + 3000) << "answering at once is seen at once";
        }
    }
    // A request that never went out (the port closed) is no reset, whatever the handset says
    // when the port is opened again.
    Rig r;
    r.Link().ClosePort();
    EXPECT_EQ(r.Packets().ResetPhone(), CPacketProcess::kErrResetNoEcho);
    EXPECT_EQ(r.Handset().State().resets, 0);
    EXPECT_EQ(r.h.line.OpenCount(), 1);
}

TEST(PacketProcess, DownloadModeSwitch)
{
    Rig r;
    EXPECT_EQ(r.Packets().EnterDownloadMode(), 1);
    EXPECT_EQ(r.Handset().CurrentMode(), sim::Mode::Download);
    sim::HandsetConfig cfg;
    cfg.faults.push_back(Fault(0x3A, 0, -1));
    Rig s(cfg);
    EXPECT_EQ(s.Packets().EnterDownloadMode(), 0);
}

TEST(SpcUnlock, SendsTheHandsetsOwnCodeAndEntersTheServiceKeys)
{
    sim::HandsetConfig cfg;
    cfg.spc = "271828";
    Rig r(cfg);
    r.Link().m_bDloadMode = 1;
    EXPECT_EQ(r.Link().UnlockSpc(), 1);
    EXPECT_EQ(r.Link().m_bDloadMode, 0);
    EXPECT_EQ(r.Link().Spc(), "271828");
    EXPECT_TRUE(r.Handset().State().security.spcUnlocked);
    const auto lines = r.p.debug.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SPC : 271828"), lines.end());
    const auto keys = CDiagLink::kDefaultServiceKeys;
    EXPECT_EQ(r.Handset().State().keypad.pressed, Bytes(keys.begin(), keys.end()));
}

TEST(SpcUnlock, KeepsTheJobsCodeWhenTheDigitsAreNotRead)
{
    sim::HandsetConfig cfg;
    cfg.spc = "482913";
    cfg.faults.push_back(Fault(0x11, 0, -1, sim::FaultRule::Action::BadCommand));
    Rig r(cfg);
    r.Link().SetSpc("");
    EXPECT_EQ(r.Link().SendSpc(), 1);
    EXPECT_EQ(r.Link().Spc(), "482913");
    EXPECT_TRUE(r.Handset().State().security.spcUnlocked);

    // A code the handset refuses is a failure ("Invalid SPC Code"), sent once: no second try,
    // no service keys.
    sim::HandsetConfig other = cfg;
    other.spc = "000000";
    Rig s(other);
    s.Link().SetSpc("111111");
    EXPECT_EQ(s.Link().SendSpc(), CDiagLink::kErrSpcRefused);
    EXPECT_FALSE(s.Handset().State().security.spcUnlocked);
    EXPECT_EQ(s.Link().UnlockSpc(), CDiagLink::kErrSpcRefused);
    EXPECT_EQ(s.Handset().RequestCount(0x41), 2); // one for each call
    EXPECT_EQ(s.Handset().RequestCount(0x21) + s.Handset().RequestCount(0x20), 0);
}

TEST(SpcUnlock, NoAnswerTwiceIs39)
{
    sim::HandsetConfig cfg;
    cfg.faults.push_back(Fault(0x41, 0, -1));
    Rig r(cfg);
    EXPECT_EQ(r.Link().UnlockSpc(), CDiagLink::kErrSpcUnlock);
    EXPECT_EQ(r.Count(0x41), 20);
    EXPECT_EQ(r.Count(0x20), 0);
}

TEST(SpcUnlock, AKeypadThatIsNotReleasedTakesNoKeysAndNoPauses)
{
    // The keypad release goes unanswered: the code still unlocks, but no key is pressed and the
    // 25 s of pauses between keys are not spent.
    sim::HandsetConfig cfg;
    cfg.faults.push_back(Fault(0x21, 0, -1));
    Rig r(cfg);
    const auto start = r.Now();
    EXPECT_EQ(r.Link().UnlockSpc(), 1);
    EXPECT_EQ(r.Count(0x20), 0);
    EXPECT_LT(r.Now() - start, 15000u); // the release's ten time-outs, nothing more
    EXPECT_EQ(r.Link().EnterServiceKeys(), 0);
}

TEST(SpcUnlock, ServiceKeysSkippedByEitherSwitch)
{
    for (int which = 0; which < 2; ++which) {
        Rig r;
        (which == 0 ? r.ctx.shared.skipServiceKeys : r.ctx.shared.protectedRead) = true;
        EXPECT_EQ(r.Link().UnlockSpc(), 1);
        EXPECT_EQ(r.Count(0x21) + r.Count(0x20), 0) << which;
    }
}

TEST(SpcUnlock, ServiceKeySequenceFromTheProfile)
{
    struct Case {
        const char* text;
        Bytes expected; // empty: the default
    };
    const Case cases[] = {
        {"0x23, 0x31,0x32 51 52 53 54 55", {0x23, '1', '2', '3', '4', '5', '6', '7'}},
        {"1 2 3 4 5 6 7", {}},          // seven codes
        {"1 2 3 4 5 6 7 8 9", {}},      // nine
        {"1 2 3 4 5 6 7 256", {}},      // out of range
        {"1 2 3 4 5 6 7 x", {}},        // not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rig r;
        r.p.profile.WriteString("Service Keys", "Sequence", c.text);
        const auto keys = r.Link().ServiceKeySequence();
        const auto def = CDiagLink::kDefaultServiceKeys;
        EXPECT_EQ(Bytes(keys.begin(), keys.end()), c.expected.empty() ? Bytes(def.begin(), def.end()) : c.expected);
    }
    Rig r;
    r.p.profile.WriteString("Service Keys", "Sequence", "0x23 1 2 3 4 5 6 7");
    r.ctx.progress.OpenProgress();
    const auto before = r.Now();
    EXPECT_EQ(r.Link().EnterServiceKeys(), 1);
    EXPECT_EQ(r.Handset().State().keypad.pressed, (Bytes{0x23, 1, 2, 3, 4, 5, 6, 7}));
    // Nine rounds of ten 300 ms passes, a 100 ms pause before each key, 500 ms at the end.
    EXPECT_GE(r.Now() - before, 9u * 3000 + 8 * 100 + 500);
    EXPECT_EQ(r.ctx.progress.Window().position, 90);
}

// What the handset saw of each PRL block: sequence number, more-follows, bit count, taken.
struct Block {
    int seq, more, bits;
    bool taken;
    bool operator==(const Block&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Block& b)
{
    return o << "{" << b.seq << "," << b.more << "," << b.bits << (b.taken ? ",taken}" : ",refused}");
}

std::vector<Block> Seen(test::ContextRig& r)
{
    std::vector<Block> out;
    for (const auto& w : r.Handset().State().prl.writes)
        out.push_back({w.seq, w.more, w.bits, w.taken});
    return out;
}

TEST(WritePrl, BlocksAsTheHandsetReceivesThem)
{
    auto refused = [](int more, int bits) { return std::vector<Block>(10, Block{0, more, bits, false}); };
    auto join = [](std::vector<Block> a, const std::vector<Block>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::size_t size;
        bool smallBlocks;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"three full blocks", 300, false, {{0, 1, 960, true}, {1, 1, 960, true}, {2, 0, 480, true}}},
        {"exactly one block", 120, false, {{0, 0, 960, true}}},
        {"100 bytes refused, then 40-byte pieces", 100, true,
         join(refused(0, 800), {{0, 1, 320, true}, {1, 1, 320, true}, {2, 0, 160, true}})},
        // 120 to 159 bytes: three pieces of the saved 120, then the rest from the file.
        {"130 bytes in small blocks", 130, true,
         join(refused(1, 960), {{0, 1, 320, true}, {1, 1, 320, true}, {2, 1, 320, true}, {3, 0, 80, true}})},
        // A multiple of 40: no piece past the bytes there are.
        {"80 bytes in small blocks", 80, true, join(refused(0, 640), {{0, 1, 320, true}, {1, 0, 320, true}})},
        {"40 bytes fit the first small block", 40, true, {{0, 0, 320, true}}},
        {"200 bytes in small blocks", 200, true,
         join(refused(1, 960),
              {{0, 1, 320, true}, {1, 1, 320, true}, {2, 1, 320, true}, {3, 1, 320, true}, {4, 0, 320, true}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HandsetConfig cfg;
        cfg.prlSmallBlocks = c.smallBlocks;
        Rig r(cfg);
        const Bytes prl = Pattern(c.size, 3);
        std::istringstream file(std::string(prl.begin(), prl.end()));
        EXPECT_EQ(r.Packets().WritePrl(1, file, static_cast<long>(c.size)), 1);
        EXPECT_EQ(Seen(r), c.blocks);
        EXPECT_EQ(r.Handset().State().prl.nam[1], prl);
        EXPECT_TRUE(r.Shown().empty());
    }
}

TEST(WritePrl, APrlThatCannotBeSentWholeIsRefused)
{
    // The sequence number is one byte: 256 blocks of 120 bytes, or of 40 bytes for a handset
    // that takes only those. A handset with room for 256 full blocks answers every block here.
    struct Case {
        const char* name;
        long size;          // the size the caller gives
        std::size_t bytes;  // the bytes the file holds
        bool smallBlocks;
        int result;
        int blocksSent;
    };
    const Case cases[] = {
        {"256 full blocks", 30720, 30720, false, 1, 256},
        {"one byte more", 30721, 30721, false, CPacketProcess::kPrlNotWhole, 0},
        {"empty", 0, 0, false, CPacketProcess::kPrlNotWhole, 0},
        {"256 small blocks", 10240, 10240, true, 1, 10 + 256},
        // Found out at the first block, refused before a piece goes out.
        {"one byte more than small blocks carry", 10241, 10241, true, CPacketProcess::kPrlNotWhole, 10},
        {"file shorter than its size", 300, 250, false, CPacketProcess::kPrlNotWhole, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HandsetConfig cfg;
        cfg.prlSmallBlocks = c.smallBlocks;
        Rig r(cfg);
        std::vector<Block> seen;
        r.Handset().OnCommand(0x48, [&](sim::VirtualHandset&, const sim::Reader& req) -> sim::Reply {
            const Block b{req.U8(1), req.U8(2), req.U16(4), true};
            seen.push_back(b);
            if (c.smallBlocks && b.seq == 0 && b.bits > 320)
                return std::vector<std::uint8_t>{0x14, 0x48};
            return std::vector<std::uint8_t>{0x48};
        });
        const Bytes prl = Pattern(c.bytes, 5);
        std::istringstream file(std::string(prl.begin(), prl.end()));
        EXPECT_EQ(r.Packets().WritePrl(0, file, c.size), c.result);
        ASSERT_EQ(static_cast<int>(seen.size()), c.blocksSent);
        if (c.result == 1) {
            EXPECT_EQ(seen.back().seq, 255);
            EXPECT_EQ(seen.back().more, 0);
        }
        if (c.result == CPacketProcess::kPrlNotWhole && !seen.empty()) {
            EXPECT_EQ(seen.back().more, 1) << "the list is never closed with part of the file";
        }
        EXPECT_TRUE(r.Shown().empty());
    }
}

TEST(WritePrl, SmallBlockModeSetsTheProgressRange)
{
    sim::HandsetConfig cfg;
    cfg.prlSmallBlocks = true;
    Rig r(cfg);
    r.ctx.progress.OpenProgress();
    const Bytes prl = Pattern(200, 1);
    std::istringstream file(std::string(prl.begin(), prl.end()));
    EXPECT_EQ(r.Packets().WritePrl(0, file, 200), 1);
    EXPECT_EQ(r.ctx.progress.Window().upper, 5);
}

TEST(WritePrl, FailuresShowTheirMessageAndEndWithZero)
{
    using A = sim::FaultRule::Action;
    struct Case {
        const char* name;
        bool smallBlocks;
        sim::FaultRule fault;
        const char* message;
        int requests;
    };
    const Case cases[] = {
        // A first block answered with anything but 0x14 is sent again at most three times.
        {"first block answered wrongly", false, Fault(0x48, 0, -1, A::BadCommand), "PRL Down Fail in first packet...", 40},
        {"first block unanswered", false, Fault(0x48, 0, -1), "PRL Down Fail in first packet...", 40},
        // The ten refusals of the large block pass; the second piece is lost.
        {"a small piece lost", true, Fault(0x48, 11, -1), "PRL Down Fail in first packet...", 21},
        {"a later block lost", false, Fault(0x48, 1, -1), "PRL Down Fail...", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HandsetConfig cfg;
        cfg.prlSmallBlocks = c.smallBlocks;
        cfg.faults.push_back(c.fault);
        Rig r(cfg);
        const Bytes prl = Pattern(300, 9);
        std::istringstream file(std::string(prl.begin(), prl.end()));
        EXPECT_EQ(r.Packets().WritePrl(0, file, 300), 0);
        EXPECT_EQ(r.Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(r.Count(0x48), c.requests);
    }
    // Without windows nothing is shown.
    sim::HandsetConfig cfg;
    cfg.faults.push_back(Fault(0x48, 0, -1));
    Rig r(cfg);
    r.ctx.shared.noProgress = true;
    std::istringstream file(std::string(50, 'x'));
    EXPECT_EQ(r.Packets().WritePrl(0, file, 50), 0);
    EXPECT_TRUE(r.Shown().empty());
}

TEST(ReadPrl, AcrossBlocksAndBack)
{
    Rig r;
    std::ostringstream out;
    EXPECT_EQ(r.Packets().ReadPrl(0, out), 1);
    const auto& stored = r.Handset().State().prl.nam[0];
    EXPECT_EQ(out.str(), std::string(stored.begin(), stored.end()));
    EXPECT_EQ(r.Count(0x49), 3); // 300 bytes: 120, 120, 60

    // What is written is read back, on another NAM.
    const Bytes prl = Pattern(250, 5);
    std::istringstream in(std::string(prl.begin(), prl.end()));
    ASSERT_EQ(r.Packets().WritePrl(2, in, 250), 1);
    std::ostringstream back;
    EXPECT_EQ(r.Packets().ReadPrl(2, back), 1);
    EXPECT_EQ(back.str(), std::string(prl.begin(), prl.end()));

    std::ostringstream none;
    EXPECT_EQ(r.Packets().ReadPrl(3, none), CPacketProcess::kPrlNone); // no list on that NAM
}

TEST(ReadPrl, BadBlocksEndTheRead)
{
    struct Case {
        const char* name;
        Bytes reply;
    };
    const Case cases[] = {
        {"more bits than bytes", {0x49, 0, 0, 0, 0, 0, 0x40, 0x00, 1, 2}},
        {"header cut short", {0x49, 0, 0, 0}},
        {"NV status not done", {0x49, 0, 1, 0, 0, 0, 0x08, 0x00, 7}},
        {"status byte 1", {0x49, 1, 0, 0, 0, 0, 0x08, 0x00, 7}},
        {"foreign reply", {0x13, 0x49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPlatform p;
        test::ScriptedLine line(p);
        Context ctx(p.env);
        line.onWrite = [&](const Bytes&) { line.Send(hdlc::Encode(c.reply)); };
        ctx.link.OpenPort(0);
        std::ostringstream out;
        EXPECT_EQ(ctx.packets.ReadPrl(0, out), 0);
    }
    // A handset that never stops saying more blocks follow: the read ends with the sequence
    // numbers.
    test::TestPlatform p;
    test::ScriptedLine line(p);
    Context ctx(p.env);
    int requests = 0;
    line.onWrite = [&](const Bytes&) {
        ++requests;
        line.Send(hdlc::Encode({0x49, 0, 0, 0, 0, 1, 0x08, 0x00, 0x55}));
    };
    ctx.link.OpenPort(0);
    std::ostringstream out;
    EXPECT_EQ(ctx.packets.ReadPrl(0, out), 0);
    EXPECT_EQ(requests, CPacketProcess::kMaxPrlReadBlocks);
    EXPECT_EQ(out.str().size(), 256u);
}

TEST(WaitModeReset, PassesOfHalfASecond)
{
    const std::pair<int, int> cases[] = {{1200, 2}, {40000, 80}, {500, 1}, {499, 0}, {0, 0}, {-5, 0}};
    for (auto [ms, passes] : cases) {
        SCOPED_TRACE(ms);
        Rig r;
        int pumped = 0;
        r.p.env.pump = [&, timers = r.p.env.pump] {
            ++pumped;
            if (timers)
                timers();
        };
        const auto before = r.Now();
        EXPECT_EQ(r.Packets().WaitModeReset(ms), passes);
        EXPECT_EQ(r.Now() - before, 500u * passes);
        EXPECT_EQ(pumped, passes);
        const auto& w = r.ctx.progress.Window();
        EXPECT_TRUE(w.open);
        EXPECT_EQ(w.Field(kFieldStatus), "Mode Reset ...");
        EXPECT_EQ(w.Field(kFieldDetail), " ");
        EXPECT_EQ(w.upper, passes);
        EXPECT_EQ(w.position, passes);
    }
}

// After a reset the wait is for the restart: it ends once the handset, seen silent, answers
// again (in DM or in modem mode), and the fixed time bounds it. Without a reset it is the
// plain wait.
TEST(WaitModeReset, AfterAResetEndsOnceTheHandsetIsBack)
{
    struct Case {
        const char* name;
        std::uint32_t restartMs;
        sim::Mode restartMode;
        bool reset;
        std::uint64_t atLeast;
        std::uint64_t atMost;
    };
    const Case cases[] = {
        {"back in DM mode after 3 s", 3000, sim::Mode::Dm, true, 3000, 3500},
        {"back in modem mode after 3 s", 3000, sim::Mode::Modem, true, 3000, 3500},
        {"back only after the wait", 40000, sim::Mode::Dm, true, 25000, 25000},
        {"no reset", 3000, sim::Mode::Dm, false, 25000, 25000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HandsetConfig cfg;
        cfg.restartMs = c.restartMs;
        cfg.restartMode = c.restartMode;
        Rig r(cfg);
        if (c.reset) {
            ASSERT_EQ(r.Packets().ResetPhone(), 1);
        }
        const bool wasOpen = r.h.line.IsOpen();
        const auto before = r.Now();
        const int passes = r.Packets().WaitModeReset(25000);
        const auto waited = r.Now() - before;
        EXPECT_GE(waited, c.atLeast);
        EXPECT_LE(waited, c.atMost);
        EXPECT_EQ(passes, static_cast<int>(waited / 500));
        EXPECT_EQ(r.h.line.IsOpen(), wasOpen) << "the port as the wait found it";
        EXPECT_EQ(r.Handset().State().resets, c.reset ? 1 : 0);
    }
}

} // namespace
} // namespace tn6200
