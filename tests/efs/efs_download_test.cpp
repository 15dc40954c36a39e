// Tree copies between the virtual handset and a PC folder: whole and selective reads, whole
// and category writes, their retries and failures, the phone-book patch, and names that would
// lead out of the PC folder.
#include "efs_rig.h"

#include "api/context.h"

#include <gtest/gtest.h>

#include <map>

namespace tn6200 {
namespace {

using test::Bytes;
using test::EfsRig;
using test::Pattern;
using test::PcTree;
using test::Snapshot;
namespace fs = std::filesystem;

// Operation numbers by which the rig counts (Ops), lists (Named) and faults file-system requests.
constexpr std::uint16_t kOpen = 2;
constexpr std::uint16_t kRead = 4;
constexpr std::uint16_t kWrite = 5;

// Builds a handset tree with root files, names holding characters a PC file name cannot hold, an
// empty file and folder, nested folders, brew media and an nvm folder; pbentry.dat is three
// 385-byte records.
void PutUserTree(sim::EfsFileSystem& t)
{
    for (const char* f : {"BT_RM_DEV_DB", "BT Params", "EN_yesno.adapt", "EN_digit.adapt", "other_root.bin"})
        t.PutFile(f, Pattern(40, static_cast<std::uint8_t>(f[1])));
    t.PutFile("pim/pbentry.dat", Pattern(385 * 3, 1));
    t.PutFile("pim/zero.dat", {});
    t.PutFile("odd:dir/a:b", Pattern(10, 2));
    t.PutFile("odd:dir/q?.txt", Pattern(11, 3));
    t.PutFile("x/<in>.txt", Pattern(12, 4));
    t.PutFile("x/\"quoted\".txt", Pattern(13, 5));
    t.PutFile("x/star*.bin", Pattern(3000, 6));
    t.PutFile("x/sub/deep/file.bin", Pattern(700, 7));
    t.PutFile("brew/16452/mp/Aurora.jpg", Pattern(900, 8));
    t.PutFile("brew/16452/mp/mine.jpg", Pattern(901, 9));
    t.PutFile("nvm/nvm/item1", Pattern(8, 10));
    t.MakeDirs("empty");
}

TEST(EfsDownload, WholeTreeReadAndWriteLeaveTheHandsetAsItWas)
{
    EfsRig r;
    PutUserTree(r.Tree());
    CEfsDownload& d = r.Download();
    // The copy goes into "Efs_COM1" under the PC path given, and m_strPcRoot records that folder.
    ASSERT_EQ(d.ReadEfsTree(r.dir.string()), CEfsDownload::kOk);
    EXPECT_EQ(d.m_strPcRoot, r.Pc("Efs_COM1"));

    const std::vector<std::string> expected = {
        "BT Params", "BT_RM_DEV_DB", "EN_digit.adapt", "EN_yesno.adapt", "other_root.bin"};
    std::vector<std::string> rootFiles;
    // Files directly in the handset root land in a "Root" subfolder of the copy.
    for (const auto& e : fs::directory_iterator(r.dir / "Efs_COM1" / "Root"))
        rootFiles.push_back(e.path().filename().string());
    std::sort(rootFiles.begin(), rootFiles.end());
    EXPECT_EQ(rootFiles, expected);
    // Files of the root folder are asked for by their bare names.
    const auto opened = r.Named(kOpen);
    // Root files are opened by their bare names, with no leading slash.
    EXPECT_NE(std::find(opened.begin(), opened.end(), "BT Params"), opened.end());
    // Each character a PC name cannot hold becomes "%" and its decimal ASCII code: ':' 58, '?' 63,
    // '<' 60, '>' 62, '"' 34, '*' 42.
    EXPECT_EQ(r.ReadPc("Efs_COM1/odd%58dir/a%58b"), Pattern(10, 2));
    EXPECT_EQ(r.ReadPc("Efs_COM1/odd%58dir/q%63.txt"), Pattern(11, 3));
    EXPECT_EQ(r.ReadPc("Efs_COM1/x/%60in%62.txt"), Pattern(12, 4));
    EXPECT_EQ(r.ReadPc("Efs_COM1/x/%34quoted%34.txt"), Pattern(13, 5));
    EXPECT_EQ(r.ReadPc("Efs_COM1/x/star%42.bin"), Pattern(3000, 6));
    EXPECT_EQ(r.ReadPc("Efs_COM1/x/sub/deep/file.bin"), Pattern(700, 7));
    EXPECT_TRUE(fs::exists(r.dir / "Efs_COM1" / "pim" / "zero.dat"));
    EXPECT_TRUE(fs::is_directory(r.dir / "Efs_COM1" / "empty"));
    // Both counters total the two brew/16452 files, 900 + 901 = 1801 bytes.
    EXPECT_EQ(d.m_nBrewBytes, 900 + 901);
    EXPECT_EQ(d.m_n16452Bytes, 900 + 901);
    // A second read counts afresh.
    ASSERT_EQ(d.ReadEfsTree(r.dir.string()), CEfsDownload::kOk);
    // The second read starts its counts from zero, so they are 1801 again and not 3602.
    EXPECT_EQ(d.m_nBrewBytes, 900 + 901);

    // WriteEfsTree must restore everything in this snapshot except nvm/nvm and the root file
    // other_root.bin, which keep their new content.
    const auto before = Snapshot(r.Tree());
    // The handset changes: files gone, changed and added, a folder gone.
    r.Tree().PutFile("x/star*.bin", {1, 2, 3});
    r.Tree().PutFile("x/new.txt", {4});
    r.Tree().PutFile("BT Params", Pattern(80, 99));
    r.Tree().PutFile("pim/pbentry.dat", {});
    ASSERT_EQ(r.Efs().EfsUnlink("odd:dir/a:b"), 0);
    ASSERT_EQ(r.Efs().EfsUnlink("odd:dir/q?.txt"), 0);
    ASSERT_EQ(r.Efs().EfsRmdir("odd:dir"), 0);
    ASSERT_EQ(r.Efs().EfsRmdir("empty"), 0);
    ASSERT_EQ(r.Efs().EfsUnlink("brew/16452/mp/mine.jpg"), 0);
    // Folders the whole-tree write leaves alone.
    r.Tree().PutFile("nvm/nvm/item1", {7});
    r.Tree().PutFile("other_root.bin", {7});

    ASSERT_EQ(d.WriteEfsTree(r.dir.string()), CEfsDownload::kOk);
    auto after = Snapshot(r.Tree());
    EXPECT_EQ(after["nvm/nvm/item1"], Bytes{7});
    EXPECT_EQ(after["other_root.bin"], Bytes{7});
    after["nvm/nvm/item1"] = before.at("nvm/nvm/item1");
    after["other_root.bin"] = before.at("other_root.bin");
    // With those two set back, the handset must equal the snapshot: files changed back, removed
    // files and folders (the "%58" names too) made again, x/new.txt gone.
    EXPECT_EQ(after, before);
}

TEST(EfsDownload, ReadGivesNothingToReadForAnEmptyListAndReadsChosenCategories)
{
    EfsRig r;
    r.Tree().PutFile("pim/a.dat", {1});
    r.Tree().PutFile("pim/grp/b.dat", {2});
    r.Tree().PutFile("sms/in.sms", {3});
    CEfsDownload& d = r.Download();
    // Selective mode with no category chosen has nothing to read.
    d.m_bSelective = true;
    EXPECT_EQ(d.ReadEfsTree(r.dir.string()), CEfsDownload::kNothingToRead);

    d.m_ReadCategories[0].chosen = true; // Phone Book
    d.m_ReadCategories[8].chosen = true; // Voice Memo: no such folders on this handset
    ASSERT_EQ(d.ReadEfsTree(r.dir.string()), CEfsDownload::kOk);
    // Both folders of the Voice Memo pair, and the marker naming the handset.
    EXPECT_EQ(PcTree(r.dir / "EFS"), (std::vector<std::string>{"VoiceDB/", "handset.txt", "mVoice/", "pim/", "pim/a.dat",
                                                               "pim/grp/", "pim/grp/b.dat"}));

    // A whole read of a handset without folders: only "/" is listed.
    EfsRig bare;
    bare.Tree().PutFile("lonely.bin", {1});
    // Only "/" is listed, and a root file alone leaves nothing to read.
    EXPECT_EQ(bare.Download().ReadEfsTree(bare.dir.string()), CEfsDownload::kNothingToRead);
}

TEST(EfsDownload, AFileThatFailsTwiceOnReadShowsTheMessageAndEndsTheRead)
{
    struct Case {
        const char* what;
        std::uint16_t op;
        std::int32_t error;
        int times;
        bool drop;
        int result;
        std::size_t boxes;
        bool cRead; // the file after the failing one was read
    };
    // Each case faults /pim/b.dat on one operation, a number of times (-1 for every time), with an
    // error or a dropped reply.
    const Case cases[] = {
        {"fails once", kOpen, 5, 1, false, CEfsDownload::kOk, 0, true},
        {"fails twice", kOpen, 5, 2, false, CEfsDownload::kFileNotRead, 1, false},
        // The handset will not give the file: the read goes on, without claiming it.
        {"open fails twice with 6", kOpen, 6, 2, false, CEfsDownload::kOk, 1, true},
        {"open fails twice with 8", kOpen, 8, 2, false, CEfsDownload::kOk, 1, true},
        {"every read fails with 6", kRead, 6, -1, false, CEfsDownload::kOk, 1, true},
        {"no reply", kOpen, 0, -1, true, CEfsDownload::kFileNotRead, 1, false},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.efs.faults.push_back({"/pim/b.dat", c.op, 0, c.times, c.error, c.drop});
        EfsRig r(cfg);
        for (const char* f : {"a.dat", "b.dat", "c.dat"})
            r.Tree().PutFile(std::string("pim/") + f, {1, 2});
        const int result = r.Download().ReadEfsTree(r.dir.string());
        EXPECT_EQ(result, c.result) << c.what;
        const auto boxes = r.MessageBoxes();
        ASSERT_EQ(boxes.size(), c.boxes) << c.what;
        EXPECT_EQ(fs::exists(r.dir / "Efs_COM1" / "pim" / "c.dat"), c.cRead) << c.what;
        // A file that was not read is no file of the copy, and is not counted.
        EXPECT_EQ(fs::exists(r.dir / "Efs_COM1" / "pim" / "b.dat"), c.boxes == 0) << c.what;
        if (c.boxes == 0) {
            EXPECT_TRUE(r.Download().m_SkippedFiles.empty()) << c.what;
            EXPECT_EQ(r.Download().m_nCopiedFiles, 3) << c.what;
        } else {
            // The skipped entry carries the handset's error, or -1 when the reply was dropped.
            EXPECT_EQ(r.Download().m_SkippedFiles,
                      (std::vector<CEfsDownload::SkippedFile>{{"/pim/b.dat", c.drop ? -1 : c.error}}))
                << c.what;
            if (result == CEfsDownload::kOk) {
                // A read that went on counts only a.dat and c.dat.
                EXPECT_EQ(r.Download().m_nCopiedFiles, 2) << c.what;
            }
        }
        if (result != CEfsDownload::kOk) {
            // The failing file is recorded by its bare name, both on the download and through the
            // progress hooks.
            EXPECT_EQ(r.Download().m_strLastFailFile, "b.dat") << c.what;
            EXPECT_EQ(r.ctx.progress.hooks.lastFailingFile(), "b.dat") << c.what;
        }
        if (!boxes.empty()) {
            // nFileIdx is b.dat's place (1) in the list "//a.dat//b.dat//c.dat", and the PC path
            // appears twice: as text, then as the hex code of each char followed by a space.
            const std::string pc = r.Pc("Efs_COM1/pim/b.dat");
            std::string hex;
            for (char ch : pc) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%x ", static_cast<unsigned>(ch));
                hex += buf;
            }
            EXPECT_EQ(boxes[0].text,
                      "Please Capture this screen, \nGive DLL Developer this \"C:\\ZK Electronics\\ZKDownload\\model\\"
                      "TN6200\\Efs_COM(Num)\" Folder \t\t\t\t\t\t\t\n\nInformation about error\t\nnFileIdx : 1 \n"
                      "FileList : //a.dat//b.dat//c.dat\nPC File : " + pc + " \nPC File : " + hex)
                << c.what;
        }
    }
}

TEST(EfsDownload, ReadFailureInTheRootFolderShowsTheUpgradeText)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    // BT Params fails to open twice with 5; as a file of the root folder its message holds the
    // upgrade text, index 0 and the list "//BT Params".
    cfg.efs.faults.push_back({"BT Params", kOpen, 0, 2, 5, false});
    EfsRig r(cfg);
    r.Tree().PutFile("BT Params", {1});
    r.Tree().MakeDirs("pim");
    EXPECT_EQ(r.Download().ReadEfsTree(r.dir.string()), CEfsDownload::kFileNotRead);
    ASSERT_EQ(r.MessageBoxes().size(), 1u);
    EXPECT_NE(r.MessageBoxes()[0].text.find("and then try Upgrade one more time"), std::string::npos);
    EXPECT_NE(r.MessageBoxes()[0].text.find("nFileIdx : 0 \nFileList : //BT Params\n"), std::string::npos);
}

