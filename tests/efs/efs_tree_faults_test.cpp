// Tree copies when the handset or the PC copy misbehaves: a write that skips files says so, a
// read that brought nothing is no copy, names that escape alike are not overwritten, a PC copy
// is replaced only by a complete one, and a write takes only what is inside the copy.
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
using test::Snapshot;
using Skipped = std::vector<CEfsDownload::SkippedFile>;
namespace fs = std::filesystem;

// Operation codes as counted and logged by the handset, the same numbers the request headers carry
// for open, read and opendir.
constexpr std::uint16_t kOpen = 2;
constexpr std::uint16_t kRead = 4;
constexpr std::uint16_t kOpendir = 11;
// Octal 0100, that is 64, passed as the flag of the fault meant for every create.
constexpr std::int32_t kCreateFlag = 0100;

TEST(EfsTreeFaults, AWriteThatSkipsFilesFailsWithTheFirstAndListsThemAll)
{
    // The path "*" makes the fault hit every file, as the expected lists show.
    const sim::EfsFault everyCreate{"*", kOpen, 0, -1, 28, false, kCreateFlag};
    struct Case {
        const char* what;
        std::uint16_t callerMode;
        sim::EfsFault fault;
        Skipped skipped;
        std::vector<std::string> written;
    };
    // Modes 2 and 3 carry on past a failed file and list each one. Mode 0 stops at the first, so
    // only pim/a.dat is listed and nothing is written. Files under Root on the PC go to the
    // handset root and are reported with a leading '/'.
    const Case cases[] = {
        {"every create fails, mode 2", 2, everyCreate,
         {{"pim/a.dat", 28}, {"pim/b.dat", 28}, {"sms/s.sms", 28}, {"/BT Params", 28}}, {}},
        {"every create fails, mode 3", 3, everyCreate,
         {{"pim/a.dat", 28}, {"pim/b.dat", 28}, {"sms/s.sms", 28}, {"/BT Params", 28}}, {}},
        {"every create fails, mode 0: the first ends the write", 0, everyCreate, {{"pim/a.dat", 28}}, {}},
        {"one file fails, mode 2", 2, {"pim/b.dat", kOpen, 0, -1, 28}, {{"pim/b.dat", 28}},
         {"pim/a.dat", "sms/s.sms", "BT Params"}},
        {"a root file fails, mode 2", 2, {"BT Params", kOpen, 0, -1, 28}, {{"/BT Params", 28}},
         {"pim/a.dat", "pim/b.dat", "sms/s.sms"}},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.efs.faults.push_back(c.fault);
        EfsRig r(cfg, c.callerMode);
        for (const char* f : {"pim/a.dat", "pim/b.dat", "sms/s.sms", "Root/BT Params"})
            r.WritePc(std::string("Efs_COM1/") + f, {7});
        CEfsDownload& d = r.Download();
        // Any skipped file turns the whole result into kFileNotWritten, even when the other files
        // were copied.
        EXPECT_EQ(d.WriteEfsTree(r.dir.string()), CEfsDownload::kFileNotWritten) << c.what;
        EXPECT_EQ(d.m_SkippedFiles, c.skipped) << c.what;
        // m_strLastFailFile and the progress hook both receive the first skipped path.
        EXPECT_EQ(d.m_strLastFailFile, c.skipped.front().path) << c.what;
        EXPECT_EQ(r.ctx.progress.hooks.lastFailingFile(), c.skipped.front().path) << c.what;
        EXPECT_EQ(d.m_nCopiedFiles, static_cast<int>(c.written.size())) << c.what;
        for (const auto& f : c.written)
            EXPECT_EQ(r.Tree().GetFile(f), Bytes{7}) << c.what << " " << f;
        for (const auto& f : c.skipped)
            EXPECT_FALSE(r.Tree().GetFile(f.path).has_value()) << c.what << " " << f.path;
    }
}

