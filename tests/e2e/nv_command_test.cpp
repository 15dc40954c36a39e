// tn6200 nv read, write, backup and restore against tn6200 sim on a pseudo-terminal.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

// The scale is kept as a string because it goes straight into the argument list.
const std::string kScale = "0.02";

// Builds {"--time-scale", "0.02", "nv", args...}, so every call here is an nv subcommand on the
// scaled clock.
RunResult Nv(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"--time-scale", kScale, "nv"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all);
}

TEST(NvCommand, ReadAndWriteSingleItems)
{
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const std::string port = sim.Device();

    // The lowercase name pref_mode resolves to item 10. --nam 1 sets the index, and the first 8
    // characters hold three hex bytes with spaces between them.
    auto pref = Nv({"read", "--port", port, "pref_mode", "--nam", "1", "--json"});
    ASSERT_EQ(pref.status, 0) << pref.err;
    auto j = nlohmann::json::parse(pref.out);
    EXPECT_EQ(j["item"], 10);
    EXPECT_EQ(j["index"], 1);
    EXPECT_EQ(j["data"].get<std::string>().substr(0, 8), "01 04 00");

    // On a default simulator item 1943 reads as not active: exit 1, result 0 and a reason line.
    // The last test shows --meid making it readable.
    auto meid = Nv({"read", "--port", port, "1943"});
    EXPECT_EQ(meid.status, 1);
    EXPECT_NE(meid.out.find("item: 1943 (NV_MEID_I)\nresult: 0\nreason: Not Active Item"), std::string::npos)
        << meid.out;

    // Written by the short uppercase name with a value that contains a space. The echoed line
    // quotes that value, and the read back by the full name NV_PREF_MODE_I sees 01 01 00, so the
    // name forms reach the same item.
    auto write = Nv({"write", "--port", port, "PREF_MODE", "1", "DIGITAL ONLY"});
    ASSERT_EQ(write.status, 0) << write.out << write.err;
    EXPECT_NE(write.out.find("line: NV_WRITE PREF_MODE 1 \"DIGITAL ONLY\"\nresult: 1"), std::string::npos) << write.out;
    auto back = Nv({"read", "--port", port, "NV_PREF_MODE_I", "--nam", "1"});
    EXPECT_NE(back.out.find("data: 01 01 00"), std::string::npos) << back.out;

    // Protected in caller mode 2: skipped with success.
    auto esn = Nv({"write", "--port", port, "ESN", "123"});
    EXPECT_EQ(esn.status, 0);
    EXPECT_NE(esn.out.find("skipped: ESN is protected for caller mode 2"), std::string::npos) << esn.out;
    // A wrong value count fails with the name table's message.
    auto count = Nv({"write", "--port", port, "CALL_BEEP", "1", "2"});
    EXPECT_EQ(count.status, 1);
    EXPECT_NE(count.out.find("message: "), std::string::npos) << count.out;

    // An unknown item name is a usage error (2), while a port that does not exist is a run failure
    // (1).
    EXPECT_EQ(Nv({"read", "--port", port, "NO_SUCH_ITEM"}).status, 2);
    EXPECT_EQ(Nv({"read", "--port", "/dev/tn6200-no-such-port", "CALL_BEEP"}).status, 1);
}

