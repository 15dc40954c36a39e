// The fingerprints of the files a job left, and what a later look finds: intact, changed,
// missing, for a file and for a folder.
#include "records/file_print.h"
#include "records/sha256.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tn6200::records {
namespace {

TEST(FilePrint, FileAndFolderIntactChangedMissing)
{
    test::TempDir dir;
    std::ofstream(dir.File("backup.nvb"), std::ios::binary) << std::string(70000, 'n');
    std::filesystem::create_directories(dir.File("efs/sub"));
    std::ofstream(dir.File("efs/a.bin"), std::ios::binary) << "first";
    std::ofstream(dir.File("efs/sub/b.bin"), std::ios::binary) << "second!";

    const RecordFile file = Fingerprint("nv_backup", dir.File("backup.nvb"));
    EXPECT_FALSE(file.folder);
    EXPECT_EQ(file.size, 70000);
    EXPECT_EQ(file.sha256, Sha256Hex(std::string(70000, 'n')));
    const RecordFile folder = Fingerprint("efs", dir.File("efs"));
    EXPECT_TRUE(folder.folder);
    EXPECT_EQ(folder.size, 12);
    EXPECT_EQ(folder.files, 2);
    EXPECT_EQ(folder.sha256,
              Sha256Hex(Sha256Hex("first") + "  a.bin\n" + Sha256Hex("second!") + "  sub/b.bin\n"));
    EXPECT_EQ(CheckFile(file), "intact");
    EXPECT_EQ(CheckFile(folder), "intact");

    std::ofstream(dir.File("efs/sub/b.bin"), std::ios::binary) << "second?";
    std::ofstream(dir.File("backup.nvb"), std::ios::binary | std::ios::app) << "x";
    EXPECT_EQ(CheckFile(file), "changed");
    EXPECT_EQ(CheckFile(folder), "changed");

    std::filesystem::remove_all(dir.File("efs"));
    std::filesystem::remove(dir.File("backup.nvb"));
    EXPECT_EQ(CheckFile(file), "missing");
    EXPECT_EQ(CheckFile(folder), "missing");
    const RecordFile gone = Fingerprint("nv_backup", dir.File("backup.nvb"));
    EXPECT_EQ(gone.size, -1);
    EXPECT_EQ(gone.sha256, "");
}

} // namespace
} // namespace tn6200::records
