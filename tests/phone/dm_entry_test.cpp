// DM-mode entry against handsets in each state a job meets them in, and the move of the DM
// link to 115200 bit/s.
#include "support/rig.h"
#include "ui/progress_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

// The handset on COM1, with every write of the PC side noted (text, speed) on its way.
struct Rig : test::ContextRig {
    struct Write {
        std::string text;
        std::uint32_t baud;
    };
    std::vector<Write> writes;

    explicit Rig(sim::HandsetConfig cfg = {}) : test::ContextRig(std::move(cfg))
    {
        h.line.OnPcWrite([this](const std::uint8_t* d, std::size_t n, const platform::LineSettings& s) {
            writes.push_back({std::string(reinterpret_cast<const char*>(d), n), s.baud});
            h.handset.Receive(d, n, s.baud);
        });
    }
    // How often the PC wrote this text, and at which speeds.
    std::vector<std::uint32_t> SpeedsOf(const std::string& text) const
    {
        std::vector<std::uint32_t> v;
        for (const auto& w : writes)
            if (w.text == text)
                v.push_back(w.baud);
        return v;
    }
    std::uint32_t PcBaud() const { return h.line.PcSettings().baud; }
};

sim::HandsetConfig Handset(sim::Mode mode, std::uint32_t dmBaud, bool strict)
{
    sim::HandsetConfig cfg;
    cfg.startMode = mode;
    cfg.dmBaud = dmBaud;
    cfg.strictBaud = strict;
    return cfg;
}

const std::string kQcdmr = "AT$QCDMR=115200\r";
const std::string kQcdmg = "AT$QCDMG\r";
const std::string kMaker = "AT$ZKDMGO\r";

TEST(DmEntry, HandsetInDmModeAt115200IsFoundByTheFirstSwitch)
{
    Rig r(Handset(sim::Mode::Dm, 115200, true));
    EXPECT_EQ(r.Link().EnterDmMode(0), 1);
    // The AT texts are written all the same, at 19200 and 115200; the maker's never.
    EXPECT_EQ(r.SpeedsOf(kQcdmr), std::vector<std::uint32_t>{19200});
    EXPECT_EQ(r.SpeedsOf(kQcdmg), std::vector<std::uint32_t>{115200});
    EXPECT_TRUE(r.SpeedsOf(kMaker).empty());
    EXPECT_EQ(r.PcBaud(), 115200u);
    EXPECT_TRUE(r.h.line.IsOpen());
    EXPECT_EQ(r.Handset().State().status.rxState, 6); // offline
    EXPECT_EQ(r.ctx.shared.softwareVersion, "TN6200V1");
}

TEST(DmEntry, AHandsetAlreadyInDmModeAnswersTheFirstProbe)
{
    struct Case {
        const char* name;
        sim::HandsetConfig cfg;
    };
    const Case cases[] = {
        {"DM at 115200, frames at other speeds unheard", Handset(sim::Mode::Dm, 115200, true)},
        {"DM at 38400, frames heard at any speed", Handset(sim::Mode::Dm, 38400, false)},
    };
    const std::string probe = "\x01\xF1\xE1\x7E";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.cfg);
        EXPECT_EQ(r.Link().EnterDmMode(0), 1);
        // The AT texts were closed by a lone flag into one frame that failed its check; the
        // probe after them was a frame of its own and was answered the first time.
        EXPECT_EQ(r.SpeedsOf("\x7E"), std::vector<std::uint32_t>{115200});
        EXPECT_EQ(r.Handset().BadFrames(), 1);
        EXPECT_EQ(r.SpeedsOf(probe).size(), 1u);
        EXPECT_EQ(r.Handset().RequestCount(0x01), 1);
        EXPECT_EQ(r.ctx.shared.softwareVersion, "TN6200V1");
    }
}

TEST(DmEntry, HandsetInDmModeAt38400IsFoundByTheSlowProbe)
{
    Rig r(Handset(sim::Mode::Dm, 38400, true));
    const auto before = r.Now();
    EXPECT_EQ(r.Link().EnterDmMode(0), 1);
    EXPECT_TRUE(r.SpeedsOf(kMaker).empty());
    EXPECT_EQ(r.PcBaud(), 38400u);
    // The ten probes at 115200 went unanswered, 1500 ms each.
    EXPECT_GE(r.Now() - before, 15000u);
    EXPECT_EQ(r.ctx.shared.softwareVersion, "TN6200V1");
}

TEST(DmEntry, HandsetInModemModeIsSwitchedByAtCommands)
{
    Rig r(Handset(sim::Mode::Modem, 38400, true));
    EXPECT_EQ(r.Link().EnterDmMode(0), 1);
    const std::vector<std::string> at = {"AT$QCDMR=115200", "AT$QCDMG"};
    EXPECT_EQ(r.Handset().AtLog(), at);
    EXPECT_EQ(r.Handset().DmBaud(), 115200u);
    EXPECT_EQ(r.PcBaud(), 115200u);
}

