// Starting helper programs: command lines split without a shell, the program started and not
// waited for, and a program that is not there told apart.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tn6200::platform {
namespace {

// Blanks (spaces and tabs) split words. Double quotes group text and are dropped, so a quoted run
// joins the text next to it ("x\"y z\"" gives "xy z"). Shell signs such as $, backquotes, ; and |
// stay literal words. An empty pair of quotes yields an empty word, and an unclosed quote runs to
// the line's end.
TEST(CommandLine, WordsWithoutAShell)
{
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"/usr/bin/send", V{"/usr/bin/send"}},
        {"  send  --to  a@b \t x ", V{"send", "--to", "a@b", "x"}},
        {"\"/opt/Error Send/send\" \"two words\" x\"y z\"", V{"/opt/Error Send/send", "two words", "xy z"}},
        {"send $HOME `id` ; rm -rf / | x > y", V{"send", "$HOME", "`id`", ";", "rm", "-rf", "/", "|", "x", ">", "y"}},
        {"send \"\"", V{"send", ""}},
        {"", V{}},
        {"   ", V{}},
        {"send \"unclosed quote", V{"send", "unclosed quote"}},
    };
    // The line is streamed with a failure so the failing case is named.
    for (const auto& [line, words] : cases)
        EXPECT_EQ(SplitCommandLine(line), words) << line;
}

TEST(StartProcess, RunsTheProgramWithItsArgumentsAndDoesNotWait)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "tn6200_process";
    // Removing the folder first keeps an out.txt from an earlier run from ending the wait below
    // early.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path script = dir / "tool.sh";
    const fs::path out = dir / "out.txt";
    // The script writes each argument on its own line under a temporary name, then renames it, so
    // out.txt appears only once complete and the loop below never reads half of it.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << out.string() << ".tmp\"\nmv \""
                          << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    fs::permissions(script, fs::perms::owner_all);

    std::string error;
    // One argument holds a space and one holds $ and ;, to show each arrives as a single unchanged
    // word.
    ASSERT_TRUE(StartProcess({script.string(), "a b", "$HOME;x"}, error)) << error;
    // StartProcess returns without waiting, so this polls for at most 500 x 10 ms = 5 s.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "a b\n$HOME;x\n"); // nothing was expanded

    EXPECT_FALSE(StartProcess({(dir / "missing").string()}, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // An empty argument list has no program and fails.
    EXPECT_FALSE(StartProcess({}, error));
    // A bare name that is on no folder of the search path fails as well.
    EXPECT_FALSE(StartProcess({"tn6200-no-such-program-on-path"}, error));
}

} // namespace
} // namespace tn6200::platform
