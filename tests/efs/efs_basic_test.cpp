// The file-system client against the virtual handset: the primitives and their result
// convention, the file copies, folder paths, listings, clearing and removal, and the queries.
#include "efs_rig.h"

#include "api/context.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tn6200 {
namespace {

using test::Bytes;
using test::EfsRig;
using test::Pattern;
using test::PcTree;
namespace fs = std::filesystem;

constexpr std::uint16_t kOpen = 2;
constexpr std::uint16_t kRead = 4;
constexpr std::uint16_t kWrite = 5;
constexpr std::uint16_t kUnlink = 8;
constexpr std::uint16_t kMkdir = 9;
constexpr std::uint16_t kStat = 15;

// Each primitive returns 0 or the handset's own error number, and writes its out values only on 0,
// so the sentinels 77 and 123 must survive the failing calls below.
TEST(EfsBasic, PrimitivesGiveTheHandsetsErrorAndOutValuesOnlyOnSuccess)
{
    EfsRig r;
    const Bytes content = Pattern(600);
    r.Tree().PutFile("/dir/f.bin", content);
    CEfsBasicFunction& e = r.Efs();

    int fd = 77;
    // Opening a missing path gives 2, the handset's "no such entry", passed through unchanged.
    EXPECT_EQ(e.EfsOpen("/dir/none", 0, 0, fd), 2);
    EXPECT_EQ(fd, 77); // untouched on failure
    ASSERT_EQ(e.EfsOpen("/dir/f.bin", 0, 0, fd), 0);
    int count = -1;
    std::span<const std::uint8_t> data;
    // Asking 512 bytes at offset 512 of a 600-byte file returns only the 88 that are left (600 -
    // 512), and data views exactly those bytes.
    ASSERT_EQ(e.EfsRead(fd, 512, 512, count, data), 0);
    EXPECT_EQ(count, 88);
    EXPECT_EQ(Bytes(data.begin(), data.end()), Bytes(content.begin() + 512, content.end()));
    efs::EfsEntryInfo info;
    ASSERT_EQ(e.EfsFstat(fd, info), 0);
    EXPECT_EQ(info.size, 600);
    EXPECT_EQ(e.EfsClose(fd), 0);
    // A second close of the same descriptor is not 0 but the handset's error (9), passed through
    // like any other.
    EXPECT_EQ(e.EfsClose(fd), 9);

    info = {};
    info.size = 123;
    EXPECT_EQ(e.EfsStat("/dir/none", info), 2);
    EXPECT_EQ(info.size, 123);
    ASSERT_EQ(e.EfsStat("/dir", info), 0);
    // 0170000 masks the POSIX file-type bits of the mode, and 0040000 is the directory type.
    EXPECT_EQ(info.mode & 0170000, 0040000);

    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // The calls run in this order while the array is built, so each case sees what the ones above
    // it did: the rename makes g.bin, which the symlink, chmod and unlinks then use, and sub is
    // made before it is removed.
    const Case cases[] = {
        {"mkdir", e.EfsMkdir("/dir/sub", 0x1FF), 0},
        {"mkdir again", e.EfsMkdir("/dir/sub", 0x1FF), 17},
        {"unlink a folder", e.EfsUnlink("/dir/sub"), 6},
        {"rmdir a folder that is not empty", e.EfsRmdir("/dir"), 39},
        {"rename", e.EfsRename("/dir/f.bin", "/dir/g.bin"), 0},
        {"symlink", e.EfsSymlink("/dir/g.bin", "/ln"), 0},
        {"chmod", e.EfsChmod("/dir/g.bin", 0444), 0},
        {"access for writing after chmod", e.EfsAccess("/dir/g.bin", 2), 13},
        {"unlink", e.EfsUnlink("/dir/g.bin"), 0},
        {"unlink again", e.EfsUnlink("/dir/g.bin"), 2},
        {"rmdir", e.EfsRmdir("/dir/sub"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    std::string target;
    ASSERT_EQ(e.EfsReadLink("/ln", target), 0);
    EXPECT_EQ(target, "/dir/g.bin");
    // Lstat describes the link itself (type 0120000, a symbolic link), even though its target
    // g.bin was unlinked above.
    ASSERT_EQ(e.EfsLstat("/ln", info), 0);
    EXPECT_EQ(info.mode & 0170000, 0120000);

    std::uint32_t dir = 0;
    ASSERT_EQ(e.EfsOpendir("/", dir), 0);
    std::string name;
    // Entries are asked for by a sequence number; entryType 1 marks the folder "dir", and a number
    // past the last entry gives kEndOfListing rather than an error number.
    ASSERT_EQ(e.EfsReaddir(dir, 1, info, name), 0);
    EXPECT_EQ(name, "dir");
    EXPECT_EQ(info.entryType, 1);
    EXPECT_EQ(e.EfsReaddir(dir, 3, info, name), CEfsBasicFunction::kEndOfListing);
    EXPECT_EQ(e.EfsClosedir(dir), 0);
}

// With no reply at all, each call returns -1 and leaves its out values as they were; the listing
// call returns the text "ERROR" instead.
TEST(EfsBasic, NoValidReplyGivesMinusOne)
{
    EfsRig r;
    r.Tree().PutFile("/a.txt", {1});
    // Every file-system request goes unanswered; the exchange tries ten times each.
    r.Handset().Config().faults.push_back({0x4B, 0, -1, sim::FaultRule::Action::Drop, 0});
    CEfsBasicFunction& e = r.Efs();
    int fd = 5;
    EXPECT_EQ(e.EfsOpen("/a.txt", 0, 0, fd), -1);
    EXPECT_EQ(fd, 5);
    efs::EfsEntryInfo info;
    EXPECT_EQ(e.EfsStat("/a.txt", info), -1);
    EXPECT_EQ(e.EfsMakePath("/x/y"), -1);
    EXPECT_EQ(e.EfsGetFileList("/", '|'), "ERROR");
    EXPECT_EQ(e.EfsReadFile("/a.txt", r.Pc("a.txt")), -1);
    // A path longer than its field is never sent, and counts as no valid reply.
    const int before = r.Handset().RequestCount(0x4B);
    // The path is 301 characters long, so the request count for 0x4B must stay where it was.
    EXPECT_EQ(e.EfsUnlink("/" + std::string(300, 'x')), -1);
    EXPECT_EQ(r.Handset().RequestCount(0x4B), before);
}

TEST(EfsBasic, AHandsetThatMovesNoBytesIsNotAskedForEver)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    // Replies that report success and move nothing.
    cfg.efs.faults.push_back({"/f/r.bin", kRead, 1, -1, 0, false});
    cfg.efs.faults.push_back({"/f/w.bin", kWrite, 0, -1, 0, false});
    EfsRig r(cfg);
    r.Tree().PutFile("/f/r.bin", Pattern(2000));
    // A reply that moves no bytes ends the copy with -1 instead of asking again, so the 2000-byte
    // read stops after 2 reads and the write after 1, and in both cases the handset descriptor is
    // closed.
    ASSERT_EQ(r.Efs().EfsReadFile("/f/r.bin", r.Pc("r.bin")), -1);
    EXPECT_EQ(r.Ops(kRead), 2);
    EXPECT_EQ(r.Tree().OpenDescriptors(), 0);
    r.WritePc("w.bin", Pattern(100));
    ASSERT_EQ(r.Efs().EfsWriteFile(r.Pc("w.bin"), "/f/w.bin"), -1);
    EXPECT_EQ(r.Ops(kWrite), 1);
    EXPECT_EQ(r.Tree().OpenDescriptors(), 0);
}

// For a 5000-byte file, 512-byte chunks take 10 reads (ceil(5000 / 512)) and the versions given
// big chunks take 3; the match ignores case, and "T80KPX01", differing in one letter, gets the
// small chunks.
TEST(EfsBasic, ReadFileCopiesInChunksAskedForByVersion)
{
    struct Case {
        const char* version;
        int reads; // for a 5000-byte file
    };
    const Case cases[] = {{"T80KPV01", 3}, {"t80kpv09", 3}, {"T80KPX01", 10}, {"TN6200V1", 10}};
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.versionDir = c.version;
        EfsRig r(cfg);
        const Bytes content = Pattern(5000, 3);
        r.Tree().PutFile("/brew/app.mod", content);
        // Counted from here, so that only version requests made by the copy itself are compared.
        const int versionsBefore = r.Handset().RequestCount(0x00);
        ASSERT_EQ(r.Efs().EfsReadFile("/brew/app.mod", r.Pc("app.mod")), 0) << c.version;
        EXPECT_EQ(r.ReadPc("app.mod"), content) << c.version;
        EXPECT_EQ(r.Ops(kRead), c.reads) << c.version;
        // The version is asked once for the file, not before every chunk.
        EXPECT_EQ(r.Handset().RequestCount(0x00) - versionsBefore, 1) << c.version;
    }
}

TEST(EfsBasic, ReadFileTakesOneExchangePerChunkBesidesOpeningAndClosing)
{
    EfsRig r;
    // 10 * 1024 = 10240 bytes, which is 20 chunks of 512 bytes on the rig's default version.
    const Bytes content = Pattern(10 * 1024, 5);
    r.Tree().PutFile("/pim/ten.bin", content);
    const int before = r.Handset().TotalRequests();
    ASSERT_EQ(r.Efs().EfsReadFile("/pim/ten.bin", r.Pc("ten.bin")), 0);
    EXPECT_EQ(r.ReadPc("ten.bin"), content);
    // Attributes, open, the version, twenty 512-byte chunks, close.
    EXPECT_EQ(r.Ops(kRead), 20);
    EXPECT_EQ(r.Handset().RequestCount(0x00), 1);
    // 1 + 1 + 1 + 20 + 1 = 24 requests in all, so no extra stat, retry or version request may slip
    // in.
    EXPECT_EQ(r.Handset().TotalRequests() - before, 1 + 1 + 1 + 20 + 1);
}

// The chunk size comes from the version asked during each file's copy, so a version change after a
// restart (ResetPhone, then EnterDmMode) counts from the next file on: 10 reads for the first 5000
// bytes, 3 for the second.
TEST(EfsBasic, EachFileIsReadInTheChunksOfTheVersionItsHandsetRunsThen)
{
    EfsRig r;
    const Bytes content = Pattern(5000, 9);
    r.Tree().PutFile("/a/one.bin", content);
    r.Tree().PutFile("/a/two.bin", content);
    ASSERT_EQ(r.Efs().EfsReadFile("/a/one.bin", r.Pc("one.bin")), 0);
    EXPECT_EQ(r.Ops(kRead), 10);
    // The handset restarts with software that takes the big chunks.
    ASSERT_EQ(r.Packets().ResetPhone(), 1);
    r.Handset().Config().versionDir = "T80KPV02";
    ASSERT_EQ(r.Link().EnterDmMode(0), 1);
    ASSERT_EQ(r.Efs().EfsReadFile("/a/two.bin", r.Pc("two.bin")), 0);
    EXPECT_EQ(r.Ops(kRead), 10 + 3);
    EXPECT_EQ(r.ReadPc("two.bin"), content);
}

TEST(EfsBasic, EmptyFilesCopyWithoutDataRequests)
{
    EfsRig r;
    r.Tree().PutFile("/e/zero.dat", {});
    // A zero-length handset file still gives a zero-length PC file, and no read request is sent.
    ASSERT_EQ(r.Efs().EfsReadFile("/e/zero.dat", r.Pc("zero.dat")), 0);
    EXPECT_TRUE(std::filesystem::exists(r.Pc("zero.dat")));
    EXPECT_EQ(std::filesystem::file_size(r.Pc("zero.dat")), 0u);
    EXPECT_EQ(r.Ops(kRead), 0);

    r.WritePc("empty.bin", {});
    // A zero-length PC file still opens the handset file, which is why the last opened name is
    // checked, but no write is sent.
    ASSERT_EQ(r.Efs().EfsWriteFile(r.Pc("empty.bin"), "/e/empty.bin"), 0);
    EXPECT_EQ(r.Tree().GetFile("/e/empty.bin"), Bytes{});
    EXPECT_EQ(r.Ops(kWrite), 0);
    EXPECT_EQ(r.Named(kOpen).back(), "/e/empty.bin");
}

TEST(EfsBasic, WriteFileSendsPiecesAndReplacesTheWholeFile)
{
    EfsRig r;
    const Bytes content = Pattern(3000, 5);
    r.WritePc("in.bin", content);
    // WriteFile makes no handset folders; the open fails with 2 and that number is returned.
    ASSERT_EQ(r.Efs().EfsWriteFile(r.Pc("in.bin"), "/w/in.bin"), 2); // no folder
    r.Tree().MakeDirs("/w");
    ASSERT_EQ(r.Efs().EfsWriteFile(r.Pc("in.bin"), "/w/in.bin"), 0);
    EXPECT_EQ(r.Tree().GetFile("/w/in.bin"), content);
    // 3000 bytes in 512-byte pieces is 6 writes (five full, then 440 bytes); the fast copy's
    // 2048-byte pieces need 2 (2048, then 952).
    EXPECT_EQ(r.Ops(kWrite), 6); // 512-byte pieces
    ASSERT_EQ(r.Efs().EfsWriteFileFast(r.Pc("in.bin"), "/w/fast.bin"), 0);
    EXPECT_EQ(r.Tree().GetFile("/w/fast.bin"), content);
    EXPECT_EQ(r.Ops(kWrite), 6 + 2); // 2048-byte pieces

    // A shorter copy over a longer file leaves nothing of the old content.
    r.WritePc("short.bin", {9, 9, 9});
    // The three-byte copy over the 3000-byte file must leave exactly three bytes, so the handset
    // file is cut, not overwritten in place.
    ASSERT_EQ(r.Efs().EfsWriteFile(r.Pc("short.bin"), "/w/in.bin"), 0);
    EXPECT_EQ(r.Tree().GetFile("/w/in.bin"), (Bytes{9, 9, 9}));

    // A PC file that cannot be opened, for reading in a write or for writing in a read, gives
    // kPcOpenFailed rather than a handset error number.
    EXPECT_EQ(r.Efs().EfsWriteFile(r.Pc("missing.bin"), "/w/x.bin"), CEfsBasicFunction::kPcOpenFailed);
    EXPECT_EQ(r.Efs().EfsReadFile("/w/in.bin", r.Pc("no/such/folder/x")), CEfsBasicFunction::kPcOpenFailed);
}

TEST(EfsBasic, ACopyReplacesThePcFileOnlyWithAWholeOne)
{
    struct Case {
        const char* what;
        std::vector<sim::EfsFault> faults;
        std::map<std::string, std::uint32_t> sizes;
        int result;
    };
    // Every case starts from a PC file holding {9, 9}; a failure must leave it unchanged, and
    // PcTree must show only in.bin, so no other file is left in the PC folder either way.
    const Case cases[] = {
        {"a read fails halfway", {{"/f/in.bin", kRead, 1, -1, 5}}, {}, 5},
        {"the handset stops answering halfway", {{"/f/in.bin", kRead, 1, -1, 0, true}}, {}, -1},
        {"no such handset file", {{"/f/in.bin", kStat, 0, -1, 2}}, {}, 2},
        // A size of 2 GiB and more is a size (never an empty file): the handset runs out first.
        {"a size past 2 GiB", {}, {{"/f/in.bin", 0x80000000u}}, -1},
        {"complete", {}, {}, 0},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.efs.faults = c.faults;
        cfg.efs.reportedSizes = c.sizes;
        EfsRig r(cfg);
        r.Tree().PutFile("/f/in.bin", Pattern(3000, 4));
        r.WritePc("pc/in.bin", {9, 9});
        EXPECT_EQ(r.Efs().EfsReadFile("/f/in.bin", r.Pc("pc/in.bin")), c.result) << c.what;
        const Bytes expected = c.result == 0 ? Pattern(3000, 4) : Bytes{9, 9};
        EXPECT_EQ(r.ReadPc("pc/in.bin"), expected) << c.what;
        EXPECT_EQ(PcTree(r.dir / "pc"), std::vector<std::string>{"in.bin"}) << c.what;
    }
}

TEST(EfsBasic, AWriteOpensOnlyARegularPcFile)
{
    EfsRig r;
    r.Tree().MakeDirs("/w");
    r.WritePc("real.bin", {1, 2});
    // The PC side gets a symbolic link to real.bin and a FIFO, next to the folder "." and a
    // missing name.
    fs::create_symlink(r.dir / "real.bin", r.dir / "named_link");
    ASSERT_EQ(::mkfifo(r.Pc("pipe").c_str(), 0600), 0);
    struct Case {
        const char* pc;
        int result;
    };
    // A link the user names is followed; a FIFO or a folder is never opened (a FIFO would hold
    // the open for ever).
    const Case cases[] = {{"named_link", 0}, {"pipe", CEfsBasicFunction::kPcNotRegular},
                          {".", CEfsBasicFunction::kPcNotRegular}, {"missing", CEfsBasicFunction::kPcOpenFailed}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.Efs().EfsWriteFile(r.Pc(c.pc), "/w/x.bin"), c.result) << c.pc;
        EXPECT_EQ(r.Efs().EfsWriteFileFast(r.Pc(c.pc), "/w/y.bin"), c.result) << c.pc;
    }
    // Only the link case writes x.bin, so its content is that of real.bin, reached through the
    // link.
    EXPECT_EQ(r.Tree().GetFile("/w/x.bin"), (Bytes{1, 2}));
}

TEST(EfsBasic, BigFilesShowKilobytesWhileTheyCopy)
{
    EfsRig r;
    // The progress window is opened first so that the copy's progress fields are recorded.
    r.ctx.progress.OpenProgress();
    const Bytes big = Pattern(110000, 7);
    r.Tree().PutFile("/mms/big.mms", big);
    std::vector<std::string> done;
    std::vector<std::string> detail;
    ASSERT_EQ(r.Efs().EfsReadFile("/mms/big.mms", r.Pc("big.mms")), 0);
    // Collects each new value of the "done" field in order, dropping repeats of the value just
    // before it.
    for (const auto& c : r.op.Of(RecordingOperator::Kind::Progress)) {
        auto it = c.progress.fields.find(kFieldDone);
        if (it != c.progress.fields.end() && (done.empty() || done.back() != it->second))
            done.push_back(it->second);
    }
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(done[0], "0k/");
    // 110000 bytes is 107 whole kilobytes (110000 / 1024 = 107.4), the last count shown before the
    // field is blanked with " ".
    EXPECT_EQ(done[done.size() - 2], "107k/");
    EXPECT_EQ(done.back(), " ");
    const auto& w = r.ctx.progress.Window();
    // A read shows the handset path as its detail and blanks the total field.
    EXPECT_EQ(w.Field(kFieldDetail), "/mms/big.mms");
    EXPECT_EQ(w.Field(kFieldTotal), " ");

    // The write shows the PC file's name in upper case.
    r.WritePc("photo_big.jpg", big);
    r.Tree().MakeDirs("/p");
    ASSERT_EQ(r.Efs().EfsWriteFile(r.Pc("photo_big.jpg"), "/p/x.jpg"), 0);
    EXPECT_EQ(r.ctx.progress.Window().Field(kFieldDetail), "PHOTO_BIG.JPG");
    EXPECT_EQ(r.Tree().GetFile("/p/x.jpg"), big);
}

TEST(EfsBasic, MakePathMakesEachMissingFolderAndNeverTheLeadingSlash)
{
    EfsRig r;
    r.Tree().MakeDirs("a");
    ASSERT_EQ(r.Efs().EfsMakePath("a/b/c"), 0);
    // Each prefix of the path is stat'ed in turn and only missing ones are made: "a" exists, so
    // making starts at "a/b".
    EXPECT_EQ(r.Named(kStat), (std::vector<std::string>{"a", "a/b", "a/b/c"}));
    EXPECT_EQ(r.Named(kMkdir), (std::vector<std::string>{"a/b", "a/b/c"}));
    efs::EfsEntryInfo info;
    ASSERT_EQ(r.Efs().EfsStat("a/b/c", info), 0);
    // The made folder carries all the permission bits of 0777.
    EXPECT_EQ(info.mode & 0777, 0777);

    EfsRig s;
    ASSERT_EQ(s.Efs().EfsMakePath("/x/y"), 0);
    // With a leading slash the first prefix is "/x", so "/" itself is never stat'ed or made.
    EXPECT_EQ(s.Named(kStat), (std::vector<std::string>{"/x", "/x/y"}));
    EXPECT_EQ(s.Named(kMkdir), (std::vector<std::string>{"/x", "/x/y"}));
    EXPECT_EQ(s.Tree().KindOf("x/y"), sim::NodeKind::Dir);

    // A stat error other than "no such entry" ends the walk with that error.
    s.Tree().PutFile("/file", {1});
    // "/file" is a file, so the walk meets an error (20) that is not "no such entry" and returns
    // it as it stands.
    EXPECT_EQ(s.Efs().EfsMakePath("/file/sub/deeper"), 20);
}

TEST(EfsBasic, MakePathSaysWhetherTheFolderIsThere)
{
    struct Case {
        const char* what;
        sim::EfsFault fault; // on the making of "/m/n"
        int result;
        bool made;
    };
    // The mkdir of "/m/n" is carried out once on the handset but its answer is lost, which forces
    // the exchange to try again.
    auto lost = [] {
        sim::EfsFault f{"/m/n", kMkdir, 0, 1, 0, false};
        f.answerLost = true;
        return f;
    };
    const Case cases[] = {
        // Made, its answer lost: the retry finds it made ("exists"), and that is a folder made.
        {"answer lost", lost(), 0, true},
        // Refused: the path fails with the handset's error, never 0.
        {"no space", {"/m/n", kMkdir, 0, -1, 28, false}, 28, false},
    };
    for (const auto& c : cases) {
        EfsRig r;
        r.Tree().MakeDirs("/m");
        r.Handset().Config().efs.faults.push_back(c.fault);
        EXPECT_EQ(r.Efs().EfsMakePath("/m/n"), c.result) << c.what;
        // made says whether "/m/n" is a folder on the handset after the call.
        EXPECT_EQ(r.Tree().KindOf("m/n") == sim::NodeKind::Dir, c.made) << c.what;
    }
    // A file where the folder should be is not a folder made.
    EfsRig f;
    f.Tree().PutFile("/m/n", {1});
    // One false "no such entry" from the stat makes the walk try mkdir over the existing file;
    // that answers 17, which is returned and not counted as a folder made.
    f.Handset().Config().efs.faults.push_back({"/m/n", kStat, 0, 1, 2, false}); // "no such entry" once
    EXPECT_EQ(f.Efs().EfsMakePath("/m/n"), 17);
}

TEST(EfsBasic, ListingsOfMissingEmptyAndFullFolders)
{
    EfsRig r;
    r.Tree().MakeDirs("/empty");
    r.Tree().PutFile("/full/b.txt", {1});
    r.Tree().PutFile("/full/a.txt", {1});
    r.Tree().MakeDirs("/full/sub2");
    r.Tree().MakeDirs("/full/sub1");
    CEfsBasicFunction& e = r.Efs();
    // A missing folder gives "NOT_EXIST_DIR" to both listings; an empty one gives "NULL" for
    // subfolders but "NOT_EXIST_FILES" for files.
    EXPECT_EQ(e.EfsGetSubFolderList("/none", '|'), "NOT_EXIST_DIR");
    EXPECT_EQ(e.EfsGetFileList("/none", '|'), "NOT_EXIST_DIR");
    EXPECT_EQ(e.EfsGetSubFolderList("/empty", '|'), "NULL");
    EXPECT_EQ(e.EfsGetFileList("/empty", '|'), "NOT_EXIST_FILES");
    // Names come back sorted (sub1 before sub2, a.txt before b.txt, though made in the reverse
    // order) and joined by the separator passed in.
    EXPECT_EQ(e.EfsGetSubFolderList("/full", '|'), "sub1|sub2");
    EXPECT_EQ(e.EfsGetFileList("/full", ' '), "a.txt b.txt");
    EXPECT_EQ(e.EfsGetFileList("/full/a.txt", '|'), "ERROR"); // not a folder
    // Every listing gives its handle back, failed ones too.
    EXPECT_EQ(r.Tree().OpenDirectories(), 0);
}

TEST(EfsBasic, ClearFolderKeepsFactoryMediaUnderBrewAndWaitsBeforeEachRemoval)
{
    EfsRig r;
    for (const char* f : {"Aurora.jpg", "Auroraxx.bar", "Wave.mid", "Chimes_old.mid", "mine.jpg"}) {
        r.Tree().PutFile(std::string("/brew/en/") + f, {1});
        r.Tree().PutFile(std::string("/pics/") + f, {1});
    }
    r.Tree().MakeDirs("/brew/en/sub");
    const std::uint64_t t0 = r.Now();
    // "brew/en", with no leading slash, keeps Aurora.jpg, Auroraxx.bar and Chimes_old.mid and
    // loses Wave.mid and mine.jpg; the subfolder sub is not removed, and the result is 1.
    EXPECT_EQ(r.Efs().EfsClearFolder("brew/en"), 1);
    EXPECT_EQ(r.Tree().ListNames("brew/en"), (std::vector<std::string>{"Aurora.jpg", "Auroraxx.bar", "Chimes_old.mid", "sub"}));
    // Two files were removed, so the rig's clock must have moved by at least two waits of
    // kClearWaitMs.
    EXPECT_GE(r.Now() - t0, 2u * CEfsBasicFunction::kClearWaitMs);
    // Outside "brew" nothing is kept; a folder path with a leading "/" is not "brew" either.
    EXPECT_EQ(r.Efs().EfsClearFolder("pics"), 1);
    EXPECT_TRUE(r.Tree().ListNames("pics").empty());
    // With the leading slash the same folder also loses the names kept above; only sub remains.
    EXPECT_EQ(r.Efs().EfsClearFolder("/brew/en"), 1);
    EXPECT_EQ(r.Tree().ListNames("brew/en"), std::vector<std::string>{"sub"});
    // A missing folder is no failure: the result is still 1.
    EXPECT_EQ(r.Efs().EfsClearFolder("missing"), 1);
}

TEST(EfsBasic, ClearFolderStopsAtARealRemovalFailureOnly)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    // Unlink faults: a.dat fails with 6, aeecontrols.bar and b.dat with 5.
    cfg.efs.faults.push_back({"/c/a.dat", kUnlink, 0, -1, 6, false});
    cfg.efs.faults.push_back({"/c/brew/aeecontrols.bar", kUnlink, 0, -1, 5, false});
    cfg.efs.faults.push_back({"/d/b.dat", kUnlink, 0, -1, 5, false});
    EfsRig r(cfg);
    r.Tree().PutFile("/c/a.dat", {1});
    r.Tree().PutFile("/c/z.dat", {1});
    r.Tree().PutFile("/c/brew/aeecontrols.bar", {1});
    r.Tree().PutFile("/c/brew/x.bar", {1});
    r.Tree().PutFile("/d/a.dat", {1});
    r.Tree().PutFile("/d/b.dat", {1});
    r.Tree().PutFile("/d/c.dat", {1});
    EXPECT_EQ(r.Efs().EfsClearFolder("/c"), 1);                  // 6 is harmless
    EXPECT_EQ(r.Efs().EfsClearFolder("/c/brew"), 1);             // so is any failure on aeecontrols.bar
    EXPECT_EQ(r.Tree().ListNames("/c/brew"), std::vector<std::string>{"aeecontrols.bar"});
    // Names go in order: a.dat is removed, b.dat fails with 5 and stops the clearing with 0, and
    // c.dat is left.
    EXPECT_EQ(r.Efs().EfsClearFolder("/d"), 0);                  // 5 stops the clearing
    EXPECT_EQ(r.Tree().ListNames("/d"), (std::vector<std::string>{"b.dat", "c.dat"}));
}

