// The firmware upgrade, the board download and the BIN download against the in-process handset:
// what the handset holds afterwards, what the PC keeps, and the error numbers of the checks and
// steps that fail.
#include "jobs/upgrade_download.h"

#include "api/context.h"
#include "api/job_wrappers.h"
#include "download/dl_common.h"
#include "download/dload_packets.h"
#include "jobs/upgrade_rig.h"
#include "nv/backup_file.h"
#include "sim/efs.h"
#include "sim/efs_fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tn6200 {
namespace {

using test::UpgradeRig;

std::uintmax_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

TEST(FullUpgrade, FlashesAndGivesBackEverythingTheHandsetHeld)
{
    UpgradeRig r;
    r.GiveHandsetItsOwnThings();
    const auto before = sim::Holdings(r.Handset());
    const std::string image = r.NorImage("TN6200V2.BIN");

    const JobOutcome up = r.ctx.upgrade.Upgrade(r.Args(2, image));
    ASSERT_EQ(up.result, 1);

    auto& flash = r.Handset().State().flash;
    EXPECT_EQ(flash.runningDir, "TN6200V2");
    EXPECT_EQ(flash.dataErases, 1) << "the image has no check header: the data area goes";
    const auto after = sim::Holdings(r.Handset());
    EXPECT_EQ(sim::Differences(before, after), "");
    // The NV backup file stays in the backup folder; the tree and PRL copies are gone.
    const std::string nvFile = up.Made(file_role::kNvBackup);
    EXPECT_EQ(std::filesystem::path(nvFile).parent_path(), r.backup.path);
    EXPECT_GE(FileSize(nvFile), std::uintmax_t{kFullBackupFileSize});
    EXPECT_EQ(r.BackupFolderEntries(), std::vector<std::string>{std::filesystem::path(nvFile).filename().string()});
    EXPECT_TRUE(up.kept.empty());
    EXPECT_EQ(r.Handset().State().resets, 2) << "the flash's reset and the closing one";
}

TEST(FullUpgrade, EqualFileSystemIdsKeepTheDataAreaAndWriteNoTree)
{
    UpgradeRig r;
    r.GiveHandsetItsOwnThings();
    const auto before = sim::Holdings(r.Handset());
    sim::NorImageOptions o;
    o.checkHeader = true;
    o.efsId1 = 0x12; // the handset's own values
    o.efsId2 = 0x34;
    ASSERT_EQ(r.ctx.upgrade.Upgrade(r.Args(2, r.NorImage("tn6200v3.bin", o))).result, 1) << "lower case passes";
    EXPECT_EQ(r.Handset().State().flash.dataErases, 0);
    EXPECT_EQ(r.Handset().State().flash.codeErases, 1);
    EXPECT_EQ(sim::Differences(before, sim::Holdings(r.Handset())), "");
}

TEST(FullUpgrade, AHostPrlIsWrittenInPlaceOfTheHandsetsOwn)
{
    UpgradeRig r;
    r.GiveHandsetItsOwnThings();
    const auto prl = sim::UsedPrl(260, 9);
    const std::string prlPath = r.dir.File("host.prl");
    std::ofstream(prlPath, std::ios::binary).write(reinterpret_cast<const char*>(prl.data()),
                                                   static_cast<std::streamsize>(prl.size()));
    auto args = r.Args(2, r.NorImage("TN6200V2.BIN"));
    args.prlPath = prlPath;
    args.prlSlot = 1;
    ASSERT_EQ(r.ctx.upgrade.Upgrade(args).result, 1);
    EXPECT_EQ(r.Handset().State().prl.nam[1], prl);
    EXPECT_TRUE(r.Handset().State().prl.nam[0].empty()) << "the erase took NAM 1's list; nobody gave it back";
}

TEST(FullUpgrade, AFailedPrlRestoreLeavesTheListOnThePcAndNamesIt)
{
    sim::HandsetConfig cfg;
    // The first PRL block written after the flash is refused.
    cfg.faults.push_back({0x48, 0, -1, sim::FaultRule::Action::BadCommand});
    UpgradeRig r(cfg);
    r.GiveHandsetItsOwnThings();
    const auto prl0 = r.Handset().State().prl.nam[0];
    const JobOutcome up = r.ctx.upgrade.Upgrade(r.Args(2, r.NorImage("TN6200V2.BIN")));
    EXPECT_EQ(up.result / 1000, 118);
    const auto kept = up.AllKept(file_role::kKeptPrl);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(test::ReadFileText(kept[0]), std::string(prl0.begin(), prl0.end()));
    EXPECT_FALSE(up.Made(file_role::kNvBackup).empty());
}

TEST(FullUpgrade, ANandImageIsRefusedBeforeTheHandsetIsTouched)
{
    UpgradeRig r;
    const std::string path = r.dir.File("TN6200N1.BIN");
    std::ofstream(path).put('x');
    ASSERT_EQ(::truncate(path.c_str(), 32 << 20), 0);
    EXPECT_EQ(r.ctx.upgrade.Upgrade(r.Args(2, path)).result, 124000);
    EXPECT_EQ(r.Handset().TotalRequests(), 0);
}

// Checks that end the job before anything is flashed, each with its number.
TEST(ImageJobs, RefusalsBeforeTheFlash)
{
    struct Case {
        const char* what;
        std::int16_t mode;
        const char* imageName; // nullptr: no file
        const char* handsetDir;
        int expected;
    };
    const Case cases[] = {
        {"missing image", 2, nullptr, "TN6200V1", 0},
        {"missing image, stepped", 0, nullptr, "TN6200V1", 0},
        {"name of another model", 2, "ZZ6200V2.BIN", "TN6200V1", 121000},
        {"name under 8 characters", 2, "TN62.B", "TN6200V1", 121000},
        {"handset of another model", 2, "TN6200V2.BIN", "XY9900V1", 121000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.versionDir = c.handsetDir;
        UpgradeRig r(cfg);
        const std::string image = c.imageName != nullptr ? r.NorImage(c.imageName) : r.dir.File("TN6200V9.BIN");
        EXPECT_EQ(r.ctx.upgrade.Upgrade(r.Args(c.mode, image)).result, c.expected);
        EXPECT_EQ(r.Handset().State().flash.codeErases, 0);
    }
}

// A flow that runs a script writes the key files: without real ones or placeholders asked for,
// it stops at its first step before the handset is touched.
TEST(ImageJobs, NoKeyFilesStopsAFlowWithAScriptBeforeTheHandset)
{
    enum class Flow { Upgrade, Board };
    struct Case {
        const char* what;
        Flow flow;
        std::int16_t mode;
        int expected;
    };
    const Case cases[] = {
        {"full upgrade", Flow::Upgrade, 2, 109070},
        {"stepped upgrade", Flow::Upgrade, 0, 101070},
        {"board download", Flow::Board, 0, 101070},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpgradeRig r;
        r.p.profile.WriteString("Resources", "Placeholders", "0");
        auto args = r.Args(c.mode, r.NorImage("TN6200V2.BIN"));
        args.scriptPath = r.dir.File("carrier.scr");
        std::ofstream(args.scriptPath) << "NV_WRITE CALL_BEEP 1\n";
        const int before = r.Handset().TotalRequests();
        const JobOutcome out = c.flow == Flow::Upgrade ? r.ctx.upgrade.Upgrade(args) : r.ctx.upgrade.BoardDownload(args);
        EXPECT_EQ(out.result, c.expected);
        EXPECT_EQ(r.Handset().TotalRequests(), before);
        EXPECT_EQ(r.Handset().State().flash.codeErases, 0);
    }
}

// Failing steps of the full upgrade, one of each family, and what the PC keeps.
TEST(FullUpgrade, AFailingStepGivesItsNumberAndKeepsTheCopies)
{
    struct Case {
        const char* what;
        sim::FaultRule fault;
        int location;
        bool flashed;
    };
    const Case cases[] = {
        {"no DM mode", {-1, 0, -1, sim::FaultRule::Action::Drop}, 109000, false},
        {"NV read refused", {0x26, 0, -1, sim::FaultRule::Action::Drop}, 110000, false},
        {"initialize refused", {0x21, 0, -1, sim::FaultRule::Action::Nak, 1}, 112000, false},
        {"NV write unanswered", {0x27, 0, -1, sim::FaultRule::Action::Drop}, 117000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.faults.push_back(c.fault);
        UpgradeRig r(cfg);
        r.GiveHandsetItsOwnThings();
        const auto before = sim::Holdings(r.Handset());
        const JobOutcome up = r.ctx.upgrade.Upgrade(r.Args(2, r.NorImage("TN6200V2.BIN")));
        const int result = up.result;
        EXPECT_EQ(result / 1000 * 1000, c.location) << result;
        EXPECT_EQ(r.Handset().State().flash.codeErases > 0, c.flashed);
        if (c.flashed) {
            // The NV items are in their backup file; the tree is still in the backup folder.
            EXPECT_GE(FileSize(up.Made(file_role::kNvBackup)), std::uintmax_t{kFullBackupFileSize});
            EXPECT_FALSE(up.Kept(file_role::kKeptEfsTree).empty());
        } else if (c.location != 109000 && c.location != 110000) {
            EXPECT_EQ(sim::Differences(before, sim::Holdings(r.Handset())), "");
        }
    }
}

TEST(FullUpgrade, AHandsetThatDoesNotComeBackFailsWith113)
{
    sim::HandsetConfig cfg;
    cfg.restartMs = 10'000'000;
    UpgradeRig r(cfg);
    const std::string image = r.NorImage("TN6200V2.BIN");
    const std::uint64_t start = r.Now();
    const JobOutcome up = r.ctx.upgrade.Upgrade(r.Args(2, image));
    EXPECT_EQ(up.result / 1000, 113);
    EXPECT_FALSE(up.Made(file_role::kNvBackup).empty());
    EXPECT_FALSE(up.Kept(file_role::kKeptEfsTree).empty());
    // A handset silent with its port present: each DM entry ends after a minute without a byte,
    // the reconnection at its five-minute deadline (plus the entry under way then), not after
    // thirty whole entries.
    EXPECT_LT(r.Now() - start, 9u * 60 * 1000) << "ms on the job's clock";
}

// The Brew content writer of the stepped jobs finds the package beside the library: one whose
// version text is the handset's own leaves the handset's Brew files alone.
void BrewPackageLikeTheHandsets(UpgradeRig& r)
{
    const auto version = sim::Efs(r.Handset()).GetFile("/brew/version.txt");
    ASSERT_TRUE(version.has_value());
    std::filesystem::create_directories(r.dir.File("brew_script/brew"));
    std::ofstream(r.dir.File("brew_script/brew/version.txt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(version->data()), static_cast<std::streamsize>(version->size()));
}

TEST(SteppedUpgrade, RecordsItsStepsAndGivesTheHostTheNewVersion)
{
    UpgradeRig r;
    BrewPackageLikeTheHandsets(r);
    r.BecomeHost();
    const JobOutcome up = r.ctx.upgrade.Upgrade(r.Args(0, r.NorImage("TN6200V2.BIN")));
    ASSERT_EQ(up.result, 1);
    EXPECT_EQ(r.Steps(), (std::vector<std::string>{"DXX01", "DXX05", "DownLoadThreadProc", "DXX21", "DXX02", "DXX06"}));
    EXPECT_STREQ(r.version, "TN6200V2_03");
    EXPECT_EQ(up.version, "TN6200V2_03");
    EXPECT_EQ(r.Handset().State().flash.runningDir, "TN6200V2");
    EXPECT_GE(FileSize(up.Made(file_role::kNvBackup)), std::uintmax_t{kFullBackupFileSize});
}

TEST(SteppedUpgrade, AHandsetThatDoesNotComeBackIsRebootedByTheOperator)
{
    sim::HandsetConfig cfg;
    cfg.rebootAfterFlashMs = 200000; // past the restart wait and the 60 rounds of the port reopening
    UpgradeRig r(cfg);
    BrewPackageLikeTheHandsets(r);
    ASSERT_EQ(r.ctx.upgrade.Upgrade(r.Args(1, r.NorImage("TN6200V2.BIN"))).result, 1);
    EXPECT_EQ(r.Handset().State().flash.offAfterFlash, 1);
    bool asked = false;
    for (const auto& m : r.op.Of(RecordingOperator::Kind::MessageBox))
        asked = asked || (m.text == "Please reboot phone COM1. \nAnd then Press Button" && m.caption == "DM Change Error COM1");
    EXPECT_TRUE(asked);

    // One that stays off past the operator's wait as well fails with 601000.
    sim::HandsetConfig never;
    never.rebootAfterFlashMs = 10'000'000;
    UpgradeRig gone(never);
    BrewPackageLikeTheHandsets(gone);
    const JobOutcome lost = gone.ctx.upgrade.Upgrade(gone.Args(1, gone.NorImage("TN6200V2.BIN")));
    EXPECT_EQ(lost.result, 601000);
    EXPECT_FALSE(lost.Made(file_role::kNvBackup).empty()) << "the NV items are on the PC";
}

TEST(BoardDownload, NorBoardsGetTheToneAndNandBoardsDoNot)
{
    UpgradeRig r;
    BrewPackageLikeTheHandsets(r);
    const std::string eri = r.dir.File("eri.bin");
    std::ofstream(eri) << "roaming indicators";
    auto args = r.Args(0, r.NorImage("TN6200V2.BIN"));
    args.eriPath = eri;
    ASSERT_EQ(r.ctx.upgrade.BoardDownload(args).result, 1);
    const auto tone = sim::Efs(r.Handset()).GetFile("/1kHz_0dB_LR_128k.mp3");
    ASSERT_TRUE(tone.has_value());
    EXPECT_GT(tone->size(), 80000u);
    EXPECT_EQ(sim::Efs(r.Handset()).GetFile("/eri/eri.bin"), std::vector<std::uint8_t>(std::begin("roaming indicators"), std::end("roaming indicators") - 1));
    bool titled = false;
    for (const auto& c : r.op.Of(RecordingOperator::Kind::Progress))
        titled = titled || c.progress.title == "COM1: Board DL";
    EXPECT_TRUE(titled);
    EXPECT_EQ(r.Handset().State().resets, 1) << "no reset at the end";
}

TEST(BinDownload, FlashesWithTheNvItemsKept)
{
    UpgradeRig r;
    const JobOutcome bin = r.ctx.bin.BinDownload(CallerInfo{2, 0, 0, 0, 0xFFFF}, "", r.NorImage("tn6200v2.bin"), 0);
    ASSERT_EQ(bin.result, 1);
    EXPECT_EQ(r.Handset().State().flash.runningDir, "TN6200V2");
    EXPECT_TRUE(r.ctx.shared.aKeySwitch);
    EXPECT_EQ(r.ctx.dl.m_bImageLoaded, 0) << "the image is read anew for every BIN download";
    EXPECT_GE(FileSize(bin.Made(file_role::kNvBackup)), std::uintmax_t{kFullBackupFileSize});

    UpgradeRig other;
    EXPECT_EQ(other.ctx.bin.BinDownload(CallerInfo{2, 0, 0, 0, 0xFFFF}, "", other.NorImage("XX6200V2.BIN"), 0).result, 201000);
    // Caller mode 0 does not test the file first: a missing one fails to load.
    EXPECT_EQ(other.ctx.bin.BinDownload(CallerInfo{0, 0, 0, 0, 0xFFFF}, "", other.dir.File("TN6200V9.BIN"), 0).result, 201020);
    EXPECT_EQ(other.Handset().TotalRequests(), 0);
}

} // namespace
} // namespace tn6200

namespace tn6200 {
namespace {

using test::UpgradeRig;

// A copy a run kept is the only place the handset's things may be: a later run of the same
// handset neither removes nor replaces it, and does not start while it waits.
TEST(ImageJobsKeepWhatTheyFound, ASecondFullUpgradeLeavesTheFirstOnesCopiesAlone)
{
    sim::HandsetConfig cfg;
    cfg.faults.push_back({0x48, 0, -1, sim::FaultRule::Action::BadCommand}); // no PRL is taken back
    UpgradeRig r(cfg);
    r.GiveHandsetItsOwnThings();
    const auto prl0 = r.Handset().State().prl.nam[0];
    const std::string image = r.NorImage("TN6200V2.BIN");
    const JobOutcome first = r.ctx.upgrade.Upgrade(r.Args(2, image));
    ASSERT_EQ(first.result / 1000, 118);
    const auto keptPrl = first.AllKept(file_role::kKeptPrl);
    ASSERT_EQ(keptPrl.size(), 2u);
    const std::string keptTree = first.Kept(file_role::kKeptEfsTree);
    ASSERT_FALSE(keptTree.empty());
    const auto treeFiles = r.BackupFolderEntries();

    r.Handset().Config().faults.clear();
    const int requests = r.Handset().TotalRequests();
    const JobOutcome second = r.ctx.upgrade.Upgrade(r.Args(2, image));
    EXPECT_EQ(second.result, 125000);
    EXPECT_EQ(r.Handset().TotalRequests(), requests) << "refused before the handset is touched";
    EXPECT_EQ(second.AllKept(file_role::kKeptPrl), keptPrl);
    EXPECT_EQ(second.Kept(file_role::kKeptEfsTree), keptTree);
    EXPECT_EQ(test::ReadFileText(keptPrl[0]), std::string(prl0.begin(), prl0.end()));
    EXPECT_EQ(r.BackupFolderEntries(), treeFiles);
    for (const char* named : {"prl write", "efs restore", "prl0.prl", "Efs_COM1"})
        EXPECT_NE(second.reason.find(named), std::string::npos) << named << ": " << second.reason;
}

// Only a NAM the handset says holds no list goes without one; a list that could not be read
// stops the full upgrade before anything is erased.
TEST(ImageJobsKeepWhatTheyFound, APrlThatCouldNotBeReadStopsTheFullUpgradeBeforeTheFlash)
{
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        bool secondNamEmpty;
        int result;
    };
    using A = sim::FaultRule::Action;
    const Case cases[] = {
        {"every PRL read unanswered", {{0x49, 0, -1, A::Drop}}, false, 126035},
        {"a block of the list refused", {{0x49, 1, -1, A::BadCommand}}, false, 126035},
        {"the second NAM holds no list", {}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.faults = c.faults;
        UpgradeRig r(cfg);
        r.GiveHandsetItsOwnThings();
        if (c.secondNamEmpty)
            r.Handset().State().prl.nam[1].clear();
        const auto before = sim::Holdings(r.Handset());
        EXPECT_EQ(r.ctx.upgrade.Upgrade(r.Args(2, r.NorImage("TN6200V2.BIN"))).result, c.result);
        r.Handset().Config().faults.clear();
        EXPECT_EQ(r.Handset().State().flash.codeErases, c.result == 1 ? 1 : 0);
        EXPECT_EQ(sim::Differences(before, sim::Holdings(r.Handset())), "");
    }
}

// A NAND flash leaves the data area but the handset restarts locked: the write-back unlocks it
// and every item read comes back.
TEST(ImageJobsKeepWhatTheyFound, ANandBinDownloadWritesEveryItemBack)
{
    sim::HandsetConfig cfg;
    cfg.nandBlocks = 2060;
    cfg.spc = "271828";
    UpgradeRig r(cfg);
    const std::string nand = r.LoadNand(64, 33554432);
    const std::string image = r.dir.File("TN6200N1.BIN");
    std::filesystem::rename(nand, image);
    const auto before = r.Handset().State().nv.items;
    const JobOutcome bin = r.ctx.bin.BinDownload(CallerInfo{2, 0, 0, 0, 0xFFFF}, "271828", image, 0);
    ASSERT_EQ(bin.result, 1) << r.ctx.shared.scriptErrors.size();
    EXPECT_EQ(r.Handset().State().flash.runningDir, "TN6200N1");
    for (int nam : {0, 1})
        EXPECT_EQ(r.Handset().State().nv.items.at(sim::NvStore::Key(25, nam)), before.at(sim::NvStore::Key(25, nam)));
}

// Each job starts from the same state: a board download (which reads no protected items)
// before a refurbish in the same library leaves the refurbish reading its keys.
TEST(ImageJobsKeepWhatTheyFound, AnEarlierJobDoesNotShapeTheNext)
{
    UpgradeRig r;
    BrewPackageLikeTheHandsets(r);
    const std::string image = r.NorImage("TN6200V2.BIN");
    const JobOutcome board = RunJob(r.ctx, kSilentRule, [&](Context& c) {
        auto args = r.Args(0, image);
        return c.upgrade.BoardDownload(args);
    });
    ASSERT_EQ(board.result, 1);
    for (int nam : {0, 1})
        r.Handset().State().nv.items.at(sim::NvStore::Key(25, nam))[1] ^= 0x5A; // the handset's own key
    const auto keys = r.Handset().State().nv.items;
    const JobOutcome refurbish =
        RunJob(r.ctx, kSilentRule, [](Context& c) { return c.refurbish.Refurbish(CallerInfo{2, 0, 0, 0, 0xFFFF}, "", ""); });
    ASSERT_EQ(refurbish.result, 1);
    EXPECT_EQ(r.Handset().State().flash.dataErases, 2);
    for (int nam : {0, 1})
        EXPECT_EQ(r.Handset().State().nv.items.at(sim::NvStore::Key(25, nam)), keys.at(sim::NvStore::Key(25, nam)));
}

// An image file shortened while it is flashed ends the job with the flash step's error and a
// message naming the NV backup file, never the process.
TEST(ImageJobsKeepWhatTheyFound, AnImageShortenedMidFlashFailsTheJobCleanly)
{
    UpgradeRig r;
    sim::NorImageOptions o;
    o.size = 60000;
    const std::string image = r.NorImage("TN6200V2.BIN", o);
    int burns = 0;
    r.Handset().OnRequest([&](sim::Mode mode, const std::uint8_t* bytes, std::size_t size) {
        if (mode == sim::Mode::Download && size > 0 && bytes[0] == dload::kBurn && ++burns == 3) {
            EXPECT_EQ(::truncate(image.c_str(), 100), 0);
        }
    });
    const JobOutcome bin = r.ctx.bin.BinDownload(CallerInfo{2, 0, 0, 0, 0xFFFF}, "", image, 0);
    r.Handset().OnRequest(nullptr);
    EXPECT_EQ(bin.result, upgrade_error::kBinFlash + CDLCommon::kErrBurn);
    EXPECT_EQ(burns, 3);
    const std::string backup = bin.Made(file_role::kNvBackup);
    ASSERT_FALSE(backup.empty());
    EXPECT_NE(bin.reason.find(backup), std::string::npos) << bin.reason;
    EXPECT_NE(bin.reason.find("changed"), std::string::npos) << bin.reason;
}

} // namespace
} // namespace tn6200