TEST(EfsDownload, NamesThatWouldLeaveThePcFolderAreRefused)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    // Stray listing entries: names that climb out with "..", ".." as file and as folder, "." as a
    // folder, and "a/b" with a slash inside.
    cfg.efs.strayEntries = {
        {"/pim", "../../escape.txt", 0},
        {"/pim", "..", 0},
        {"/pim", "..", 1},
        {"/", "a/b", 0},
        {"/sms", ".", 1},
        {"/sms", "../../../up", 1},
    };
    EfsRig r(cfg);
    r.Tree().PutFile("pim/good.dat", {1});
    r.Tree().PutFile("sms/in.sms", {2});
    r.Tree().PutFile("escape.txt", {3});
    // Refused names count as failures: the result is kFileNotRead and m_strLastFailFile is set.
    EXPECT_EQ(r.Download().ReadEfsTree(r.dir.string()), CEfsDownload::kFileNotRead);
    EXPECT_FALSE(r.Download().m_strLastFailFile.empty());
    // Everything else was read, each refused name is listed ...
    EXPECT_EQ(r.Download().m_nCopiedFiles, 3);
    std::vector<std::string> refused;
    for (const auto& f : r.Download().m_SkippedFiles) {
        EXPECT_EQ(f.result, CEfsDownload::kUnsafeName) << f.path;
        refused.push_back(f.path);
    }
    std::sort(refused.begin(), refused.end());
    // Each refused path is folder plus name, so "/pim/.." appears twice, once for its file entry
    // and once for its folder entry.
    EXPECT_EQ(refused, (std::vector<std::string>{"/a/b", "/pim/..", "/pim/..", "/pim/../../escape.txt", "/sms/.",
                                                 "/sms/../../../up"}));
    // ... and as the copy is not complete, nothing was made on the PC: not beside the copy, and
    // not the partial copy either.
    EXPECT_TRUE(fs::is_empty(r.dir));
    // The refused names were never asked for.
    for (const auto& path : r.Named(kOpen))
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

