// tn6200 refurbish, emergency and efs export/import against tn6200 sim on a pseudo-terminal.
#include "e2e/cli_support.h"
#include "sim/test_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

namespace fs = std::filesystem;

// A scratch directory made with mkdtemp, which fills in the trailing XXXXXX inside templ's buffer;
// data() gives that writable buffer. The directory and everything under it are removed when the
// object goes out of scope.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "tn6200-recovery-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir()
    {
        // The error_code overload reports a failure through ec instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Creates any missing parent folders first, so a file can go into a category folder that does not
// exist yet. An existing file is truncated and replaced.
void Write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every call here runs at time scale 0.01, with --operator silent ahead of the caller's words.
RunResult Cli(std::vector<std::string> args)
{
    std::vector<std::string> all = {"--time-scale", "0.01", "--operator", "silent"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all);
}

// The data of one NV item as the handset holds it.
std::string NvData(const std::string& port, const std::string& item, const std::string& nam = "")
{
    std::vector<std::string> args = {"nv", "read", "--port", port, item, "--json"};
    // --nam is added only when a NAM is named; an empty nam reads the item without one.
    if (!nam.empty())
        args.insert(args.end(), {"--nam", nam});
    const auto r = Cli(args);
    EXPECT_EQ(r.status, 0) << item << r.out << r.err;
    // On failure the EXPECT above records it and an empty string comes back. Later comparisons
    // then fail instead of the JSON parse throwing.
    return r.status == 0 ? nlohmann::json::parse(r.out)["data"].get<std::string>() : std::string();
}

TEST(RecoveryCommand, RefurbishKeepsTheFactoryItemsAndKeysAndClearsTheUsersData)
{
    TempDir t;
    const fs::path state = t.path / "state";
    SimProcess sim({"--state", state.string()});
    ASSERT_FALSE(sim.Device().empty());
    const std::string port = sim.Device();

    // The handset's own calibration value and key, other than what an erased handset holds (caller
    // mode 4 lets a script line write a key).
    ASSERT_EQ(Cli({"nv", "write", "--mode", "4", "--port", port, "THERM", "7", "9"}).status, 0);
    // 305419896 is 0x12345678. Its bytes appear in little-endian order, 78 56 34 12, after the
    // leading 01 in the read-back checked below.
    const auto key = Cli({"nv", "write", "--mode", "4", "--port", port, "A_KEY", "1", "305419896", "2271560481"});
    ASSERT_EQ(key.status, 0) << key.out << key.err;
    const std::string therm = NvData(port, "THERM");
    const std::string aKey = NvData(port, "A_KEY", "1");
    // SEC_CODE is read without being written, so its untouched value can be compared after the
    // refurbish.
    const std::string secCode = NvData(port, "SEC_CODE");
    ASSERT_EQ(therm.substr(0, 5), "07 09");
    ASSERT_EQ(aKey.substr(0, 14), "01 78 56 34 12");
    // A user file in the simulator's state folder, which the refurbish must delete.
    Write(state / "pim" / "mine.dat", "mine");

    const auto r = Cli({"refurbish", "--port", port, "--json"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    // The refurbish reports the path of the backup it wrote. The test checks that file's size and
    // then deletes it.
    const std::string backup = j["backup"].get<std::string>();
    EXPECT_EQ(fs::file_size(backup), 26300u);
    fs::remove(backup);

    EXPECT_FALSE(fs::exists(state / "pim" / "mine.dat"));
    EXPECT_EQ(NvData(port, "THERM"), therm);
    EXPECT_EQ(NvData(port, "A_KEY", "1"), aKey);
    EXPECT_EQ(NvData(port, "SEC_CODE"), secCode);
}

TEST(RecoveryCommand, EmergencyFlashesAHandsetThatNoLongerStarts)
{
    TempDir t;
    const std::string image = (t.path / "TN6200V7.bin").string();
    sim::NorImageOptions opts;
    opts.size = 10000;
    opts.versionDir = "TN6200V7";
    std::string error;
    ASSERT_TRUE(sim::WriteNorImage(image, opts, error)) << error;
    // Started in download mode, the simulator answers no dm query until an image has been flashed.
    SimProcess sim({"--mode", "download", "--restart-ms", "200"});
    ASSERT_FALSE(sim.Device().empty());

    // In DM mode nothing answers.
    EXPECT_NE(Cli({"dm", "--port", sim.Device()}).status, 0);
    const auto r = Cli({"emergency", "--port", sim.Device(), image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("result: 1"), std::string::npos) << r.out;
    // It starts the image it was given.
    const auto dm = Cli({"dm", "--port", sim.Device()});
    EXPECT_EQ(dm.status, 0) << dm.out << dm.err;
    EXPECT_NE(dm.out.find("TN6200V7"), std::string::npos) << dm.out;

    // A missing image fails the job with status 1 and result 201020, not as usage.
    const auto missing = Cli({"emergency", "--port", sim.Device(), (t.path / "none.bin").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("result: 201020"), std::string::npos) << missing.out;
}

TEST(RecoveryCommand, ExportThenImportTwoCategories)
{
    TempDir t;
    const fs::path state = t.path / "state";
    const fs::path pc = t.path / "pc";
    SimProcess sim({"--state", state.string()});
    ASSERT_FALSE(sim.Device().empty());
    const std::string port = sim.Device();

    // The categories are given in short form and mixed case. The JSON lists their display names in
    // the order given.
    const auto exp = Cli({"efs", "export", "--port", port, "--folder", pc.string(), "--category", "pim,Alarm", "--json"});
    ASSERT_EQ(exp.status, 0) << exp.out << exp.err;
    const auto j = nlohmann::json::parse(exp.out);
    EXPECT_EQ(j["categories"], (nlohmann::json{"Phone Book", "Alarm"}));
    EXPECT_EQ(Read(pc / "EFS" / "alarm" / "alarm.dat"), Read(state / "alarm" / "alarm.dat"));
    EXPECT_TRUE(fs::exists(pc / "EFS" / "pim" / "pbentry.dat"));
    // Only the named categories are copied, so no sms folder appears.
    EXPECT_FALSE(fs::exists(pc / "EFS" / "sms"));

    // The copy changes on the PC; the handset gains files the import will clear.
    Write(pc / "EFS" / "alarm" / "alarm.dat", "new alarms");
    Write(pc / "EFS" / "pim" / "added.dat", "added");
    Write(state / "alarm" / "later.dat", "later");
    Write(state / "sms" / "kept.dat", "kept");
    // The import names the same categories in another order and case than the export.
    const auto imp = Cli({"efs", "import", "--port", port, "--folder", pc.string(), "--category", "alarm,pim"});
    ASSERT_EQ(imp.status, 0) << imp.out << imp.err;
    // Each named category folder takes the copy's content: the changed file is written, the added
    // file appears, and a file present only on the handset is removed. The unnamed sms folder
    // keeps its file.
    EXPECT_EQ(Read(state / "alarm" / "alarm.dat"), "new alarms");
    EXPECT_EQ(Read(state / "pim" / "added.dat"), "added");
    EXPECT_FALSE(fs::exists(state / "alarm" / "later.dat"));
    EXPECT_EQ(Read(state / "sms" / "kept.dat"), "kept");

    // Bad input: a category that is not one, a folder without a copy, nobody to ask.
    const auto unknown = Cli({"efs", "export", "--port", port, "--folder", pc.string(), "--category", "pim,photos"});
    EXPECT_EQ(unknown.status, 2);
    // The message lists every valid category name.
    EXPECT_NE(unknown.err.find("unknown category 'photos' (valid: pim,sms,mms,mp,mf,ms,sch,alarm,mVoice,VoiceDB,t9mdb,t9udb"),
              std::string::npos)
        << unknown.err;
    // A folder that holds no EFS copy is refused as usage.
    const auto noCopy = Cli({"efs", "import", "--port", port, "--folder", (t.path / "empty").string(), "--category", "pim"});
    EXPECT_EQ(noCopy.status, 2);
    EXPECT_NE(noCopy.err.find("no copy at"), std::string::npos) << noCopy.err;
    // sms is a valid category, but the copy has no folder for it.
    const auto notThere = Cli({"efs", "import", "--port", port, "--folder", pc.string(), "--category", "sms"});
    EXPECT_EQ(notThere.status, 2);
    EXPECT_NE(notThere.err.find("holds no SMS/EMS message folder"), std::string::npos) << notThere.err;
    const auto nobody = Cli({"efs", "export", "--port", port, "--folder", pc.string()});
    EXPECT_EQ(nobody.status, 2);
    EXPECT_NE(nobody.err.find("--category"), std::string::npos) << nobody.err;
    // None of the refused commands touched the handset's files.
    EXPECT_EQ(Read(state / "sms" / "kept.dat"), "kept");
}

} // namespace
} // namespace tn6200::test
