// The handset's download mode seen from the PC side through the transport: the NOR commands
// and their acknowledgements, NAKs for malformed requests, the NAND commands with their strict
// echoes, geometry and bad blocks, the data-area erase, and the restart after a reset.
#include "sim/test_image.h"
#include "support/rig.h"
#include "tn6200/dadared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rig {
    test::TestPlatform p;
    test::HandsetLine h;
    DADAred link{&p.env};
    diag_req_type req{};
    diag_rsp_type rsp{};

    explicit Rig(sim::HandsetConfig cfg = {}) : h(p, std::move(cfg))
    {
        link.CommOpen(COM1, 38400);
        EXPECT_EQ(Ask({0x3A}, 0), (Bytes{0x3A}));
    }
    // The reply's payload, or empty when none came.
    Bytes Ask(const Bytes& request, int mode = DADAred::kModeDload)
    {
        std::copy(request.begin(), request.end(), req.bytes);
        const int r = link.GetPacket(&req, &rsp, static_cast<int>(request.size()), 1000, mode);
        if (r != 1 && r != 2)
            return {};
        return Bytes(rsp.bytes, rsp.bytes + link.LastResponseLength() - 2);
    }
    static Bytes Burn(std::uint32_t offset, std::uint8_t units, const Bytes& data, std::size_t length = 2054)
    {
        Bytes b(length, 0x1A);
        b[0] = 0x23;
        b[1] = static_cast<std::uint8_t>(offset >> 24);
        b[2] = static_cast<std::uint8_t>(offset >> 16);
        b[3] = static_cast<std::uint8_t>(offset >> 8);
        b[4] = static_cast<std::uint8_t>(offset);
        b[5] = units;
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), length - 6)),
                  b.begin() + 6);
        return b;
    }
    static Bytes Nand(std::uint8_t code, std::uint32_t address, std::size_t length = 20)
    {
        Bytes b(length, 0);
        b[0] = code;
        for (int i = 0; i < 4; ++i)
            b[1 + i] = static_cast<std::uint8_t>(address >> (8 * i));
        b[5] = 1;
        b[19] = 1;
        return b;
    }
    sim::FlashStore& Flash() { return h.handset.State().flash; }
};

const Bytes kAck{0x02};

TEST(DloadMode, NorCommandsAreAcknowledged)
{
    Rig rig;
    EXPECT_EQ(rig.Ask({0x21}), kAck);
    EXPECT_EQ(rig.Ask({0x22}), kAck);
    EXPECT_EQ(rig.Ask({0x25}), kAck);
    Bytes first(2048);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    EXPECT_EQ(rig.Ask(Rig::Burn(0, 8, first)), kAck);
    EXPECT_EQ(rig.Ask(Rig::Burn(0x800, 1, {1, 2, 3})), kAck);
    EXPECT_EQ(rig.Ask({0x24}), kAck);
    const auto& f = rig.Flash();
    EXPECT_EQ(f.imageLength, 0x900u);
    ASSERT_EQ(f.kept.size(), 0x900u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), f.kept.begin()));
    EXPECT_EQ(f.kept[0x800], 1);
    EXPECT_EQ(f.kept[0x803], 0x1A) << "a unit is stored whole";
    EXPECT_EQ(f.blocksBurned, 2);
    EXPECT_EQ(f.dataErases, 1);
    // Erasing the code area forgets the image.
    EXPECT_EQ(rig.Ask({0x22}), kAck);
    EXPECT_EQ(rig.Flash().imageLength, 0u);
}