TEST(NvCommand, BackupThenRestoreBringsTheValuesBack)
{
    // The short restart delay is given in every test here that runs restore.
    SimProcess sim({"--restart-ms", "100"});
    ASSERT_FALSE(sim.Device().empty());
    const std::string port = sim.Device();
    TempDir folder;
    const std::string file = folder.File("handset.bak");

    auto backup = Nv({"backup", "--port", port, "--out", file});
    ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
    EXPECT_NE(backup.out.find("result: 1\nfile: " + file), std::string::npos) << backup.out;
    // A backup is exactly 26300 bytes; restore refuses a file of any other size further down.
    EXPECT_EQ(std::filesystem::file_size(file), 26300u);

    // CALL_BEEP is changed after the backup, so reading 00 00 back shows that the restore wrote
    // the saved value.
    ASSERT_EQ(Nv({"write", "--port", port, "CALL_BEEP", "9"}).status, 0);
    auto restore = Nv({"restore", "--port", port, file, "--json"});
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_EQ(nlohmann::json::parse(restore.out)["restore"], "full");
    auto beep = Nv({"read", "--port", port, "CALL_BEEP"});
    EXPECT_NE(beep.out.find("data: 00 00"), std::string::npos) << beep.out;

    // A file of another size is refused before anything is sent.
    std::ofstream(folder.File("short.bak")) << "not a backup";
    auto refused = Nv({"restore", "--port", port, folder.File("short.bak")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("refused: Wrong size of bak file size.. !!"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("short.bak: Wrong size of bak file size.. !!"), std::string::npos) << refused.err;
    // The refusal must not also be reported as a job failure with error 0.
    EXPECT_EQ(refused.err.find("failed with error 0"), std::string::npos) << refused.err;
}

// A backup of handset A written into handset B: refused before any write, naming both numbers;
// with --other-handset everything but the identity items, and B keeps its own ESN.
TEST(NvCommand, ABackupOfAnotherHandsetNeedsOtherHandset)
{
    TempDir folder;
    const std::string file = folder.File("a.bak");
    {
        SimProcess a({"--esn", "0x11223344"});
        ASSERT_FALSE(a.Device().empty());
        ASSERT_EQ(Nv({"backup", "--port", a.Device(), "--out", file}).status, 0);
        auto read = RunCli({"--time-scale", kScale, "data-backup", "read", "--port", a.Device(), "--folder",
                            folder.File("a")});
        ASSERT_EQ(read.status, 0) << read.out << read.err;
    }
    SimProcess b({"--restart-ms", "100", "--esn", "0x55667788"});
    ASSERT_FALSE(b.Device().empty());
    const std::string port = b.Device();
    auto esnOfB = [&] { return Nv({"read", "--port", port, "ESN"}).out; };
    // ESN 0x55667788 reads back least significant byte first: 88 77 66 55.
    ASSERT_NE(esnOfB().find("data: 88 77 66 55"), std::string::npos) << esnOfB();

    auto refused = Nv({"restore", "--port", port, file, "--json"});
    EXPECT_EQ(refused.status, 1);
    auto j = nlohmann::json::parse(refused.out);
    // Both ESNs are given as eight hex digits without 0x, and the refusal text names the
    // --other-handset option.
    EXPECT_EQ(j["result"], 117071);
    EXPECT_EQ(j["other_handset"]["file_esn"], "11223344");
    EXPECT_EQ(j["other_handset"]["handset_esn"], "55667788");
    EXPECT_NE(j["refused"].get<std::string>().find("--other-handset"), std::string::npos);
    // The data-backup folder taken from A is refused the same way, with both ESNs named in the
    // message.
    auto dataRefused = RunCli({"--time-scale", kScale, "data-backup", "write", "--port", port, "--folder",
                               folder.File("a")});
    EXPECT_EQ(dataRefused.status, 1);
    EXPECT_NE(dataRefused.err.find("ESN 11223344, not of this one (ESN 55667788)"), std::string::npos)
        << dataRefused.err;

    ASSERT_EQ(Nv({"write", "--port", port, "CALL_BEEP", "9"}).status, 0);
    auto moved = Nv({"restore", "--port", port, file, "--other-handset", "--json"});
    ASSERT_EQ(moved.status, 0) << moved.out << moved.err;
    j = nlohmann::json::parse(moved.out);
    // kept lists the identity items that were left unwritten. NV_ESN_I being among them is why B's
    // ESN survives while CALL_BEEP still comes back.
    const auto kept = j["other_handset"]["kept"];
    EXPECT_NE(std::find(kept.begin(), kept.end(), "NV_ESN_I"), kept.end()) << kept;
    EXPECT_NE(esnOfB().find("data: 88 77 66 55"), std::string::npos) << "B keeps its own ESN";
    EXPECT_NE(Nv({"read", "--port", port, "CALL_BEEP"}).out.find("data: 00 00"), std::string::npos)
        << "the settings came";
}

TEST(DataBackupCommand, ReadThenWriteBringsBackItemsAndFiles)
{
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const std::string port = sim.Device();
    TempDir folder;
    const std::string dir = folder.File("backup");

    auto read = RunCli({"--time-scale", kScale, "data-backup", "read", "--port", port, "--folder", dir});
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_EQ(read.out.rfind("result: 1\n", 0), 0u) << read.out;
    // The NV backup sits at the top of the folder and the EFS files sit under Efs_COM1.
    EXPECT_NE(read.out.find("nv: " + dir + "/nv_backup.bak\n"), std::string::npos) << read.out;
    EXPECT_EQ(std::filesystem::file_size(dir + "/nv_backup.bak"), 26300u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/Efs_COM1/pim/call_hist_nv.dat"));

    ASSERT_EQ(Nv({"write", "--port", port, "CALL_BEEP", "9"}).status, 0);
    auto write = RunCli({"--time-scale", kScale, "data-backup", "write", "--port", port, "--folder", dir, "--json"});
    ASSERT_EQ(write.status, 0) << write.out << write.err;
    EXPECT_EQ(nlohmann::json::parse(write.out)["result"], 1);
    EXPECT_NE(Nv({"read", "--port", port, "CALL_BEEP"}).out.find("data: 00 00"), std::string::npos);

    // A folder without the NV file is refused before the handset is touched.
    auto empty = RunCli({"--time-scale", kScale, "data-backup", "write", "--port", port, "--folder", folder.File("none")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("Can't open bak file.. !!"), std::string::npos) << empty.err;
}

TEST(NvCommand, AHandsetThatRefusesWritesFailsTheCommandWithItsReason)
{
    // CALL_BEEP and four more items of the backup lists are read-only on this handset.
    SimProcess sim({"--restart-ms", "100", "--nv-read-only", "66,63,81,83,72"});
    ASSERT_FALSE(sim.Device().empty());
    const std::string port = sim.Device();
    TempDir folder;

    auto write = Nv({"write", "--port", port, "CALL_BEEP", "1"});
    EXPECT_EQ(write.status, 1);
    // A single write reports result 0 with the item name and the handset's reason, and the command
    // exits 1.
    EXPECT_NE(write.out.find("result: 0\nreason: CALL_BEEP : Parameter is Read-Only"), std::string::npos) << write.out;

    const std::string file = folder.File("handset.bak");
    ASSERT_EQ(Nv({"backup", "--port", port, "--out", file}).status, 0);
    auto restore = Nv({"restore", "--port", port, file});
    EXPECT_EQ(restore.status, 1);
    // The restore fails with 117050, and stderr names each refused item by its full name,
    // including NV_CALL_BEEP_I and NV_LCD_I.
    EXPECT_EQ(restore.out.rfind("result: 117050\n", 0), 0u) << restore.out;
    EXPECT_NE(restore.err.find("NV_CALL_BEEP_I : Parameter is Read-Only"), std::string::npos) << restore.err;
    EXPECT_NE(restore.err.find("NV_LCD_I : Parameter is Read-Only"), std::string::npos) << restore.err;
}

TEST(DataBackupCommand, AHandsetThatGoesAwayIsNoBackup)
{
    // Pulled out after 220 exchanges: the read fails, and nothing is kept as a backup. (A handset
    // that merely goes silent is played on the virtual clock in the NV tests.)
    SimProcess sim({"--unplug-after", "220"});
    ASSERT_FALSE(sim.Device().empty());
    TempDir folder;
    const std::string dir = folder.File("backup");
    auto read = RunCli({"--time-scale", kScale, "data-backup", "read", "--json", "--port", sim.Device(), "--folder", dir});
    EXPECT_EQ(read.status, 1) << read.out;
    const auto j = nlohmann::json::parse(read.out);
    // The failure is reported as result 0 with the message text. No nv key appears in the JSON and
    // no NV file is written.
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["message"], "Read Nv Error #51");
    EXPECT_FALSE(j.contains("nv")) << read.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/nv_backup.bak"));
    EXPECT_NE(read.err.find("Read Nv Error #51"), std::string::npos) << read.err;
}

TEST(NvCommand, SimOptionsForCalibrationAndMeid)
{
    SimProcess sim({"--uncalibrated", "--meid"});
    ASSERT_FALSE(sim.Device().empty());
    auto cal = Nv({"read", "--port", sim.Device(), "569", "--json"});
    ASSERT_EQ(cal.status, 0) << cal.err;
    // 12 characters are four bytes, each followed by a space. With --uncalibrated those first four
    // bytes of item 569 read as zero.
    EXPECT_EQ(nlohmann::json::parse(cal.out)["data"].get<std::string>().substr(0, 12), "00 00 00 00 ");
    // With --meid, item 1943 is active, so the same read that failed in the first test now exits
    // 0.
    EXPECT_EQ(Nv({"read", "--port", sim.Device(), "1943"}).status, 0);
}

} // namespace
} // namespace tn6200::test