TEST(EfsDownload, BrewOnlyReadTakesTheBrewContentOnly)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    cfg.versionDir = "T81KPV01";
    EfsRig r(cfg);
    for (const char* f : {"brew/12513/downloads/intro.wmv", "brew/12513/downloads/intro.txt", "brew/16452/mcf.sig",
                          "brew/16452/mcf.mod", "brew/16452/app.mif", "brew/en/x.bar", "brew/es/y.bar", "brew/xx/z.bar",
                          "brew/4972/app.mod", "pim/p.dat"})
        r.Tree().PutFile(f, {1});
    // On this version the image path "t81kpv05_full.bin" limits the read to brew content;
    // "T81KPV06.bin" below does not.
    r.Download().m_strImagePath = "/images/t81kpv05_full.bin";
    ASSERT_EQ(r.Download().ReadEfsTree(r.dir.string()), CEfsDownload::kOk);
    std::vector<std::string> files;
    for (const auto& p : PcTree(r.dir / "Efs_COM1"))
        if (p.back() != '/')
            files.push_back(p);
    // Only intro.wmv (not intro.txt), app.mif (not mcf.sig or mcf.mod) and the en and es folders
    // (not xx) are copied; pim is skipped.
    EXPECT_EQ(files, (std::vector<std::string>{"brew/12513/downloads/intro.wmv", "brew/16452/app.mif", "brew/en/x.bar",
                                                "brew/es/y.bar"}));
    // brew/4972 is not copied, yet its presence sets m_bBrew4972.
    EXPECT_TRUE(r.Download().m_bBrew4972);

    // Another image reads everything.
    EfsRig all(cfg);
    all.Tree().PutFile("pim/p.dat", {1});
    all.Download().m_strImagePath = "/images/T81KPV06.bin";
    ASSERT_EQ(all.Download().ReadEfsTree(all.dir.string()), CEfsDownload::kOk);
    EXPECT_TRUE(fs::exists(all.dir / "Efs_COM1" / "pim" / "p.dat"));
    EXPECT_FALSE(all.Download().m_bBrew4972);
}