TEST(DloadMode, MalformedRequestsAreNaked)
{
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    const Case cases[] = {
        {"burn too short", Rig::Burn(0, 8, {}, 2000), {0x03, 0x00, 0x03}},
        {"no units", Rig::Burn(0, 0, {}), {0x03, 0x00, 0x03}},
        {"nine units", Rig::Burn(0, 9, {}), {0x03, 0x00, 0x03}},
        {"past 4 GiB", Rig::Burn(0xFFFFFF00, 2, {}), {0x03, 0x00, 0x05}},
        {"data erase of 2 bytes", {0x25, 0}, {0x03, 0x00, 0x03}},
        {"unknown command", {0x77}, {0x03, 0x00, 0x06}},
    };
    for (const auto& c : cases) {
        Rig rig;
        EXPECT_EQ(rig.Ask(c.request), c.reply) << c.what;
        EXPECT_EQ(rig.Flash().blocksBurned, 0) << c.what;
    }
    // The long form of the data erase is taken.
    Rig rig;
    Bytes erase(548, 0);
    erase[0] = 0x25;
    EXPECT_EQ(rig.Ask(erase), kAck);
}

TEST(DloadMode, NakByFaultRule)
{
    sim::HandsetConfig cfg;
    sim::FaultRule nak;
    nak.command = 0x23;
    nak.action = sim::FaultRule::Action::Nak;
    nak.nakReason = 0x0007;
    cfg.faults.push_back(nak);
    Rig rig(cfg);
    EXPECT_EQ(rig.Ask(Rig::Burn(0, 1, {9})), (Bytes{0x03, 0x00, 0x07}));
    EXPECT_EQ(rig.Ask(Rig::Burn(0, 1, {9})), kAck);
    EXPECT_EQ(rig.Flash().blocksBurned, 1);
}

TEST(DloadMode, ResetRestartsRunningTheImage)
{
    Rig rig;
    sim::NorImageOptions opts;
    opts.size = 2048;
    opts.versionDir = "TN6200Z9";
    opts.checkHeader = true;
    opts.efsId1 = 7;
    opts.efsId2 = 9;
    const std::string image = sim::NorImageBytes(opts);
    EXPECT_EQ(rig.Ask(Rig::Burn(0, 8, Bytes(image.begin(), image.end()))), kAck);
    EXPECT_EQ(rig.Ask({0x0A, 0, 0, 0, 0}), kAck);
    EXPECT_TRUE(rig.Ask({0x00}, 0).empty()) << "silent while it restarts";
    rig.p.clock.Advance(8000);
    const Bytes version = rig.Ask({0x00}, 0);
    ASSERT_GE(version.size(), 47u);
    EXPECT_EQ(std::string(version.begin() + 39, version.begin() + 47), "TN6200Z9");
    EXPECT_EQ(rig.h.handset.CurrentMode(), sim::Mode::Dm);
    EXPECT_EQ(rig.h.handset.State().resets, 1);
    // The file system reports the image's identification values.
    EXPECT_EQ(rig.h.handset.Config().efs.fsId1, 7);
    EXPECT_EQ(rig.h.handset.Config().efs.fsId2, 9);
}

TEST(DloadMode, ResetComesBackInTheRestartModeOrWaitsForTheOperator)
{
    {
        sim::HandsetConfig cfg;
        cfg.restartMode = sim::Mode::Modem;
        Rig rig(cfg);
        EXPECT_EQ(rig.Ask({0x0A, 0, 0, 0, 0}), kAck);
        rig.p.clock.Advance(8000);
        EXPECT_TRUE(rig.Ask({0x00}, 0).empty()) << "a modem answers no frames";
        EXPECT_EQ(rig.h.handset.CurrentMode(), sim::Mode::Modem);
        EXPECT_EQ(rig.h.handset.Config().efs.fsId1, 0x12) << "an image without a check header keeps the values";
    }
    sim::HandsetConfig cfg;
    cfg.rebootAfterFlashMs = 90000;
    Rig rig(cfg);
    EXPECT_TRUE(rig.h.handset.PortPresent());
    EXPECT_EQ(rig.Ask({0x0A, 0, 0, 0, 0}), kAck);
    rig.p.clock.Advance(1000);
    EXPECT_FALSE(rig.h.handset.PortPresent());
    EXPECT_TRUE(rig.h.line.HungUp()) << "the port is gone while the handset is off";
    rig.p.clock.Advance(90000);
    EXPECT_TRUE(rig.h.handset.PortPresent());
    EXPECT_FALSE(rig.h.line.HungUp());
    rig.link.CommClose();
    ASSERT_TRUE(rig.link.CommOpen(COM1, 38400));
    EXPECT_TRUE(rig.Ask({0x00}, 0).empty()) << "restarting after the operator switched it on";
    rig.p.clock.Advance(8000);
    EXPECT_FALSE(rig.Ask({0x00}, 0).empty());
    EXPECT_EQ(rig.h.handset.State().flash.offAfterFlash, 1);
}