TEST(EfsBasic, RemoveDatFilesAndDeleteAll)
{
    EfsRig r;
    for (const char* f : {"mp_cat.dat", "ms_cat.dat", "info.txt"})
        r.Tree().PutFile(std::string("/dload/") + f, {1});
    // mp_cat.dat and ms_cat.dat are removed and info.txt stays; a missing folder still gives 1.
    EXPECT_EQ(r.Efs().EfsRemoveDatFiles("dload"), 1);
    EXPECT_EQ(r.Tree().ListNames("dload"), std::vector<std::string>{"info.txt"});
    EXPECT_EQ(r.Efs().EfsRemoveDatFiles("nothing"), 1);

    r.Tree().PutFile("/tree/a/b/c.txt", {1});
    r.Tree().PutFile("/tree/a/d.txt", {1});
    r.Tree().PutFile("/tree/e.txt", {1});
    r.Tree().MakeDirs("/tree/f");
    // The named folder goes as well, with every nested file and folder, the empty f included.
    EXPECT_EQ(r.Efs().EfsDeleteAll("/tree"), 1);
    EXPECT_EQ(r.Tree().KindOf("/tree"), sim::NodeKind::None);

    // Factory media under brew stay, and so do the folders that hold them.
    r.Tree().PutFile("brew/16452/mp/Tulips.jpg", {1});
    r.Tree().PutFile("brew/16452/mp/mine.jpg", {1});
    r.Tree().PutFile("brew/16452/ms/rec.qcp", {1});
    // Tulips.jpg is kept, and with it mp and the folders above; ms held only a user file and is
    // removed whole.
    EXPECT_EQ(r.Efs().EfsDeleteAll("brew"), 1);
    EXPECT_EQ(r.Tree().ListNames("brew/16452/mp"), std::vector<std::string>{"Tulips.jpg"});
    EXPECT_EQ(r.Tree().KindOf("brew/16452/ms"), sim::NodeKind::None);
}