TEST(DmEntry, HandsetKnowingOnlyTheMakersSwitchIsFoundOnALaterAttempt)
{
    auto cfg = Handset(sim::Mode::Modem, 38400, true);
    cfg.makerAtOnly = true;
    Rig r(cfg);
    EXPECT_EQ(r.Link().EnterDmMode(0), 1);
    // First attempt: the chipset's commands fail, the probes find nothing, the maker's switch
    // goes out at both speeds and the port is closed; the next attempt finds DM at 38400.
    EXPECT_EQ(r.SpeedsOf(kMaker), (std::vector<std::uint32_t>{19200, 115200}));
    EXPECT_EQ(r.Handset().AtLog().back(), "AT$ZKDMGO");
    EXPECT_EQ(r.PcBaud(), 38400u);
    EXPECT_EQ(r.h.line.OpenCount(), 3); // the first open (reopened by attempt 1), attempt 2 after the close
}

TEST(DmEntry, ProgressShowsTheSteps)
{
    Rig r;
    r.ctx.progress.OpenProgress();
    EXPECT_EQ(r.Link().EnterDmMode(0), 1);
    const auto& w = r.ctx.progress.Window();
    EXPECT_EQ(w.Field(kFieldStatus), "Changing to DM mode ...");
    EXPECT_EQ(w.Field(kFieldDetail), " ");
    EXPECT_EQ(w.upper, 3);
    EXPECT_EQ(w.position, 3);
}

TEST(DmEntry, FailuresEndWithTwo)
{
    using A = sim::FaultRule::Action;
    struct Case {
        const char* name;
        sim::HandsetConfig cfg;
        bool portFails;
        int opens;     // how often the port was opened
        int statusQueries;
    };
    auto silent = Handset(sim::Mode::Dm, 38400, false);
    silent.faults.push_back({-1, 0, -1, A::Drop, 0});
    auto stuck = Handset(sim::Mode::Dm, 38400, false);
    stuck.offlineIgnored = true;
    auto noVersion = Handset(sim::Mode::Dm, 38400, false);
    noVersion.faults.push_back({0x00, 0, -1, A::Drop, 0});
    const Case cases[] = {
        {"port cannot be opened", {}, true, 0, 0},
        // Two attempts: a port that gave not one byte in them (over a minute) ends the entry.
        {"never answers: two attempts", silent, false, 3, 0},
        // Eleven passes that never see the offline state (GoOffline's own twelve queries each).
        {"never offline", stuck, false, 12, 11 * 13},
        {"no version", noVersion, false, 2, 1 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.cfg);
        r.h.line.SetOpenFails(c.portFails);
        const auto before = r.Now();
        EXPECT_EQ(r.Link().EnterDmMode(0), 2);
        EXPECT_EQ(r.h.line.OpenCount(), c.opens);
        EXPECT_EQ(r.Handset().RequestCount(0x0C), c.statusQueries);
        if (c.portFails) {
            EXPECT_EQ(r.Now() - before, 1000u); // only the pause before the entry
        }
    }
}

TEST(DmEntryFast, AHandsetInDmModeAtThePortsSpeedNeedsNoAtCommandsNorTheirWaits)
{
    Rig r(Handset(sim::Mode::Dm, 38400, true));
    r.ctx.progress.OpenProgress();
    auto before = r.Now();
    EXPECT_EQ(r.Link().EnterDmModeFast(0), 1);
    EXPECT_TRUE(r.SpeedsOf(kQcdmr).empty());
    EXPECT_TRUE(r.SpeedsOf(kQcdmg).empty());
    EXPECT_EQ(r.Handset().RequestCount(0x01), 1);
    EXPECT_EQ(r.Handset().State().status.rxState, 6); // taken offline
    EXPECT_EQ(r.ctx.shared.softwareVersion, "TN6200V1");
    EXPECT_EQ(r.PcBaud(), 38400u);
    EXPECT_EQ(r.ctx.progress.Window().position, 3);
    // Only the offline switch's own pauses were waited.
    EXPECT_LT(r.Now() - before, 2000u);

    // Found offline already (a second command): left so, at once.
    r.Link().ClosePort();
    const int modeChanges = r.Handset().RequestCount(0x29);
    before = r.Now();
    EXPECT_EQ(r.Link().EnterDmModeFast(0), 1);
    EXPECT_EQ(r.Handset().RequestCount(0x29), modeChanges);
    EXPECT_LT(r.Now() - before, 100u);
}

