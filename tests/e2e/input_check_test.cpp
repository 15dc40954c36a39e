// The commands that take PC files look at them before the handset is touched: a file that is
// missing, a FIFO, a folder, empty, too large or wrongly named is refused at once, with no frame
// sent to the handset, and a relative path is taken from the working folder.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::test {
namespace {

namespace fs = std::filesystem;

// A file of this many bytes that takes no room on the disk.
void Sparse(const fs::path& path, std::uintmax_t size)
{
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a command takes, and what the check knows of that kind of file.
enum class Kind { Image, NamedImage, Prl, Eri, Script };

struct Command {
    std::vector<std::string> words; // the command; then --port, the option (if any) with the file
    Kind kind;
    std::string option = {};
    std::vector<std::string> after = {};
};

TEST(InputCheck, EveryFileTakingCommandRefusesABadFileBeforeTheHandset)
{
    TempDir t;
    const fs::path dir(t.path);
    const fs::path log = dir / "requests.log";
    SimProcess sim({"--request-log", log.string()});
    ASSERT_FALSE(sim.Device().empty());
    const Environment env{{"TN6200_HOME", (dir / "home").string()}};

    // The bad files, one of each sort; the names begin with TN62 so that only the sort is wrong.
    const fs::path fifo = dir / "TN62FIFO.BIN";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "TN62FOLD.BIN");
    Write(dir / "TN62EMPT.BIN", "");
    Sparse(dir / "TN62HUGE.BIN", (std::uintmax_t{1} << 32)); // one byte over the 32-bit sizes
    Sparse(dir / "huge.prl", 30721);
    Sparse(dir / "huge.eri", 65537);
    Sparse(dir / "huge.scr", (std::uintmax_t{64} << 20) + 1);
    Write(dir / "firmware.bin", std::string(4096, 'x'));
    fs::create_directory(dir / "work");

    struct Sort {
        const char* name;
        std::string file; // "" for the kind's own oversize file
        std::string said; // what the failure says
        bool namedOnly;   // only for the images whose name is checked
    };
    const Sort sorts[] = {
        {"missing", (dir / "TN62GONE.BIN").string(), "does not exist", false},
        {"fifo", fifo.string(), "not a regular file", false},
        {"folder", (dir / "TN62FOLD.BIN").string(), "not a regular file", false},
        {"empty", (dir / "TN62EMPT.BIN").string(), "is empty", false},
        {"oversize", "", "is larger than", false},
        {"wrong name", (dir / "firmware.bin").string(), "rename the file", true},
        // From the working folder: the message names the file there.
        {"relative", "TN62GONE.BIN", (dir / "work" / "TN62GONE.BIN").string(), false},
    };
    const Command commands[] = {
        {{"upgrade"}, Kind::NamedImage},
        {{"bin-download"}, Kind::NamedImage},
        {{"board-download"}, Kind::Image},
        {{"emergency"}, Kind::Image},
        {{"prl", "write"}, Kind::Prl},
        {{"eri", "write"}, Kind::Eri},
        {{"script", "run"}, Kind::Script},
        {{"refurbish"}, Kind::Script, "--script"},
        {{"upgrade"}, Kind::Prl, "--prl", {(dir / "TN62GOOD.BIN").string()}},
        {{"upgrade"}, Kind::Eri, "--eri", {(dir / "TN62GOOD.BIN").string()}},
        {{"upgrade"}, Kind::Script, "--script", {(dir / "TN62GOOD.BIN").string()}},
    };
    Write(dir / "TN62GOOD.BIN", std::string(4096, 'g'));
    auto oversize = [&](Kind k) -> std::string {
        switch (k) {
        case Kind::Image:
        case Kind::NamedImage:
            return (dir / "TN62HUGE.BIN").string();
        case Kind::Prl:
            return (dir / "huge.prl").string();
        case Kind::Eri:
            return (dir / "huge.eri").string();
        case Kind::Script:
            return (dir / "huge.scr").string();
        }
        return {};
    };

    for (const Command& c : commands) {
        for (const Sort& s : sorts) {
            if (s.namedOnly && c.kind != Kind::NamedImage)
                continue;
            // --yes: the lossy flash jobs ask first; the file is what is under test.
            std::vector<std::string> args = {"--operator", "silent", "--yes"};
            args.insert(args.end(), c.words.begin(), c.words.end());
            args.insert(args.end(), {"--port", sim.Device()});
            if (!c.option.empty())
                args.push_back(c.option);
            args.push_back(s.file.empty() ? oversize(c.kind) : s.file);
            args.insert(args.end(), c.after.begin(), c.after.end());
            std::string name;
            for (const auto& a : args)
                name += a + " ";
            SCOPED_TRACE(std::string(s.name) + ": " + name);

            const auto start = std::chrono::steady_clock::now();
            const RunResult r = RunCliIn((dir / "work").string(), args, env);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find(s.said), std::string::npos) << r.err;
            // Nothing reached the handset, and nothing was waited for: a FIFO is never opened for
            // a blocking read. (The run takes well under a second; the bound leaves room for a
            // sanitized program starting on a busy machine.)
            EXPECT_EQ(ReadFileText(log.string()), "");
            EXPECT_LT(took, std::chrono::seconds(10));
        }
    }
}

TEST(InputCheck, AnOutputFileInAFolderThatIsNotThereOrIsAFolderIsRefusedBeforeTheHandset)
{
    TempDir t;
    const fs::path dir(t.path);
    const fs::path log = dir / "requests.log";
    SimProcess sim({"--request-log", log.string()});
    ASSERT_FALSE(sim.Device().empty());
    const Environment env{{"TN6200_HOME", (dir / "home").string()}};
    const std::vector<std::string> outs = {dir.string(), (dir / "no" / "such" / "file").string()};
    for (const char* job : {"prl", "eri"})
        for (const auto& out : outs) {
            SCOPED_TRACE(std::string(job) + " read --out " + out);
            const RunResult r =
                RunCli({"--operator", "silent", job, "read", "--port", sim.Device(), "--out", out}, env);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.err.find("cause: "), std::string::npos) << r.err;
            EXPECT_EQ(ReadFileText(log.string()), "");
        }
}

TEST(InputCheck, ARelativePathIsTakenFromTheWorkingFolder)
{
    TempDir t;
    const fs::path dir(t.path);
    SimProcess sim({"--time-scale", "0.05"});
    ASSERT_FALSE(sim.Device().empty());
    fs::copy_file(fs::path(TN6200_CARRIER_DIR) / "carrier.prl", dir / "carrier.prl");
    const Environment env{{"TN6200_HOME", (dir / "home").string()}};
    const RunResult r = RunCliIn(dir.string(),
                                 {"--time-scale", "0.05", "--operator", "silent", "prl", "write", "--port",
                                  sim.Device(), "carrier.prl"},
                                 env);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "result: 1\n");
}

TEST(InputCheck, ScriptCheckOfAFifoEndsAtOnce)
{
    TempDir t;
    const fs::path fifo = fs::path(t.path) / "carrier.scr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RunResult r = RunCli({"script", "check", fifo.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

} // namespace
} // namespace tn6200::test
