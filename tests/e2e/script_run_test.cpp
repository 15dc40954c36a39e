// tn6200 script run: the test carrier package against tn6200 sim with its file system in a
// folder, and what the handset holds afterwards; the failures a technician meets.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tn6200::test {
namespace {

namespace fs = std::filesystem;

// Folder of the test carrier package, given at build time through TN6200_CARRIER_DIR.
const std::string kCarrier = TN6200_CARRIER_DIR;

// Reads the 32-bit word at position index as little-endian, with byte index*4 as the lowest; bytes
// 01 02 00 00 at index 0 give 0x0201 = 513. at() throws when the string is shorter than index*4+4.
std::uint32_t Value(const std::string& bytes, std::size_t index)
{
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < 4; ++b)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(index * 4 + b))) << (8 * b);
    return v;
}

TEST(ScriptRunCommand, CarrierPackageIntoAHandset)
{
    TempDir dir;
    const std::string state = dir.File("state");
    // --state keeps the simulated handset's file system in a folder, so the files can be inspected
    // after the run.
    SimProcess sim({"--time-scale", "0.01", "--state", state});
    ASSERT_FALSE(sim.Device().empty());
    // --placeholder-keys lets the key step go on without real key files; without it the run stops
    // with 301070, as the Failures test shows.
    auto r = RunCli({"--time-scale", "0.01", "script", "run", "--json", "--mode", "0", "--placeholder-keys",
                     "--port", sim.Device(),
                     kCarrier + "/carrier.scr", "--prl", kCarrier + "/carrier.prl", "--eri", kCarrier + "/carrier.eri"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    std::vector<std::string> steps;
    for (const auto& s : j["steps"])
        steps.push_back(s["name"]);
    // Steps are listed in the order they ran, with END last.
    EXPECT_EQ(steps, (std::vector<std::string>{"DXX20", "DXX08", "DXX11", "DXX18", "END"}));
    EXPECT_FALSE(j["log"].empty());

    // The user's data went, the carrier's content came, the lifetime call timers stayed.
    EXPECT_FALSE(fs::exists(state + "/sms"));
    EXPECT_FALSE(fs::exists(state + "/dload/video.dat"));
    EXPECT_FALSE(fs::exists(state + "/1kHz_0dB_LR_128k.mp3"));
    EXPECT_FALSE(fs::exists(state + "/brew/12513/app.mod")) << "the old Brew content was replaced";
    // Carrier content is compared byte for byte with its source: brew_script for Brew files,
    // efs_scr for EFS files, and the file given with --eri lands as eri/eri.bin.
    EXPECT_EQ(ReadFileText(state + "/brew/16452/carrier.mod"),
              ReadFileText(kCarrier + "/brew_script/brew/16452/carrier.mod"));
    EXPECT_EQ(ReadFileText(state + "/brew/version.txt"), ReadFileText(kCarrier + "/brew_script/brew/version.txt"));
    EXPECT_EQ(ReadFileText(state + "/eri/eri.bin"), ReadFileText(kCarrier + "/carrier.eri"));
    EXPECT_EQ(ReadFileText(state + "/brew/16452/carrier_logo.bmp"),
              ReadFileText(kCarrier + "/efs_scr/brew/16452/carrier_logo.bmp"));
    // For priv.dat only the size, 129 bytes, is checked.
    EXPECT_EQ(ReadFileText(state + "/brew/16452/lk/lc/priv.dat").size(), 129u);
    const std::string hist = ReadFileText(state + "/pim/call_hist_nv.dat");
    // The call history file is 88 bytes, 22 words as Value reads them; words 4 and 10 must keep
    // their values through the run while word 0 reads zero.
    ASSERT_EQ(hist.size(), 88u);
    EXPECT_EQ(Value(hist, 4), 18234u);
    EXPECT_EQ(Value(hist, 10), 5120u);
    EXPECT_EQ(Value(hist, 0), 0u);
}

TEST(ScriptRunCommand, Failures)
{
    TempDir dir;
    // Works on a copy so that a line can be appended to its script without changing the shared
    // package.
    fs::copy(kCarrier, dir.File("pkg"), fs::copy_options::recursive);
    std::ofstream(dir.File("pkg/carrier.scr"), std::ios::app) << "NV_WRITE NO_SUCH_ITEM 1\n";
    fs::create_directories(dir.File("nobrew"));
    // This folder holds the script alone, with no brew_script folder beside it.
    fs::copy_file(kCarrier + "/carrier.scr", dir.File("nobrew/carrier.scr"));
    SimProcess sim({"--time-scale", "0.01", "--efs-empty"});
    ASSERT_FALSE(sim.Device().empty());
    struct Case {
        const char* what;
        std::string script;
        int result;
        // Matched as a substring of the last log line only.
        const char* log; // in the last log line
    };
    const Case cases[] = {
        // Each found before the handset is touched (the line as the script check finds it).
        {"a failing line", dir.File("pkg/carrier.scr"), 305053, "line 10 would fail: "},
        {"no script", dir.File("pkg/none.scr"), 305046, "does not exist"},
        {"no brew_script folder", dir.File("nobrew/carrier.scr"), 308000, "no brew_script folder"},
    };
    // SCOPED_TRACE tags every failing expectation with the case's description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = RunCli({"--time-scale", "0.01", "script", "run", "--json", "--placeholder-keys", "--port", sim.Device(),
                         c.script});
        // Each case exits with status 1 yet still prints a JSON record carrying its result number
        // and log.
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["result"], c.result);
        ASSERT_FALSE(j["log"].empty());
        EXPECT_NE(j["log"].back().get<std::string>().find(c.log), std::string::npos) << j["log"];
    }
    // Without real key files or --placeholder-keys the handset's keys are never replaced.
    auto noKeys = RunCli({"--time-scale", "0.01", "script", "run", "--json", "--port", sim.Device(),
                          kCarrier + "/carrier.scr"});
    EXPECT_EQ(noKeys.status, 1) << noKeys.out << noKeys.err;
    const auto k = nlohmann::json::parse(noKeys.out);
    // Both the JSON log and the text on stderr point the operator to the missing keys.
    EXPECT_EQ(k["result"], 301070);
    EXPECT_NE(k["log"].back().get<std::string>().find("--placeholder-keys"), std::string::npos) << k["log"];
    EXPECT_NE(noKeys.err.find("No key files"), std::string::npos) << noKeys.err;
    // This combination of options is refused as usage, with status 2, before any run.
    auto usage = RunCli({"script", "run", "--test", "--silent", "--port", sim.Device(), dir.File("pkg/carrier.scr")});
    EXPECT_EQ(usage.status, 2);
    auto help = RunCli({"script", "run", "--help"});
    // The help text must contain the word ERASED.
    EXPECT_NE(help.out.find("ERASED"), std::string::npos);
}

} // namespace
} // namespace tn6200::test