// An entry for a command that only reads leaves the handset online, whether the probe finds it
// in DM mode or the whole entry brings it there; it still reads the software version.
TEST(DmEntryFast, AReadOnlyEntryLeavesTheHandsetOnline)
{
    struct Case {
        const char* name;
        sim::HandsetConfig cfg;
    };
    const Case cases[] = {
        {"in DM mode", Handset(sim::Mode::Dm, 38400, true)},
        {"in modem mode", Handset(sim::Mode::Modem, 38400, true)},
        {"in DM mode at 115200", Handset(sim::Mode::Dm, 115200, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.cfg);
        r.ctx.progress.OpenProgress();
        const auto before = r.Now();
        EXPECT_EQ(r.Link().EnterDmModeFast(0, false), 1);
        EXPECT_EQ(r.Handset().RequestCount(0x29), 0) << "no offline request";
        EXPECT_EQ(r.Handset().RequestCount(0x0C), 0) << "no wait for the offline state";
        EXPECT_NE(r.Handset().State().status.rxState, 6);
        EXPECT_EQ(r.ctx.shared.softwareVersion, "TN6200V1");
        EXPECT_EQ(r.Link().HandsetModeNow(), CDiagLink::HandsetMode::AsFound);
        if (c.cfg.startMode == sim::Mode::Dm && c.cfg.dmBaud == 38400) {
            EXPECT_LT(r.Now() - before, 100u) << "the probe and the version query only";
        }
        // The next entry of a job takes it offline as before.
        r.Link().ClosePort();
        EXPECT_EQ(r.Link().EnterDmModeFast(0), 1);
        EXPECT_EQ(r.Handset().State().status.rxState, 6);
    }
}

// Every handset that the probe does not find in DM mode at the port's speed ends as the whole
// entry leaves it.
TEST(DmEntryFast, AnyOtherHandsetGetsTheWholeEntryWithItsOutcome)
{
    using A = sim::FaultRule::Action;
    struct Case {
        const char* name;
        sim::HandsetConfig cfg;
    };
    auto makerOnly = Handset(sim::Mode::Modem, 38400, true);
    makerOnly.makerAtOnly = true;
    auto silent = Handset(sim::Mode::Dm, 38400, false);
    silent.faults.push_back({-1, 0, -1, A::Drop, 0});
    auto garbage = Handset(sim::Mode::Dm, 38400, false);
    garbage.faults.push_back({-1, 0, -1, A::CorruptFcs, 0});
    auto noVersion = Handset(sim::Mode::Dm, 38400, false);
    noVersion.faults.push_back({0x00, 0, -1, A::Drop, 0});
    auto stuck = Handset(sim::Mode::Dm, 38400, false);
    stuck.offlineIgnored = true;
    const Case cases[] = {
        {"modem mode", Handset(sim::Mode::Modem, 38400, true)},
        {"only the maker's AT command", makerOnly},
        {"DM mode at 115200", Handset(sim::Mode::Dm, 115200, true)},
        {"silent", silent},
        {"answers garbage", garbage},
        {"never answers the version", noVersion},
        {"never goes offline", stuck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig whole(c.cfg);
        const int expected = whole.Link().EnterDmMode(0);
        Rig fast(c.cfg);
        EXPECT_EQ(fast.Link().EnterDmModeFast(0), expected);
        EXPECT_EQ(fast.Handset().AtLog(), whole.Handset().AtLog());
        EXPECT_EQ(fast.Handset().CurrentMode(), whole.Handset().CurrentMode());
        EXPECT_EQ(fast.Handset().DmBaud(), whole.Handset().DmBaud());
        EXPECT_EQ(fast.Handset().State().status.rxState, whole.Handset().State().status.rxState);
        EXPECT_EQ(fast.h.line.IsOpen(), whole.h.line.IsOpen());
        EXPECT_EQ(fast.ctx.shared.softwareVersion, whole.ctx.shared.softwareVersion);
        if (expected == 1) {
            EXPECT_EQ(fast.PcBaud(), whole.PcBaud());
        }
    }
}

TEST(SwitchDmBaud, ThreeOutcomes)
{
    using A = sim::FaultRule::Action;
    struct Case {
        const char* name;
        sim::HandsetConfig cfg;
        int result;
        std::uint32_t pcBaud;
        bool open;
    };
    auto ignores = Handset(sim::Mode::Dm, 38400, true);
    ignores.faults.push_back({0x5C, 0, -1, A::Drop, 0});
    auto lost = Handset(sim::Mode::Dm, 38400, true);
    lost.faults.push_back({-1, 0, -1, A::Drop, 0});
    const Case cases[] = {
        {"handset ignores the request: both stay at 38400", ignores, 1, 38400, true},
        {"handset switches: the PC follows", Handset(sim::Mode::Dm, 38400, true), 1, 115200, true},
        {"handset lost: port closed", lost, 0, 38400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.cfg);
        ASSERT_EQ(r.Link().OpenPort(0), 1);
        EXPECT_EQ(r.Link().SwitchDmBaud115200(), c.result);
        EXPECT_EQ(r.Link().m_Comm.m_Settings.dwBaudRate, c.pcBaud);
        EXPECT_EQ(r.h.line.IsOpen(), c.open);
        if (c.open) {
            EXPECT_EQ(r.PcBaud(), c.pcBaud);
        }
    }
}

} // namespace
} // namespace tn6200