TEST(EfsDownload, AFileNotWrittenAfterTenRetriesStopsModesZeroAndOneAndFailsTheOthersAtTheEnd)
{
    struct Case {
        std::uint16_t callerMode;
        int failures;
        int result;
        bool written;
        bool cWritten;
    };
    // failures counts opens of b.dat refused with 28; 11 of them outlast the first try and its ten
    // retries.
    const Case cases[] = {
        {0, 11, CEfsDownload::kFileNotWritten, false, false},
        {1, 11, CEfsDownload::kFileNotWritten, false, false},
        // The other modes go on past the file (the rest is written) but do not call it done.
        {2, 11, CEfsDownload::kFileNotWritten, false, true},
        {3, 11, CEfsDownload::kFileNotWritten, false, true},
        {0, 10, CEfsDownload::kOk, true, true}, // the tenth retry succeeds
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.efs.faults.push_back({"pim/b.dat", kOpen, 0, c.failures, 28, false});
        EfsRig r(cfg, c.callerMode);
        for (const char* f : {"a.dat", "b.dat", "c.dat"})
            r.WritePc(std::string("Efs_COM1/pim/") + f, {static_cast<std::uint8_t>(f[0])});
        const std::uint64_t t0 = r.Now();
        EXPECT_EQ(r.Download().WriteEfsTree(r.dir.string()), c.result) << c.callerMode;
        EXPECT_EQ(r.Tree().GetFile("pim/b.dat").has_value(), c.written) << c.callerMode;
        EXPECT_EQ(r.Tree().GetFile("pim/c.dat").has_value(), c.cWritten) << c.callerMode;
        const auto opened = r.Named(kOpen);
        // b.dat is opened min(failures + 1, 11) times: 11 when all fail, and 11 when the tenth
        // retry (the eleventh open) succeeds after 10 failures.
        EXPECT_EQ(std::count(opened.begin(), opened.end(), "pim/b.dat"), std::min(c.failures + 1, 11)) << c.callerMode;
        // Each failed open waits kRetryWaitMs before the retry, with at most ten waits.
        EXPECT_GE(r.Now() - t0, static_cast<std::uint64_t>(std::min(c.failures, 10)) * CEfsDownload::kRetryWaitMs);
        if (c.result == CEfsDownload::kFileNotWritten) {
            EXPECT_EQ(r.Download().m_strLastFailFile, "pim/b.dat") << c.callerMode;
            EXPECT_EQ(r.Download().m_SkippedFiles, (std::vector<CEfsDownload::SkippedFile>{{"pim/b.dat", 28}}))
                << c.callerMode;
        }
    }
}