TEST(EfsTreeFaults, AFileTheHandsetWillNotGiveIsNoCopy)
{
    struct Case {
        const char* what;
        std::vector<sim::EfsFault> faults;
        std::map<std::string, std::uint32_t> sizes;
        int result;
        Skipped skipped;
    };
    // A refusal at open or at a read, first chunk or later, drops just that file. The result stays
    // kOk, the file is listed under its handset path and the other two are copied.
    const Case cases[] = {
        {"opens refused with 6", {{"/pim/b.dat", kOpen, 0, -1, 6}}, {}, CEfsDownload::kOk, {{"/pim/b.dat", 6}}},
        {"reads refused with 6", {{"/pim/b.dat", kRead, 0, -1, 6}}, {}, CEfsDownload::kOk, {{"/pim/b.dat", 6}}},
        {"reads refused with 8", {{"/pim/b.dat", kRead, 0, -1, 8}}, {}, CEfsDownload::kOk, {{"/pim/b.dat", 8}}},
        {"the second chunk refused with 8", {{"/pim/b.dat", kRead, 1, -1, 8}}, {}, CEfsDownload::kOk,
         {{"/pim/b.dat", 8}}},
        // A size of 2 GiB and more is a size: the file is read up to it, and when the handset
        // has no more to give, the copy is not complete (never an empty file taken as a copy).
        {"a size past 2 GiB", {}, {{"pim/b.dat", 0x80000400u}}, CEfsDownload::kFileNotRead, {{"/pim/b.dat", -1}}},
    };
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.efs.faults = c.faults;
        cfg.efs.reportedSizes = c.sizes;
        EfsRig r(cfg);
        for (const char* f : {"a.dat", "b.dat", "c.dat"})
            r.Tree().PutFile(std::string("pim/") + f, Pattern(700, static_cast<std::uint8_t>(f[0])));
        CEfsDownload& d = r.Download();
        EXPECT_EQ(d.ReadEfsTree(r.dir.string()), c.result) << c.what;
        EXPECT_EQ(d.m_SkippedFiles, c.skipped) << c.what;
        // Root/ appears even with no root files, and no partial b.dat is left beside a.dat and
        // c.dat.
        if (c.result == CEfsDownload::kOk) {
            EXPECT_EQ(d.m_nCopiedFiles, 2) << c.what;
            EXPECT_EQ(PcTree(r.dir / "Efs_COM1"), (std::vector<std::string>{"Root/", "pim/", "pim/a.dat", "pim/c.dat"}))
                << c.what;
        } else {
            // When the read fails, not even the Efs_COM1 folder is created.
            EXPECT_TRUE(fs::is_empty(r.dir)) << c.what;
        }
    }

}

TEST(EfsTreeFaults, HandsetNamesThatEscapeAlikeAreNotOverwritten)
{
    struct Case {
        const char* what;
        std::vector<std::string> files; // handset files, each holding its own name
        Skipped skipped;
        int copied;
    };
    // ':' escapes to "%58", so "a:b" lands on the PC name of the literal "a%58b". The name holding
    // ':' is refused with kNameClash and the other is copied. Nested clashes list the inner folder
    // before the outer, and a handset folder named Root clashes with the folder that holds root
    // files.
    const Case cases[] = {
        {"two files", {"pim/a:b", "pim/a%58b"}, {{"/pim/a:b", CEfsDownload::kNameClash}}, 1},
        {"two folders", {"odd:dir/x.dat", "odd%58dir/y.dat"}, {{"/odd:dir", CEfsDownload::kNameClash}}, 1},
        {"two folders on the way", {"p/q:r/s/x.dat", "p/q%58r/t/y.dat"},
         {{"/p/q:r/s", CEfsDownload::kNameClash}, {"/p/q:r", CEfsDownload::kNameClash}}, 1},
        {"a file and a folder", {"x/a:b", "x/a%58b/f.dat"}, {{"/x/a:b", CEfsDownload::kNameClash}}, 1},
        {"a folder named Root", {"BT Params", "Root/r.dat"}, {{"/Root", CEfsDownload::kNameClash}}, 1},
    };
    for (const auto& c : cases) {
        EfsRig r;
        for (const auto& f : c.files)
            r.Tree().PutFile(f, Bytes(f.begin(), f.end()));
        // An earlier copy stays as it was.
        r.WritePc("Efs_COM1/pim/old.dat", {1});
        CEfsDownload& d = r.Download();
        // One clash makes the read incomplete, so the earlier copy is kept as it was and the one
        // copied file is not left behind.
        EXPECT_EQ(d.ReadEfsTree(r.dir.string()), CEfsDownload::kFileNotRead) << c.what;
        EXPECT_EQ(d.m_SkippedFiles, c.skipped) << c.what;
        EXPECT_EQ(d.m_nCopiedFiles, c.copied) << c.what;
        EXPECT_EQ(PcTree(r.dir), (std::vector<std::string>{"Efs_COM1/", "Efs_COM1/pim/", "Efs_COM1/pim/old.dat"}))
            << c.what;
        // The refused files were never asked for.
        for (const auto& path : r.Named(kOpen))
            for (const auto& s : c.skipped)
                EXPECT_NE(path.rfind(s.path, 0), 0u) << c.what << " " << path;
    }

    // Read back, each name keeps its file (the copy holds both under names that differ).
    EfsRig r;
    r.Tree().PutFile("pim/a:b", {1});
    // "a%59b" holds no reserved character and is written unchanged, so it does not meet "a%58b".
    r.Tree().PutFile("pim/a%59b", {2});
    ASSERT_EQ(r.Download().ReadEfsTree(r.dir.string()), CEfsDownload::kOk);
    EXPECT_EQ(r.ReadPc("Efs_COM1/pim/a%58b"), Bytes{1});
    EXPECT_EQ(r.ReadPc("Efs_COM1/pim/a%59b"), Bytes{2});
}

