// The steps of the script download that other jobs share: the script runner with the Brew key
// files, the Brew content writer with its content check, and the call-history read and restore.
#include "jobs/script_rig.h"

#include "download/resource_table.h"
#include "nv/script_handset.h"

namespace tn6200::test {
namespace {

// Same operation and item numbers as in the job tests.
constexpr int kUnlink = 8;
constexpr int kCallBeep = 66;

// Looks up resource id under type "MODRC". A missing resource gives empty bytes, so a comparison
// against it compares with an empty vector.
std::vector<std::uint8_t> Embedded(int id)
{
    const auto* r = FindEmbeddedResource(id, "MODRC");
    return r ? std::vector<std::uint8_t>(r->bytes.begin(), r->bytes.end()) : std::vector<std::uint8_t>{};
}

// ScriptDownProcess runs on a connected handset without a job. With no profile entries, the key
// files come from embedded resources 1186 and 1187, and the script also copies files from the
// package's efs_scr folder.
TEST(ScriptDownProcess, WritesTheKeyFilesThenRunsTheScript)
{
    ScriptRig rig;
    rig.Connect();
    ASSERT_EQ(rig.ctx.scriptProcess.ScriptDownProcess(rig.script), 1);
    EXPECT_EQ(rig.PhoneFile("brew/16452/lk/lc/devcerttemplate.dat"), Embedded(1186));
    EXPECT_EQ(rig.PhoneFile("brew/16452/lk/lc/priv.dat"), Embedded(1187));
    EXPECT_EQ(rig.NvWrites(kCallBeep), 1);
    EXPECT_EQ(rig.PhoneFile("brew/16452/carrier_logo.bmp"), ReadBytes(rig.pkg + "/efs_scr/brew/16452/carrier_logo.bmp"));
}

TEST(ScriptDownProcess, Results)
{
    enum class Break { None, NoScript, BadLine, KeyUnreadable };
    struct Case {
        const char* what;
        Break brk;
        int result;
        bool scriptRan;
        const char* log; // in the job log
    };
    const Case cases[] = {
        {"missing script", Break::NoScript, 46, false, "cannot be read"},
        {"a failing line", Break::BadLine, 53, true, "script line 3 failed: "},
        {"a key file that cannot be read", Break::KeyUnreadable, 2, false, "devcerttemplate.dat not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRig rig;
        rig.Connect();
        std::string script = rig.script;
        if (c.brk == Break::NoScript)
            script = rig.dir.File("nothing.scr");
        if (c.brk == Break::BadLine) {
            std::ofstream(script, std::ios::trunc) << "NV_WRITE CALL_BEEP 1\n; a note\nNV_WRITE NO_SUCH_ITEM 1\n";
        }
        if (c.brk == Break::KeyUnreadable)
            rig.p.profile.WriteString("Resources", "1186", rig.dir.File("absent.dat"));
        EXPECT_EQ(rig.ctx.scriptProcess.ScriptDownProcess(script), c.result);
        EXPECT_EQ(rig.NvWrites(kCallBeep), c.scriptRan ? 1 : 0);
        const auto& log = rig.ctx.scriptProcess.Log();
        // Checks that the log's last entry holds the expected text.
        EXPECT_TRUE(!log.empty() && log.back().find(c.log) != std::string::npos) << (log.empty() ? "" : log.back());
    }
}

// The handset's version text as the package has it, and its levels met: current.
void MakeCurrent(ScriptRig& rig)
{
    rig.Fs().PutFile("brew/version.txt", ReadBytes(rig.pkg + "/brew_script/brew/version.txt"));
}

// The handset's version text must equal the package's exactly. The package's text is split on
// blanks and commas, and empty tokens are dropped. The handset's makerValues[20] and [21] must
// then each be at least a pair of tokens, counted from 0. The test ESN and ESN 0 use tokens 4 and
// 5; another ESN uses tokens 6 and 7. For example, "X B 3 D 100 40 120 45" with levels 120 and 44
// fails, because 44 < 45. Levels 120 and 45 pass, so equality counts as met. Too few tokens or
// empty text give 0.
TEST(BrewContent, ContentCheck)
{
    struct Case {
        const char* what;
        const char* version; // the package's version text (the handset's equals it unless differs)
        bool differs;
        std::uint32_t esn;
        std::uint32_t level20, level21;
        int current;
    };
    const Case cases[] = {
        {"same text, levels met", "X B 3 D 100 40 120 45\r\n", false, 0x9F3A2C41, 120, 45, 1},
        {"texts differ", "X B 3 D 100 40 120 45\r\n", true, 0x9F3A2C41, 120, 45, 0},
        {"below level 21", "X B 3 D 100 40 120 45\r\n", false, 0x9F3A2C41, 120, 44, 0},
        {"commas and runs of blanks", "X,B  3,D 100,40 120,,45", false, 0x9F3A2C41, 120, 45, 1},
        {"test ESN: tokens 4 and 5", "X B 3 D 100 40 999 999", false, 0x11111111, 100, 40, 1},
        {"test ESN below token 4", "X B 3 D 100 40 1 1", false, 0x11111111, 99, 40, 0},
        {"ESN 0: tokens 4 and 5", "X B 3 D 100 40 999 999", false, 0, 100, 40, 1},
        {"a real ESN: tokens 6 and 7", "X B 3 D 100 40 999 999", false, 0x9F3A2C41, 200, 200, 0},
        {"too few tokens for 6 and 7", "X B 3 D 100 40 120", false, 0x9F3A2C41, 500, 500, 0},
        {"too few tokens for 4 and 5", "X B 3 D 100", false, 0x11111111, 500, 500, 0},
        {"empty version text", "", false, 0x11111111, 500, 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HandsetConfig cfg;
        cfg.esn = c.esn;
        cfg.efs.makerValues[20] = c.level20;
        cfg.efs.makerValues[21] = c.level21;
        ScriptRig rig(cfg);
        rig.Connect();
        const std::string folder = rig.pkg + "/brew_script/brew";
        WriteBytes(folder + "/version.txt", Bytes(c.version));
        // A single trailing blank is enough for the texts to differ, even though splitting would
        // ignore it.
        rig.Fs().PutFile("brew/version.txt", Bytes(std::string(c.version) + (c.differs ? " " : "")));
        EXPECT_EQ(rig.ctx.scriptProcess.BrewContentCurrent(folder), c.current);
    }
}

// When the content is current, WriteBrewContent returns 1, keeps the handset's Brew files, writes
// nothing from the package and logs no step.
TEST(BrewContent, CurrentContentIsLeftAlone)
{
    ScriptRig rig({}, 0);
    rig.RegisterHost();
    rig.Connect();
    MakeCurrent(rig);
    ASSERT_EQ(rig.ctx.scriptProcess.WriteBrewContent(rig.script, 0), 1);
    EXPECT_TRUE(rig.PhoneFile("brew/16452/mcf.mod").has_value()) << "the handset's Brew files stay";
    EXPECT_FALSE(rig.PhoneFile("brew/16452/carrier.mod").has_value());
    EXPECT_TRUE(rig.Steps().empty()) << "no DXX11";
}

// When the content is not current, the old Brew files are erased and the package's brew folder is
// copied over. dload is left absent, and the DXX11 step is logged.
TEST(BrewContent, OtherContentIsReplacedByThePackage)
{
    ScriptRig rig({}, 0);
    rig.RegisterHost();
    rig.Connect();
    ASSERT_EQ(rig.ctx.scriptProcess.WriteBrewContent(rig.script, 0), 1);
    EXPECT_EQ(rig.PhoneFile("brew/version.txt"), ReadBytes(rig.pkg + "/brew_script/brew/version.txt"));
    EXPECT_EQ(rig.PhoneFile("brew/16452/carrier.mod"), ReadBytes(rig.pkg + "/brew_script/brew/16452/carrier.mod"));
    EXPECT_EQ(rig.PhoneFile("brew/en/carrier.bar"), ReadBytes(rig.pkg + "/brew_script/brew/en/carrier.bar"));
    EXPECT_FALSE(rig.PhoneFile("brew/12513/app.mod").has_value()) << "the old Brew content is erased";
    EXPECT_EQ(rig.Fs().KindOf("dload"), sim::NodeKind::None);
    EXPECT_EQ(rig.Steps(), std::vector<std::string>{"DXX11"});
}

TEST(BrewContent, BaseFolder)
{
    // The library's folder, then the script's, then the host's script folder text; the folder's
    // name in any letter case.
    struct Case {
        const char* what;
        const char* moduleSub; // brew_script spelling in the library's folder ("" none)
        const char* scriptSub; // ... in the script's folder
        bool hostText;         // the host's script folder holds the package
        const char* base;      // "module", "script", "host" or ""
    };
    const Case cases[] = {
        {"the script's folder", "", "brew_script", false, "script"},
        {"written as on a Windows PC", "", "Brew_Script", false, "script"},
        {"upper case", "", "BREW_SCRIPT", false, "script"},
        {"the library's folder first", "brew_script", "brew_script", false, "module"},
        {"the host's folder last", "", "", true, "host"},
        {"none", "", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRig rig;
        namespace fs = std::filesystem;
        // The library's folder is taken from modulePath's directory.
        const std::string moduleDir = rig.dir.File("lib");
        const std::string scriptDir = rig.dir.File("scripts");
        const std::string hostDir = rig.dir.File("host");
        for (const auto& d : {moduleDir, scriptDir, hostDir})
            fs::create_directories(d);
        rig.p.env.modulePath = moduleDir + "/TN6200.so";
        if (*c.moduleSub)
            fs::create_directories(moduleDir + "/" + c.moduleSub);
        if (*c.scriptSub)
            fs::create_directories(scriptDir + "/" + c.scriptSub);
        if (c.hostText)
            fs::create_directories(hostDir + "/brew_script");
        // The host's script folder text is set in every case. It wins only when the other two
        // folders have no brew_script subfolder.
        rig.ctx.shared.host.scriptFileText = hostDir;
        const std::string want = std::string(c.base) == "module" ? moduleDir
                                 : std::string(c.base) == "script" ? scriptDir
                                 : std::string(c.base) == "host"   ? hostDir
                                                                   : "";
        // FindBrewBase returns the folder that holds brew_script, or an empty string if there is
        // none.
        EXPECT_EQ(rig.ctx.scriptProcess.FindBrewBase(scriptDir + "/carrier.scr"), want);
        if (want.empty()) {
            rig.Connect();
            // With no base folder, WriteBrewContent returns 55 before any unlink is sent.
            EXPECT_EQ(rig.ctx.scriptProcess.WriteBrewContent(scriptDir + "/carrier.scr", 0), 55);
            EXPECT_EQ(rig.Requests(kUnlink).size(), 0u) << "nothing erased";
        }
    }
}

// The fixture file has 88 bytes, which is 22 four-byte values. A read followed by a restore, with
// no erase between, still zeroes every value except 4 and 10. So the restored block is built from
// those two values, not from the whole file as read.
TEST(CallHistory, RestoreKeepsTheLifetimeTotals)
{
    ScriptRig rig;
    rig.Connect();
    const auto before = *rig.PhoneFile("pim/call_hist_nv.dat");
    ASSERT_EQ(before.size(), 88u);
    ASSERT_EQ(rig.ctx.scriptProcess.ReadCallHistory(), 1);
    ASSERT_EQ(rig.ctx.scriptProcess.RestoreCallHistory(), 1);
    const auto after = *rig.PhoneFile("pim/call_hist_nv.dat");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t v = 0; v < 22; ++v) {
        const bool kept = v == 4 || v == 10;
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(after[v * 4 + b], kept ? before[v * 4 + b] : 0) << "value " << v;
    }
}

// The read succeeds first. Then a directory is put where the file was, so the write is refused.
TEST(CallHistory, ARefusedRestoreIsAFailure)
{
    ScriptRig rig;
    rig.Connect();
    ASSERT_EQ(rig.ctx.scriptProcess.ReadCallHistory(), 1);
    // A folder now stands where the file was: the handset cannot write the file.
    ASSERT_EQ(rig.Fs().Unlink("pim/call_hist_nv.dat"), 0);
    ASSERT_TRUE(rig.Fs().MakeDirs("pim/call_hist_nv.dat"));
    const int writes = rig.Handset().RequestCount(0x59);
    EXPECT_EQ(rig.ctx.scriptProcess.RestoreCallHistory(), 0);
    // Exactly one more 0x59 request is sent, so the refusal is not retried.
    EXPECT_EQ(rig.Handset().RequestCount(0x59) - writes, 1) << "an answer is not asked again";
    EXPECT_NE(rig.ctx.scriptActions.RestoreFailure().find("refused by the handset (status "), std::string::npos)
        << rig.ctx.scriptActions.RestoreFailure();
}

// A failed read leaves nothing to write back, so the restore returns 0 without sending a request
// and the file is not created.
TEST(CallHistory, NothingIsWrittenBackWithoutARead)
{
    ScriptRig rig;
    rig.Connect();
    rig.Fs().Unlink("pim/call_hist_nv.dat");
    EXPECT_EQ(rig.ctx.scriptProcess.ReadCallHistory(), 0);
    const int before = rig.Handset().RequestCount(0x59);
    EXPECT_EQ(rig.ctx.scriptProcess.RestoreCallHistory(), 0);
    EXPECT_EQ(rig.Handset().RequestCount(0x59), before) << "no write of a block that holds no data";
    EXPECT_FALSE(rig.PhoneFile("pim/call_hist_nv.dat").has_value());
}

} // namespace
} // namespace tn6200::test