TEST(EfsDownload, WriteCopiesFastOrInPiecesByTheHandsetsVersion)
{
    struct Case {
        const char* version;
        int failFirst;
        int writes; // for one 3000-byte file
    };
    // 3000 bytes take 6 writes of 512 on TN6200V1 and 2 of 2048 on T85KPV01 in either case; after
    // one failed open, T98KPV01 still takes 2 while T85KPV01 takes 6.
    const Case cases[] = {
        {"TN6200V1", 0, 6}, {"T85KPV01", 0, 2}, {"t85kpv01", 0, 2}, {"T98KPV01", 1, 2}, {"T85KPV01", 1, 6},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.versionDir = c.version;
        // The first failFirst opens of big.dat are refused with 5.
        cfg.efs.faults.push_back({"pim/big.dat", kOpen, 0, c.failFirst, 5, false});
        EfsRig r(cfg);
        r.WritePc("Efs_COM1/pim/big.dat", Pattern(3000));
        ASSERT_EQ(r.Download().WriteEfsTree(r.dir.string()), CEfsDownload::kOk) << c.version;
        EXPECT_EQ(r.Tree().GetFile("pim/big.dat"), Pattern(3000)) << c.version;
        EXPECT_EQ(r.Ops(kWrite), c.writes) << c.version << " " << c.failFirst;
    }
}