TEST(EfsBasic, DeleteAllDoesNotFollowAFolderEntryThatLeadsBack)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    // The listing of /loop also yields ".." and "." as folder entries (type 1); following them
    // would reach "/" and /keep.
    cfg.efs.strayEntries.push_back({"/loop", "..", 1});
    cfg.efs.strayEntries.push_back({"/loop", ".", 1});
    EfsRig r(cfg);
    r.Tree().PutFile("/loop/x.txt", {1});
    r.Tree().PutFile("/keep/y.txt", {1});
    EXPECT_EQ(r.Efs().EfsDeleteAll("/loop"), 1);
    EXPECT_EQ(r.Tree().KindOf("/loop"), sim::NodeKind::None);
    EXPECT_EQ(r.Tree().KindOf("/keep/y.txt"), sim::NodeKind::File);
}

TEST(EfsBasic, MakerValueAndLegacyQueries)
{
    sim::HandsetConfig cfg = test::EmptyEfs();
    // The values the handset reports for selectors 20 and 21; selector 22 has none.
    cfg.efs.makerValues = {{20, 120}, {21, 0xFFFFFFF0u}};
    cfg.efs.fsId1 = 0x0102;
    cfg.efs.fsId2 = 0x0304;
    EfsRig r(cfg);
    CEfsBasicFunction& e = r.Efs();
    struct Case {
        int selector;
        const char* text;
        int expected;
    };
    // 1 means the handset's value is at least the number in the text: 120 passes 119 and 120 but
    // not 121; leading blanks are skipped and parsing stops at a non-digit ("  100abc" is 100,
    // "abc" is 0).
    const Case cases[] = {
        {20, "120", 1}, {20, "119", 1}, {20, "121", 0}, {20, "  100abc", 1}, {20, "abc", 1},
        {20, "-1", 0},  // compared unsigned
        {21, "-16", 1}, {21, "99999999999", 1}, {22, "0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.PhoneValueAtLeast(c.selector, c.text), c.expected) << c.selector << " " << c.text;

    std::uint16_t a = 0;
    std::uint16_t b = 0;
    // a and b receive the fsId1 and fsId2 the handset reports, and the call returns 1.
    ASSERT_EQ(e.QueryFsCounters(a, b), 1);
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(b, 0x0304);

    // A silent handset: an earlier good reply left in the record does not count.
    r.Handset().Config().faults.push_back({0xFA, 0, -1, sim::FaultRule::Action::Drop, 0});
    r.Handset().Config().faults.push_back({0x59, 0, -1, sim::FaultRule::Action::Drop, 0});
    // Both queries are dropped, so each returns 0 and the outputs keep their values, even though
    // good replies came before.
    EXPECT_EQ(e.PhoneValueAtLeast(20, "1"), 0);
    a = b = 7;
    EXPECT_EQ(e.QueryFsCounters(a, b), 0);
    EXPECT_EQ(a, 7);
}

} // namespace
} // namespace tn6200