TEST(EfsTreeFaults, TheHandsetsOwnFoldersAreWholeFolderNames)
{
    struct Case {
        const char* path;
        bool written;
    };
    const Case cases[] = {
        {"Root", false},        {"root/x", false},     {"pim/Root", false},  {"pim/Rooted", true},
        {"Rooted", true},       {"brew_x/root", false}, {"rom_vdb", false},  {"a/rom_vdb/b", false},
        {"rom_vdbx", true},     {"nvm", true},         {"nvm/nvm", false},   {"nvm/nvm/x", false},
        {"a/nvm/nvm", false},   {"nvm/nvmx", true},    {"mynvm/nvm", true},  {"nvm/x/nvm", true},
    };
    // Root, rom_vdb and the pair nvm/nvm are refused only as whole components, anywhere in the
    // path, and Root in any letter case. "Rooted", "rom_vdbx", "nvm/nvmx", "mynvm/nvm" and
    // "nvm/x/nvm" stay writable.
    EfsRig r;
    for (const auto& c : cases)
        EXPECT_EQ(r.Download().IsWritableFolder(c.path), c.written) << c.path;
}

TEST(EfsTreeFaults, AReadReplacesTheEarlierCopyOnlyWhenComplete)
{
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        std::vector<sim::EfsFault> efsFaults;
        int result;
    };
    // A link that goes silent partway through and a failed listing of /sms both leave the run
    // incomplete, each with its own result code. Only the complete run replaces the PC copy.
    const Case cases[] = {
        {"the handset goes silent halfway", {{-1, 60, -1, sim::FaultRule::Action::Drop, 0}}, {},
         CEfsDownload::kFileNotRead},
        {"a file listing fails", {}, {{"/sms", kOpendir, 1, -1, 5}}, CEfsDownload::kListingFailed},
        {"complete", {}, {}, CEfsDownload::kOk},
    };
    const fs::path cwd = fs::current_path();
    for (const auto& c : cases) {
        sim::HandsetConfig cfg = test::EmptyEfs();
        cfg.faults = c.faults;
        cfg.efs.faults = c.efsFaults;
        EfsRig r(cfg);
        // Nine 600-byte files, five in pim and four in sms, each with its own pattern.
        for (int i = 0; i < 9; ++i)
            r.Tree().PutFile((i < 5 ? "pim/f" : "sms/f") + std::to_string(i), Pattern(600, static_cast<std::uint8_t>(i)));
        r.WritePc("Efs_COM1/pim/f0", {1});
        r.WritePc("Efs_COM1/old/stale.txt", {2});
        // Taken before the read so that a failed run can be compared against it.
        const auto before = PcTree(r.dir);
        EXPECT_EQ(r.Download().ReadEfsTree(r.dir.string()), c.result) << c.what;
        if (c.result == CEfsDownload::kOk) {
            EXPECT_EQ(r.ReadPc("Efs_COM1/pim/f0"), Pattern(600, 0)) << c.what;
            // A complete copy replaces the old one wholesale, so a folder the handset lacks is
            // gone.
            EXPECT_FALSE(fs::exists(r.dir / "Efs_COM1" / "old")) << c.what;
            EXPECT_EQ(r.Download().m_nCopiedFiles, 9) << c.what;
        } else {
            // The earlier copy as it was, and no partial one beside it.
            EXPECT_EQ(PcTree(r.dir), before) << c.what;
            EXPECT_EQ(r.ReadPc("Efs_COM1/pim/f0"), Bytes{1}) << c.what;
        }
        // Whatever the outcome, the run must leave the process's working directory where it found
        // it.
        EXPECT_EQ(fs::current_path(), cwd) << c.what;
    }

    // Nothing to read leaves the earlier copy too.
    EfsRig bare;
    bare.Tree().PutFile("lonely.bin", {1});
    bare.WritePc("Efs_COM1/pim/a.dat", {1});
    // With only a root file on the handset, the result is kNothingToRead and the earlier copy is
    // untouched.
    EXPECT_EQ(bare.Download().ReadEfsTree(bare.dir.string()), CEfsDownload::kNothingToRead);
    EXPECT_EQ(PcTree(bare.dir), (std::vector<std::string>{"Efs_COM1/", "Efs_COM1/pim/", "Efs_COM1/pim/a.dat"}));
}