TEST(EfsDownload, WholeWriteSkipsTheHandsetsOwnFoldersAndWritesTheFourRootFiles)
{
    EfsRig r;
    // Of the files in Root, BT Params and EN_digit.adapt are written to the handset root and
    // unlisted.bin is not.
    for (const char* f : {"Root/BT Params", "Root/EN_digit.adapt", "Root/unlisted.bin", "rom_vdb/v.bin", "nvm/nvm/i",
                          "brew_x/root/r.bin", "pim/p.dat", "pim/Rooted/x.dat", "a/nvm/nvm/n.bin"})
        r.WritePc(std::string("Efs_COM1/") + f, {1});
    ASSERT_EQ(r.Download().WriteEfsTree(r.dir.string()), CEfsDownload::kOk);
    // "nvm", "a/nvm" and "brew_x" are written (as folders); "nvm/nvm", "brew_x/root" and
    // "rom_vdb" are not; "pim/Rooted" only holds "Root" in a longer name.
    EXPECT_EQ(Snapshot(r.Tree()), (std::map<std::string, Bytes>{{"BT Params", {1}},
                                                                {"EN_digit.adapt", {1}},
                                                                {"a/", {}},
                                                                {"a/nvm/", {}},
                                                                {"brew_x/", {}},
                                                                {"nvm/", {}},
                                                                {"pim/", {}},
                                                                {"pim/Rooted/", {}},
                                                                {"pim/Rooted/x.dat", {1}},
                                                                {"pim/p.dat", {1}}}));
    // Four files are written: the two root files, pim/p.dat and pim/Rooted/x.dat.
    EXPECT_EQ(r.Download().m_nCopiedFiles, 4);

    // A "brew_script" folder is the PC root itself.
    EfsRig s;
    s.WritePc("brew_script/brew/16452/lk/lc/priv.dat", {5});
    // The files below the brew_script folder go to the handset as they lie, with no Efs_COM1
    // level, and the status field names this kind of write.
    ASSERT_EQ(s.Download().WriteEfsTree(s.Pc("brew_script")), CEfsDownload::kOk);
    EXPECT_EQ(s.Tree().GetFile("brew/16452/lk/lc/priv.dat"), Bytes{5});
    EXPECT_EQ(s.ctx.progress.Window().Field(kFieldStatus), "Brew Script Writing...");
}