TEST(DloadMode, AHandsetThatNoLongerStartsWaitsForAnImage)
{
    test::TestPlatform p;
    sim::HandsetConfig cfg;
    cfg.startMode = sim::Mode::Download;
    test::HandsetLine h(p, cfg);
    DADAred link{&p.env};
    link.CommOpen(COM1, 115200);
    diag_req_type req{};
    diag_rsp_type rsp{};
    auto ask = [&](const Bytes& request, int mode) {
        std::copy(request.begin(), request.end(), req.bytes);
        const int r = link.GetPacket(&req, &rsp, static_cast<int>(request.size()), 1000, mode);
        return r == 1 || r == 2 ? Bytes(rsp.bytes, rsp.bytes + link.LastResponseLength() - 2) : Bytes{};
    };
    // Only the download protocol is understood: a DM request is refused as an unknown command.
    EXPECT_EQ(ask({0x00}, 0), (Bytes{0x03, 0x00, 0x06}));
    // Reset without an image: it comes back waiting in download mode.
    EXPECT_EQ(ask({0x0A, 0, 0, 0, 0}, DADAred::kModeDload), kAck);
    p.clock.Advance(cfg.restartMs + 1);
    EXPECT_EQ(ask({0x21}, DADAred::kModeDload), kAck);
    EXPECT_EQ(h.handset.CurrentMode(), sim::Mode::Download);
    // Given an image, it starts it.
    EXPECT_EQ(ask(Rig::Burn(0, 8, Bytes(2048, 0x11)), DADAred::kModeDload), kAck);
    EXPECT_EQ(ask({0x0A, 0, 0, 0, 0}, DADAred::kModeDload), kAck);
    p.clock.Advance(cfg.restartMs + 1);
    EXPECT_EQ(ask({0x00}, 0).at(0), 0x00);
    EXPECT_EQ(h.handset.CurrentMode(), sim::Mode::Dm);
}

TEST(DloadMode, DataEraseBringsBackTheFactoryCode)
{
    sim::HandsetConfig cfg;
    cfg.spc = "314159";
    Rig rig(cfg);
    rig.h.handset.State().security.spcUnlocked = true;
    rig.h.handset.State().prl.nam[0] = {1, 2};
    EXPECT_EQ(rig.Ask({0x25}), kAck);
    EXPECT_EQ(rig.h.handset.State().security.spc, "000000");
    EXPECT_FALSE(rig.h.handset.State().security.spcUnlocked);
    EXPECT_TRUE(rig.h.handset.State().prl.nam[0].empty()) << "no roaming list survives the erase";
}

