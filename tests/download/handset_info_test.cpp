// The helpers around a download: the software directory name and the model prefix, the
// handset's own port among the system's, and file names of paths.
#include "download/flash_rig.h"

#include "sim/efs.h"

namespace tn6200::test {
namespace {

// A name of at least six characters beginning TN62 makes CheckModelPrefix give 6, whatever its
// case, since the name is upper-cased first. TN62 and TN621 are too short and T85KPV05 has another
// prefix, so these give 0.
TEST(VersionDir, UpperCaseAndModelPrefix)
{
    struct Case {
        const char* reported; // a shorter name ends in zero bytes
        const char* dir;
        int modelCheck;
    };
    const Case cases[] = {
        {"TN6200V1", "TN6200V1", 6}, {"tn62abcd", "TN62ABCD", 6}, {"TN62", "TN62", 0},
        {"TN621", "TN621", 0},       {"TN6210", "TN6210", 6},     {"T85KPV05", "T85KPV05", 0},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.versionDir = std::string(c.reported);
        cfg.versionDir.resize(8, '\0');
        FlashRig rig(cfg);
        rig.Connect();
        EXPECT_EQ(rig.ctx.dl.ReadVersionDir(), c.dir) << c.reported;
        EXPECT_EQ(rig.ctx.dl.CheckModelPrefix(), c.modelCheck) << c.reported;
    }
    // No answer: empty, and the model check fails.
    FlashRig rig;
    // The rig never calls Connect, so the port stays closed and no request gets an answer.
    EXPECT_EQ(rig.ctx.dl.ReadVersionDir(), "");
    EXPECT_EQ(rig.ctx.dl.CheckModelPrefix(), 0);
}

// The tag is the directory name, an underscore and the first maker value in at least two digits.
// 0x1FF comes out as 255, and a 6-byte buffer holds five characters and the terminator.
TEST(VersionTag, DirectoryAndRevision)
{
    struct Case {
        std::uint32_t revision;
        std::size_t buffer;
        const char* tag;
    };
    const Case cases[] = {
        {7, 15, "TN6200V1_07"}, {42, 15, "TN6200V1_42"}, {0x1FF, 15, "TN6200V1_255"}, {7, 6, "TN620"},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg;
        cfg.efs.makerValues[0] = c.revision;
        FlashRig rig(cfg);
        rig.Connect();
        char buffer[16];
        // The 'x' fill shows any byte written past the size passed in. buffer[15] must stay 'x',
        // because every case passes 15 or less.
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        ASSERT_EQ(rig.ctx.dl.ReadVersionTag(buffer, c.buffer), 1);
        EXPECT_STREQ(buffer, c.tag);
        EXPECT_EQ(buffer[15], 'x');
    }
    // No answer to either request: 0, the buffer as it was.
    sim::HandsetConfig noMaker;
    noMaker.faults.push_back(Drop(0xFA, -1));
    // Unconnected, neither request is answered; connected, only the maker request is lost. In both
    // passes nothing is written, so an answered version request alone is not enough.
    for (bool versionAnswered : {false, true}) {
        FlashRig rig(noMaker);
        if (versionAnswered)
            rig.Connect();
        char buffer[16] = "unchanged";
        EXPECT_EQ(rig.ctx.dl.ReadVersionTag(buffer), 0);
        EXPECT_STREQ(buffer, "unchanged");
    }
}

TEST(FolderCommand, MakesTheFolder)
{
    FlashRig rig;
    rig.Connect();
    EXPECT_TRUE(rig.ctx.dl.SendFolderCommand("mi_musica"));
    EXPECT_EQ(sim::Efs(rig.Handset()).KindOf("mi_musica"), sim::NodeKind::Dir);
    FlashRig closed;
    // This rig is never connected, so the command cannot go out and false comes back.
    EXPECT_FALSE(closed.ctx.dl.SendFolderCommand("mi_musica"));
}

TEST(PhoneDiagPort, FirstEntryNamingThePortDecides)
{
    struct Case {
        std::vector<std::string> friendly;
        int index;
        int result;
    };
    // The index is zero-based, so 2 looks for COM3. The modem on COM4 and a plain communications
    // port on COM3 both give 0.
    const Case cases[] = {
        {{"ZK CDMA USB Modem (COM3)"}, 2, 1},
        {{"ZK MCCI Diagnostics (COM3)"}, 2, 1},
        {{"Communications Port (COM3)"}, 2, 0},
        {{"ZK CDMA USB Modem (COM4)"}, 2, 0},
        // COM1 is found inside COM12's name first.
        {{"Communications Port (COM12)", "ZK CDMA USB Modem (COM1)"}, 0, 0},
        {{"ZK CDMA USB Modem (COM12)", "Communications Port (COM1)"}, 0, 1},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        FlashRig rig;
        int n = 0;
        for (const auto& f : c.friendly) {
            platform::ListedPort port;
            port.devicePath = "/dev/ttyUSB" + std::to_string(n++);
            port.description = f.substr(0, f.find(" ("));
            rig.p.portList.ports.push_back(port);
            // For "ZK CDMA USB Modem (COM3)", com is "3)", so the profile key becomes COM3. It
            // maps to the device path this entry was listed under.
            const auto com = f.substr(f.find("(COM") + 4);
            rig.p.profile.WriteString("Ports", "COM" + com.substr(0, com.size() - 1), port.devicePath);
        }
        EXPECT_EQ(rig.ctx.dl.IsPhoneDiagPort(c.index), c.result) << (c.friendly.empty() ? "" : c.friendly[0]);
    }
    // A listing that fails leaves the port unknown.
    FlashRig rig;
    rig.p.portList.failure = "sp_list_ports failed. (err=1)";
    EXPECT_EQ(rig.ctx.dl.IsPhoneDiagPort(0), 0);
}

// A trailing separator leaves an empty name, and a path with no separator is upper-cased whole.
TEST(FileNameOfPath, AfterTheLastSeparatorInUpperCase)
{
    EXPECT_EQ(CDLCommon::FileNameOfPath("/home/tech/images/tn6200v2.bin"), "TN6200V2.BIN");
    EXPECT_EQ(CDLCommon::FileNameOfPath("/home/tech/images/"), "");
    EXPECT_EQ(CDLCommon::FileNameOfPath("plain.bin"), "PLAIN.BIN");
}

} // namespace
} // namespace tn6200::test