TEST(EfsDownload, PhoneBookPatchKeepsWholeRecordsWithoutRingers)
{
    EfsRig r;
    Bytes book = Pattern(1000, 3);
    r.WritePc("EFS/pim/pbentry.dat", book);
    ASSERT_EQ(r.Download().PatchPhoneBookEntries(r.Pc("EFS"), "pim/pbentry.dat", r.Pc("patched.dat")),
              CEfsDownload::kOk);
    EXPECT_EQ(r.ReadPc("EFS/pim/pbentry.dat"), book) << "the copy itself is never changed";
    const Bytes patched = r.ReadPc("patched.dat");
    // 1000 bytes hold two whole 385-byte records (770 bytes); the 230 trailing bytes are dropped.
    ASSERT_EQ(patched.size(), 770u);
    for (std::size_t rec = 0; rec < 2; ++rec) {
        Bytes expected(book.begin() + static_cast<std::ptrdiff_t>(rec * 385),
                       book.begin() + static_cast<std::ptrdiff_t>(rec * 385 + 385));
        // In each record bytes 129 to 132 become 0xFF, and every other byte is kept.
        std::fill(expected.begin() + 129, expected.begin() + 133, 0xFF);
        EXPECT_EQ(Bytes(patched.begin() + static_cast<std::ptrdiff_t>(rec * 385),
                        patched.begin() + static_cast<std::ptrdiff_t>(rec * 385 + 385)),
                  expected);
    }
    // No "pbentry.datmod" side file is left beside the copy.
    EXPECT_FALSE(fs::exists(r.Pc("EFS/pim/pbentry.datmod")));
    EXPECT_EQ(r.Download().PatchPhoneBookEntries(r.Pc("EFS"), "pim/none.dat", r.Pc("patched.dat")),
              CEfsDownload::kPhoneBookNotOpened);
}

TEST(EfsDownload, CategoryWriteClearsPatchesAndReportsAFailureInASubfolder)
{
    EfsRig r;
    r.Tree().PutFile("dload/mp_cat.dat", {1});
    r.Tree().PutFile("dload/info.txt", {1});
    r.Tree().PutFile("pim/old.dat", {1});
    r.Tree().PutFile("brew/16452/mp/Aurora.jpg", {1});
    r.Tree().PutFile("brew/16452/mp/old.jpg", {1});
    r.WritePc("EFS/pim/pbentry.dat", Pattern(385, 1));
    r.WritePc("EFS/pim/grp/g:1.dat", {2});
    r.WritePc("EFS/brew/16452/mp/new.jpg", {3});
    CEfsDownload& d = r.Download();
    d.m_bSelective = true;
    // The selection names folders of the PC copy under EFS.
    d.m_WriteSelection = {"pim", "brew/16452/mp"};
    ASSERT_EQ(d.WriteSelectedFolders(r.dir.string()), CEfsDownload::kOk);
    Bytes book = Pattern(385, 1);
    std::fill(book.begin() + 129, book.begin() + 133, 0xFF);
    // pim is cleared first (old.dat goes) and gets the patched book; mp loses old.jpg but keeps
    // Aurora.jpg and gains new.jpg; dload, though not selected, loses mp_cat.dat; "g:1.dat" is
    // written under its name as it stands.
    EXPECT_EQ(Snapshot(r.Tree()), (std::map<std::string, Bytes>{{"brew/", {}},
                                                                {"brew/16452/", {}},
                                                                {"brew/16452/mp/", {}},
                                                                {"brew/16452/mp/Aurora.jpg", {1}},
                                                                {"brew/16452/mp/new.jpg", {3}},
                                                                {"dload/", {}},
                                                                {"dload/info.txt", {1}},
                                                                {"pim/", {}},
                                                                {"pim/grp/", {}},
                                                                {"pim/grp/g:1.dat", {2}},
                                                                {"pim/pbentry.dat", book}}));

    // A file of a subfolder that cannot be written: the rest goes on, the write fails.
    sim::HandsetConfig cfg = test::EmptyEfs();
    cfg.efs.faults.push_back({"pim/grp/bad.dat", kOpen, 0, -1, 28, false});
    // Caller mode 0 stops a whole write at a failing file; here the failure is in a subfolder,
    // zz.dat is still written and the write fails at the end.
    EfsRig f(cfg, 0);
    f.WritePc("EFS/pim/grp/bad.dat", {1});
    f.WritePc("EFS/pim/zz.dat", {2});
    f.Download().m_bSelective = true;
    f.Download().m_WriteSelection = {"pim"};
    EXPECT_EQ(f.Download().WriteSelectedFolders(f.dir.string()), CEfsDownload::kFileNotWritten);
    EXPECT_EQ(f.Tree().GetFile("pim/zz.dat"), Bytes{2});
    EXPECT_EQ(f.Download().m_strLastFailFile, "pim/grp/bad.dat");
}

