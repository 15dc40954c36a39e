// tn6200 script check: the lines of a script that would fail, without a handset.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tn6200::test {
namespace {

// Fixture that gives each test a scratch folder with an efs_scr/dload tree beside its scripts, so
// EFS lines can be checked against real files while no handset is involved.
class ScriptCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name carries the process id, so two test binaries running at once never share
        // a folder; tests inside one process run one after another and reuse the name, which
        // TearDown empties in between.
        dir_ = std::filesystem::temp_directory_path() / ("tn6200-check-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "efs_scr" / "dload");
    }
    // remove_all takes the whole tree, including every script and file that Write put there.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes the text byte for byte ("wb"), so the CRLF line ends of a script reach the checker
    // unchanged, and returns the full path that is then passed to the CLI.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir_ / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(ScriptCheck, ACleanScript)
{
    // The EFS line below names dload/logo.bin relative to the efs_scr folder beside the script, so
    // this file must exist for that line to pass.
    Write("efs_scr/dload/logo.bin", "x");
    const std::string path = Write("ok.scr", "; carrier settings\r\n"
                                             "MODE offline-d\r\n"
                                             "SPC 000000\r\n"
                                             "NV_WRITE PREF_MODE 0 \"DIGITAL ONLY\"\r\n"
                                             "NV_WRITE CALL_BEEP 1\r\n"
                                             "EFS X dload/logo.bin\r\n"
                                             "WAIT 30\r\n"
                                             "MODE reset\r\n");
    // No port is given: check only reads the script and the files it names.
    auto r = RunCli({"script", "check", path});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The comment line is counted too, giving 8 lines; a check with no failing line exits 0.
    EXPECT_EQ(r.out, "8 lines, 0 lines fail\n");
}

TEST_F(ScriptCheck, FailingLinesByNumber)
{
    const std::string path = Write("bad.scr", "NV_WRITE CALL_BEEP 1\r\n"
                                              "NV_WRITE FOO 1\r\n"
                                              "NV_WRITE ACCOLC 0 1\r\n"
                                              "NV_WRITE STACK 1 2 3\r\n"
                                              "EFS dload/logo.bin\r\n"
                                              "EFS X dload/missing.bin\r\n");
    auto r = RunCli({"script", "check", path});
    EXPECT_EQ(r.status, 1);
    // Each failing line is reported as path:number: fails: reason, followed by the line's own text
    // indented by four spaces.
    EXPECT_NE(r.out.find(path + ":2: fails: \" FOO \" is not the supported item.\n    NV_WRITE FOO 1\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(path + ":3: fails: ACCOLC has a wrong item count in the script file."), std::string::npos);
    EXPECT_NE(r.out.find(path + ":4: fails: STACK : Not Supported Item"), std::string::npos);
    EXPECT_NE(r.out.find(path + ":5: fails: Number Of Parameter is incorrect!!!"), std::string::npos);
    EXPECT_NE(r.out.find(path + ":6: fails: the EFS source file"), std::string::npos);
    // Any failing line makes the exit status 1, after the summary line is printed.
    EXPECT_NE(r.out.find("6 lines, 5 lines fail\n"), std::string::npos);

    // With --json the same findings come as records with fails, line, reason and text fields, plus
    // a failing count.
    auto j = RunCli({"script", "check", "--json", path});
    EXPECT_EQ(j.status, 1);
    EXPECT_NE(j.out.find("\"failing\":5"), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("{\"fails\":true,\"line\":4,\"reason\":\"STACK : Not Supported Item\",\"text\":\"NV_WRITE STACK 1 2 3\"}"),
              std::string::npos)
        << j.out;
}

TEST_F(ScriptCheck, UsageAndUnreadableFiles)
{
    // Status 2 covers a script that does not exist, a missing path and a missing subcommand, while
    // --help exits 0.
    EXPECT_EQ(RunCli({"script", "check", (dir_ / "none.scr").string()}).status, 2);
    EXPECT_EQ(RunCli({"script", "check"}).status, 2);
    EXPECT_EQ(RunCli({"script"}).status, 2);
    EXPECT_EQ(RunCli({"script", "check", "--help"}).status, 0);
}

} // namespace
} // namespace tn6200::test
