// Tree writes when the handset or the PC copy misbehaves: a write that skips files says so, the
// handset's own folders are whole folder names, and a write takes only what is inside the copy.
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

constexpr std::uint16_t kOpen = 2;
constexpr std::uint16_t kRead = 4;
constexpr std::uint16_t kOpendir = 11;
constexpr std::int32_t kCreateFlag = 0100;

TEST(EfsTreeFaults, AWriteThatSkipsFilesFailsWithTheFirstAndListsThemAll)
{
    const sim::EfsFault everyCreate{"*", kOpen, 0, -1, 28, false, kCreateFlag};
    struct Case {
        const char* what;
        std::uint16_t callerMode;
        sim::EfsFault fault;
        Skipped skipped;
        std::vector<std::string> written;
    };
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
        EXPECT_EQ(d.WriteEfsTree(r.dir.string()), CEfsDownload::kFileNotWritten) << c.what;
        EXPECT_EQ(d.m_SkippedFiles, c.skipped) << c.what;
        EXPECT_EQ(d.m_strLastFailFile, c.skipped.front().path) << c.what;
        EXPECT_EQ(r.ctx.progress.hooks.lastFailingFile(), c.skipped.front().path) << c.what;
        EXPECT_EQ(d.m_nCopiedFiles, static_cast<int>(c.written.size())) << c.what;
        for (const auto& f : c.written)
            EXPECT_EQ(r.Tree().GetFile(f), Bytes{7}) << c.what << " " << f;
        for (const auto& f : c.skipped)
            EXPECT_FALSE(r.Tree().GetFile(f.path).has_value()) << c.what << " " << f.path;
    }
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
    EfsRig r;
    for (const auto& c : cases)
        EXPECT_EQ(r.Download().IsWritableFolder(c.path), c.written) << c.path;
}

TEST(EfsTreeFaults, AWriteTakesOnlyWhatIsInsideTheCopy)
{
    const fs::path cwd = fs::current_path();
    for (const std::uint16_t mode : {0, 2}) {
        EfsRig r(test::EmptyEfs(), mode);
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
    s.Download().m_bSelective = true;
    s.Download().m_WriteSelection = {"pim"};
    EXPECT_EQ(s.Download().WriteSelectedFolders(s.dir.string()), CEfsDownload::kFileNotWritten);
    EXPECT_EQ(s.Download().m_SkippedFiles, (Skipped{{"pim/link", CEfsBasicFunction::kPcNotRegular}}));
    EXPECT_EQ(Snapshot(s.Tree()), (std::map<std::string, Bytes>{{"pim/", {}}, {"pim/real.dat", {1}}}));
    s.Download().m_bSelective = false;

    // A phone book that is a link is not patched through it.
    fs::create_symlink(s.dir / "outside" / "secret.txt", s.dir / "EFS" / "pim" / "pbentry.dat");
    EXPECT_EQ(s.Download().PatchPhoneBookEntries(s.Pc("EFS"), "pim/pbentry.dat"), CEfsDownload::kPhoneBookNotOpened);
    EXPECT_EQ(s.ReadPc("outside/secret.txt"), Bytes{1});
    EXPECT_TRUE(fs::is_symlink(s.dir / "EFS" / "pim" / "pbentry.dat"));
}

} // namespace
} // namespace tn6200