TEST(EfsDownload, ScanFindsCandidatesOnePerPair)
{
    EfsRig r;
    for (const char* f : {"pim/a", "VoiceDB/v", "mVoice/m", "t9mdb/t", "t9udb/u", "misc/x", "brew/16452/mp/p"})
        r.WritePc(std::string("EFS/") + f, {1});
    CEfsDownload& d = r.Download();
    d.m_bSelective = true;
    // The result is 1 when candidates are found, and all 7 files count, misc included; each pair
    // VoiceDB/mVoice and t9mdb/t9udb gives one candidate, and misc gives none.
    EXPECT_EQ(d.ScanPcFolders(r.Pc("EFS")), 1);
    EXPECT_EQ(d.m_WriteCandidates, (std::vector<std::string>{"VoiceDB", "brew/16452/mp", "pim", "t9mdb"}));
    EXPECT_EQ(d.m_nFileCount, 7);
    EXPECT_EQ(d.ScanPcFolders(r.Pc("nothing")), 0);

    // AddCandidate leaves out a folder whose partner is already a candidate: VoiceDB beside
    // mVoice, and t9mdb once t9udb is added.
    d.m_WriteCandidates = {"mVoice"};
    d.AddCandidate("VoiceDB");
    d.AddCandidate("t9udb");
    d.AddCandidate("t9mdb");
    EXPECT_EQ(d.m_WriteCandidates, (std::vector<std::string>{"mVoice", "t9udb"}));
}

TEST(EfsDownload, DeletePcTreeEmptiesTheFolderWithoutFollowingLinks)
{
    EfsRig r;
    r.WritePc("outside/keep.txt", {1});
    r.WritePc("copy/a/b.txt", {1});
    r.WritePc("copy/c.txt", {1});
    // A folder link inside the copy points at a folder outside it.
    fs::create_directory_symlink(r.dir / "outside", r.dir / "copy" / "link");
    r.Download().DeletePcTree(r.Pc("copy"));
    // The folder itself stays, now empty; the link is removed without being followed, so
    // outside/keep.txt remains.
    EXPECT_TRUE(fs::is_directory(r.dir / "copy"));
    EXPECT_TRUE(fs::is_empty(r.dir / "copy"));
    EXPECT_TRUE(fs::exists(r.dir / "outside" / "keep.txt"));
}

TEST(EfsDownload, ProvisionFolderIsWrittenBetweenTwoConnections)
{
    EfsRig r;
    r.WritePc("prov/Efs_COM1/pim/p.dat", {4});
    // prov/Efs_COM1 is written to the handset; the SPC held on the link afterwards is checked as
    // well.
    const int result = r.Download().WriteProvisionFolder(2, 0, 0, 0, 0, "", r.Pc("prov"));
    EXPECT_EQ(result, CEfsDownload::kOk);
    EXPECT_EQ(r.Tree().GetFile("pim/p.dat"), Bytes{4});
    EXPECT_EQ(r.ctx.link.Spc(), "482913");

    // A handset that takes no file: the job fails with the tree write's result, and the handset
    // is not reset as though it had been provisioned (fewer mode changes).
    sim::HandsetConfig cfg = test::EmptyEfs();
    // Every path ("*") has each open refused with 28.
    cfg.efs.faults.push_back({"*", kOpen, 0, -1, 28, false, 0100});
    EfsRig full(cfg);
    full.WritePc("prov/Efs_COM1/pim/p.dat", {4});
    EXPECT_EQ(full.Download().WriteProvisionFolder(2, 0, 0, 0, 0, "", full.Pc("prov")),
              CEfsDownload::kErrProvisionTree + CEfsDownload::kFileNotWritten);
    EXPECT_EQ(full.Download().m_SkippedFiles, (std::vector<CEfsDownload::SkippedFile>{{"pim/p.dat", 28}}));
    EXPECT_LT(full.Handset().RequestCount(0x29), r.Handset().RequestCount(0x29));
}

} // namespace
} // namespace tn6200