TEST(EfsTreeFaults, AWriteTakesOnlyWhatIsInsideTheCopy)
{
    const fs::path cwd = fs::current_path();
    for (const std::uint16_t mode : {0, 2}) {
        EfsRig r(test::EmptyEfs(), mode);
        // The copy gets links to a file and a folder outside it, plus a FIFO. Each must be refused
        // with kPcNotRegular rather than followed or read.
        r.WritePc("outside/secret.txt", {'s', 'e', 'c', 'r', 'e', 't'});
        r.WritePc("Efs_COM1/pim/real.dat", {1});
        r.WritePc("Efs_COM1/Root/EN_digit.adapt", {2});
        const fs::path copy = r.dir / "Efs_COM1";
        fs::create_symlink(r.dir / "outside" / "secret.txt", copy / "pim" / "link");
        fs::create_directory_symlink(r.dir / "outside", copy / "pim" / "dirlink");
        fs::create_directory_symlink(r.dir / "outside", copy / "sms");
        fs::create_symlink(r.dir / "outside" / "secret.txt", copy / "Root" / "BT Params");
        ASSERT_EQ(::mkfifo((copy / "pim" / "pipe").c_str(), 0600), 0);
        // A link where nothing is written (the handset's own folders) is no concern.
        fs::create_directory_symlink(r.dir / "outside", copy / "rom_vdb");

        CEfsDownload& d = r.Download();
        // PC-side refusals do not stop even mode 0, so all five are listed: the pim entries, then
        // the linked sms folder as a whole, then the root link with its leading '/'.
        EXPECT_EQ(d.WriteEfsTree(r.dir.string()), CEfsDownload::kFileNotWritten) << mode;
        const int refused = CEfsBasicFunction::kPcNotRegular;
        EXPECT_EQ(d.m_SkippedFiles, (Skipped{{"pim/dirlink", refused},
                                             {"pim/link", refused},
                                             {"pim/pipe", refused},
                                             {"sms", refused},
                                             {"/BT Params", refused}}))
            << mode;
        EXPECT_EQ(d.m_strLastFailFile, "pim/dirlink") << mode;
        // The rest was written; nothing from outside the copy reached the handset.
        EXPECT_EQ(Snapshot(r.Tree()), (std::map<std::string, Bytes>{{"EN_digit.adapt", {2}}, {"pim/", {}}, {"pim/real.dat", {1}}}))
            << mode;
        EXPECT_EQ(fs::current_path(), cwd);
    }

    // The category write refuses them the same way.
    EfsRig s;
    s.Tree().MakeDirs("pim");
    s.WritePc("outside/secret.txt", {1});
    s.WritePc("EFS/pim/real.dat", {1});
    fs::create_symlink(s.dir / "outside" / "secret.txt", s.dir / "EFS" / "pim" / "link");
    // The category write reads from an EFS/ folder rather than Efs_COM1/, with pim as the only
    // selected category.
    s.Download().m_bSelective = true;
    s.Download().m_WriteSelection = {"pim"};
    EXPECT_EQ(s.Download().WriteSelectedFolders(s.dir.string()), CEfsDownload::kFileNotWritten);
    // The link is the only refusal, and the regular file beside it still reaches the handset.
    EXPECT_EQ(s.Download().m_SkippedFiles, (Skipped{{"pim/link", CEfsBasicFunction::kPcNotRegular}}));
    EXPECT_EQ(Snapshot(s.Tree()), (std::map<std::string, Bytes>{{"pim/", {}}, {"pim/real.dat", {1}}}));
    s.Download().m_bSelective = false;

    // A phone book that is a link is not patched through it.
    fs::create_symlink(s.dir / "outside" / "secret.txt", s.dir / "EFS" / "pim" / "pbentry.dat");
    // The patch must refuse a phone book that is a link, leaving both the outside file's bytes and
    // the link itself as they were.
    EXPECT_EQ(s.Download().PatchPhoneBookEntries(s.Pc("EFS"), "pim/pbentry.dat", s.Pc("patched.dat")),
              CEfsDownload::kPhoneBookNotOpened);
    EXPECT_EQ(s.ReadPc("outside/secret.txt"), Bytes{1});
    EXPECT_TRUE(fs::is_symlink(s.dir / "EFS" / "pim" / "pbentry.dat"));
}

} // namespace
} // namespace tn6200