TEST(DloadMode, NandGeometryStrictEchoesAndBadBlocks)
{
    sim::HandsetConfig cfg;
    cfg.nandBlocks = 8;
    cfg.nandPagesPerBlock = 2;
    cfg.nandPageSize = 512;
    cfg.nandBadBlocks = {3};
    Rig rig(cfg);
    const std::uint32_t block = 2 * 512;
    // Nothing before the initialize.
    EXPECT_EQ(rig.Ask(Rig::Nand(0x34, 0))[1], 1);

    const Bytes init = rig.Ask(Rig::Nand(0x30, 0));
    ASSERT_EQ(init.size(), 20u);
    EXPECT_EQ(init[0], 0x30);
    EXPECT_EQ(init[1], 0);
    EXPECT_EQ(init[7] | init[8] << 8, 8);
    EXPECT_EQ(init[11], 2);
    EXPECT_EQ(init[15] | init[16] << 8, 512);

    struct Step {
        const char* what;
        Bytes request;
        std::uint8_t status;
        std::uint8_t bad;
    };
    Bytes page = Rig::Nand(0x32, block * 1 + 512, 548);
    page[20] = 0xAB;
    const Step steps[] = {
        {"check good block", Rig::Nand(0x34, block * 1), 0, 0},
        {"check bad block", Rig::Nand(0x34, block * 3), 0, 1},
        {"check unaligned", Rig::Nand(0x34, block * 1 + 512), 1, 0},
        {"check past the end", Rig::Nand(0x34, block * 8), 1, 0},
        {"write before erase", page, 1, 0},
        {"erase bad block", Rig::Nand(0x33, block * 3), 1, 0},
        {"erase", Rig::Nand(0x33, block * 1), 0, 0},
        {"write", page, 0, 0},
        {"write the same page again", page, 1, 0},
        {"write a short record", Rig::Nand(0x32, block * 1, 300), 1, 0},
        {"erase again", Rig::Nand(0x33, block * 1), 0, 0},
        {"write after the erase", page, 0, 0},
    };
    for (const auto& s : steps) {
        const Bytes r = rig.Ask(s.request);
        ASSERT_EQ(r.size(), 20u) << s.what;
        EXPECT_EQ(r[0], s.request[0]) << s.what;
        EXPECT_EQ(r[1], s.status) << s.what;
        EXPECT_EQ(r[6], s.bad) << s.what;
    }
    EXPECT_EQ(rig.Flash().pagesWritten, 2u);
    EXPECT_EQ(rig.Flash().nandPages.at(block + 512)[0], 0xAB);
    EXPECT_EQ(rig.Flash().erasedBlocks, (std::vector<std::uint32_t>{1, 1}));
}

TEST(TestImages, LabelsAndFiles)
{
    sim::NorImageOptions nor;
    nor.size = 200;
    nor.versionDir = "TN62ABCD";
    nor.checkHeader = true;
    nor.efsId1 = 5;
    const std::string bytes = sim::NorImageBytes(nor);
    const auto head = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(sim::ImageLabel(head), "TN62ABCD");
    EXPECT_EQ(bytes.substr(0x4C, 8), "ZKEFSCHK");
    EXPECT_EQ(bytes[0x54], 1);
    EXPECT_EQ(bytes[0x56], 5);
    EXPECT_FALSE(sim::ImageLabel(head.first(0x6B)));
    nor.versionDir.clear();
    EXPECT_FALSE(sim::ImageLabel(std::span(reinterpret_cast<const std::uint8_t*>(sim::NorImageBytes(nor).data()),
                                           200)));

    test::TempDir dir;
    sim::NandImageOptions nand;
    nand.size = 528 * 3 + 100;
    nand.versionDir = "TN62NAND";
    std::string error;
    ASSERT_TRUE(sim::WriteNandImage(dir.File("n.bin"), nand, error));
    std::ifstream in(dir.File("n.bin"), std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(file.size(), 528u * 3 + 100);
    EXPECT_EQ(file.substr(0, 528), sim::NandRecordBytes(nand, 0));
    EXPECT_EQ(file.substr(528 * 2, 528), sim::NandRecordBytes(nand, 2));
    EXPECT_EQ(file.substr(528 * 3), sim::NandRecordBytes(nand, 3).substr(0, 100));
    EXPECT_EQ(file[528 * 2], 2);
    EXPECT_EQ(file.substr(0x64, 8), "TN62NAND");
    EXPECT_FALSE(sim::WriteNandImage(dir.File("no/such/n.bin"), nand, error));
}

} // namespace
} // namespace tn6200
