// The conventions every command keeps, as one table over the commands: --port/-p (TN6200_PORT
// when not given), the result line and exit status for success, a job error and a usage error,
// the failure line on stderr, JSON names in snake_case; and the help, the manual page and the
// completion listing every command with what it changes on the handset.
#include "e2e/cli_support.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace tn6200::test {
namespace {

// Every name in a JSON value: lower case, digits and underscores.
void ExpectSnakeCase(const nlohmann::json& j, const std::string& where)
{
    static const std::regex snake("[a-z][a-z0-9_]*");
    if (j.is_object()) {
        for (const auto& [k, v] : j.items()) {
            EXPECT_TRUE(std::regex_match(k, snake)) << where << ": " << k;
            ExpectSnakeCase(v, where);
        }
    } else if (j.is_array()) {
        for (const auto& v : j)
            ExpectSnakeCase(v, where);
    }
}

std::string LastLine(const std::string& out)
{
    std::string s = out;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// The value of the "result: R" line, or -1 when there is none.
long ResultLine(const std::string& out)
{
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("result: ", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}

std::vector<std::string> Args(const std::vector<std::string>& args, const std::string& port)
{
    std::vector<std::string> out{"--time-scale", "0.05"};
    for (const auto& a : args)
        out.push_back(a == "{port}" ? port : a);
    return out;
}

struct CommandCase {
    std::vector<std::string> args; // {port} stands for the port
    bool succeeds;                 // against the virtual handset
    bool json;                     // takes --json
};

const std::vector<CommandCase>& Commands()
{
    static const std::vector<CommandCase> table{
        {{"dm", "-p", "{port}"}, true, true},
        {{"raw", "-p", "{port}", "00"}, true, true},
        {{"efs", "ls", "-p", "{port}", "/eri"}, true, true},
        {{"efs", "stat", "--port", "{port}", "/eri"}, true, true},
        {{"nv", "read", "-p", "{port}", "0"}, true, true},
        {{"efs", "get", "-p", "{port}", "/eri/eri.bin", "--out", "{dir}/eri_copy.bin"}, true, false},
        {{"prl", "read", "-p", "{port}", "--out", "{dir}/nam1.prl"}, true, true},
        {{"eri", "read", "-p", "{port}", "--out", "{dir}/eri.bin"}, true, true},
        // The virtual handset keeps its own end of the port open: the doctor names it as a holder.
        {{"doctor", "-p", "{port}"}, false, true},
        {{"prl", "write", "-p", "{port}", "{dir}/missing.prl"}, false, true},
        {{"data-backup", "read", "-p", "{port}", "--folder", "{dir}/db"}, false, true},
        {{"data-backup", "write", "-p", "{port}", "--folder", "{dir}/nothing"}, false, true},
    };
    return table;
}

std::string Name(const CommandCase& c)
{
    std::string n;
    for (const auto& a : c.args) {
        if (a.empty() || a[0] == '-' || a[0] == '{' || a[0] == '/' || std::isdigit(static_cast<unsigned char>(a[0])))
            break;
        n += (n.empty() ? "" : " ") + a;
    }
    return n;
}

std::vector<std::string> WithDir(std::vector<std::string> args, const std::string& dir)
{
    for (auto& a : args)
        if (a.rfind("{dir}", 0) == 0)
            a = dir + a.substr(5);
    return args;
}

TEST(Conventions, ResultLineFailureLineAndExitStatusOfEveryCommand)
{
    TempDir dir;
    SimProcess sim({"--mode", "dm"});
    ASSERT_FALSE(sim.Device().empty());
    for (const auto& c : Commands()) {
        const std::string name = Name(c);
        const auto args = WithDir(c.args, dir.path);
        if (c.succeeds) {
            auto ok = RunCli(Args(args, sim.Device()));
            EXPECT_EQ(ok.status, 0) << name << ": " << ok.err;
            EXPECT_EQ(ResultLine(ok.out), 1) << name << ": " << ok.out;
        }
        // A port with no device: a job error, with the result line and the failure on stderr.
        auto bad = RunCli(Args(args, "/nonexistent/ttyTN"));
        EXPECT_EQ(bad.status, 1) << name << ": " << bad.err;
        const long result = ResultLine(bad.out);
        EXPECT_TRUE(result != 1 && result != -1) << name << ": " << bad.out;
        EXPECT_NE(bad.err.find("tn6200 " + name + ": "), std::string::npos) << name << ": " << bad.err;
        // The folder or file is refused first (before the port is used); doctor lists its checks.
        if (name != "data-backup write" && name != "prl write" && name != "doctor") {
            EXPECT_NE(bad.err.find("no device at /nonexistent/ttyTN"), std::string::npos) << name << ": " << bad.err;
            EXPECT_NE(bad.err.find("tn6200 " + name + ": fix: plug the handset in"), std::string::npos)
                << name << ": " << bad.err;
        }
        if (c.json) {
            auto args2 = Args(args, "/nonexistent/ttyTN");
            args2.push_back("--json");
            auto j = RunCli(args2);
            EXPECT_EQ(j.status, 1) << name;
            const auto parsed = nlohmann::json::parse(LastLine(j.out), nullptr, false);
            ASSERT_TRUE(parsed.is_object()) << name << ": " << j.out;
            EXPECT_NE(parsed.value("result", 1), 1) << name << ": " << j.out;
            ExpectSnakeCase(parsed, name);
        }
        // A usage error.
        auto args3 = Args(args, sim.Device());
        args3.push_back("--no-such-option");
        EXPECT_EQ(RunCli(args3).status, 2) << name;
    }
}

TEST(Conventions, JsonOfSuccessHoldsTheResultInSnakeCase)
{
    TempDir dir;
    SimProcess sim({"--mode", "dm"});
    ASSERT_FALSE(sim.Device().empty());
    for (const auto& c : Commands()) {
        if (!c.succeeds || !c.json)
            continue;
        auto args = Args(WithDir(c.args, dir.path), sim.Device());
        args.push_back("--json");
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << Name(c) << ": " << r.err;
        const auto j = nlohmann::json::parse(LastLine(r.out), nullptr, false);
        ASSERT_TRUE(j.is_object()) << Name(c) << ": " << r.out;
        EXPECT_EQ(j.value("result", 0), 1) << Name(c) << ": " << r.out;
        ExpectSnakeCase(j, Name(c));
    }
    // The port list's names too.
    auto ports = RunCli({"ports", "--json"});
    ExpectSnakeCase(nlohmann::json::parse(ports.out, nullptr, false), "ports");
}

TEST(Conventions, PortFromTheEnvironmentAndMissingPort)
{
    SimProcess sim({"--mode", "dm"});
    ASSERT_FALSE(sim.Device().empty());
    auto fromEnv = RunCli({"--time-scale", "0.05", "dm"}, {{"TN6200_PORT", sim.Device()}});
    EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;
    EXPECT_EQ(ResultLine(fromEnv.out), 1);
    // The command line wins over the environment.
    auto given = RunCli({"--time-scale", "0.05", "dm", "-p", sim.Device()}, {{"TN6200_PORT", "/nonexistent/ttyTN"}});
    EXPECT_EQ(given.status, 0) << given.err;
    auto doctor = RunCli({"doctor"});
    EXPECT_EQ(doctor.status, 0) << doctor.out;
    EXPECT_EQ(ResultLine(doctor.out), 1) << doctor.out;
    auto none = RunCli({"dm"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("--port is required"), std::string::npos) << none.err;
}

// The leaf commands as the completion script lists them (rows with no subcommands).
std::vector<std::string> LeafCommands(const std::string& script)
{
    std::vector<std::string> leaves;
    static const std::regex row("_tn6200_subs\\['tn6200 ([^']*)'\\]=''");
    for (std::sregex_iterator it(script.begin(), script.end(), row), end; it != end; ++it)
        leaves.push_back((*it)[1]);
    return leaves;
}

TEST(Conventions, HelpManualAndCompletionCoverEveryCommand)
{
    auto completion = RunCli({"completion", "bash"});
    ASSERT_EQ(completion.status, 0);
    auto man = RunCli({"manpage"});
    ASSERT_EQ(man.status, 0);
    const auto leaves = LeafCommands(completion.out);
    ASSERT_GT(leaves.size(), 25u);
    for (const auto& leaf : leaves) {
        std::vector<std::string> args;
        std::istringstream words(leaf);
        for (std::string w; words >> w;)
            args.push_back(w);
        args.push_back("--help");
        auto help = RunCli(args);
        EXPECT_EQ(help.status, 0) << leaf;
        EXPECT_NE(help.out.find("\nOn the handset: "), std::string::npos) << leaf << " does not say what it changes";
        // Where there is a port there is -p too.
        const bool port = help.out.find("--port") != std::string::npos;
        EXPECT_EQ(port, help.out.find("-p,--port") != std::string::npos) << leaf;
        std::string escaped;
        for (char c : leaf)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.out.find(".SS \"tn6200 " + escaped + "\""), std::string::npos) << leaf << " not in the manual";
    }
    // The global options and the environment are in the manual too.
    EXPECT_NE(man.out.find("TN6200_PORT"), std::string::npos);
    EXPECT_NE(man.out.find("\\-\\-time\\-scale"), std::string::npos);
}

// The completion script in bash: commands, options, values of an option with a fixed set, and
// the port map's COMn names after --port and -p.
TEST(Conventions, BashCompletion)
{
    TempDir dir;
    const std::string home = dir.File("home");
    std::filesystem::create_directories(home);
    std::ofstream(home + "/tn6200.ini") << "[Ports]\nCOM3=/dev/ttyUSB0\nCOM12=/dev/ttyACM1\n";
    auto script = RunCli({"completion", "bash", "--out", dir.File("tn6200.bash")});
    ASSERT_EQ(script.status, 0) << script.err;
    // The completion asks "tn6200 completion ports": the program under test stands in for it.
    std::filesystem::create_directories(dir.File("bin"));
    std::filesystem::create_symlink(TN6200_CLI_PATH, dir.File("bin/tn6200"));
    std::ofstream(dir.File("try.sh")) << "source " << dir.File("tn6200.bash") << "\n"
        << "t() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tn6200; echo \"${COMPREPLY[*]}\"; }\n"
        << "t tn6200 pr\n"
        << "t tn6200 prl write --s\n"
        << "t tn6200 prl write --slot ''\n"
        << "t tn6200 efs get -p COM\n"
        << "t tn6200 --time-scale 2 doc\n"
        << "t tn6200 prl read -p au\n";
    const std::string cmd = "PATH=" + dir.File("bin") + ":$PATH TN6200_HOME=" + home + " bash " + dir.File("try.sh") +
                            " > " + dir.File("out.txt") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir.File("out.txt"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "prl provision");
    EXPECT_EQ(lines[1], "--spc --slot");
    EXPECT_EQ(lines[2], "0 1 2 -1");
    EXPECT_EQ(lines[3], "COM3 COM12");
    EXPECT_EQ(lines[4], "doctor");
    EXPECT_EQ(lines[5], "auto");
}

// Every text of a JSON value on one line, and no empty or absent value in an object.
void ExpectCleanValues(const nlohmann::json& j, const std::string& where)
{
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        EXPECT_EQ(s.find_first_of("\r\n"), std::string::npos) << where << ": " << s;
    } else if (j.is_object()) {
        for (const auto& [k, v] : j.items()) {
            EXPECT_FALSE(v.is_null()) << where << ": " << k;
            EXPECT_FALSE(v.is_string() && v.get<std::string>().empty()) << where << ": " << k;
            ExpectCleanValues(v, where);
        }
    } else if (j.is_array()) {
        for (const auto& v : j)
            ExpectCleanValues(v, where);
    }
}

// The shape every command's JSON has: an object with an integer result; on failure an error
// object that says what failed, and no failure texts beside it.
void ExpectJsonShape(const std::string& out, const std::string& where)
{
    const auto j = nlohmann::json::parse(LastLine(out), nullptr, false);
    ASSERT_TRUE(j.is_object()) << where << ": " << out;
    ASSERT_TRUE(j.contains("result") && j["result"].is_number_integer()) << where << ": " << out;
    ExpectSnakeCase(j, where);
    ExpectCleanValues(j, where);
    for (const char* moved : {"location", "contents", "cause", "reason"})
        EXPECT_FALSE(j["result"] != 1 && j.contains(moved)) << where << ": " << moved << " beside the error object";
    if (j["result"] == 1) {
        EXPECT_FALSE(j.contains("error")) << where << ": " << out;
        return;
    }
    ASSERT_TRUE(j.contains("error") && j["error"].is_object()) << where << ": " << out;
    const auto& e = j["error"];
    EXPECT_TRUE(e.contains("contents") || e.contains("number")) << where << ": " << out;
    for (const auto& [k, v] : e.items())
        EXPECT_TRUE(k == "number" || k == "location" || k == "contents" || k == "cause" || k == "fix")
            << where << ": " << k;
}

TEST(Conventions, OneJsonShapeOverEveryCommand)
{
    TempDir dir;
    std::ofstream(dir.File("image.bin"), std::ios::binary) << std::string(4096, '\0');
    SimProcess sim({"--mode", "dm"});
    ASSERT_FALSE(sim.Device().empty());
    struct Case {
        std::vector<std::string> args; // {port} stands for the port, {dir} for a folder
        bool succeeds;
        bool statusChecked = true;
    };
    std::vector<Case> cases{
        {{"ports"}, true},
        {{"image", "info", "{dir}/image.bin"}, true},
        {{"image", "info", "{dir}/missing.bin"}, false},
        {{"error", "111026"}, true},
        {{"script", "check", "{dir}/missing.scr"}, false},
        {{"efs", "stat", "-p", "{port}", "/no/such/file"}, false},
        {{"efs", "ls", "-p", "{port}", "/no/such/folder"}, false},
        {{"nv", "read", "-p", "/nonexistent/ttyTN", "0"}, false},
        {{"dm", "-p", "/nonexistent/ttyTN"}, false},
        {{"doctor", "-p", "/nonexistent/ttyTN"}, false},
        {{"prl", "read", "-p", "{port}", "--out", "{dir}/nam1.prl"}, true},
        {{"prl", "write", "-p", "{port}", "{dir}/missing.prl"}, false},
        {{"efs", "restore", "-p", "{port}", "--folder", "{dir}/none"}, false},
    };
    for (const auto& c : Commands()) // their outcomes are checked above
        if (c.json)
            cases.push_back({c.args, c.succeeds, false});
    for (const auto& c : cases) {
        auto args = Args(WithDir(c.args, dir.path), sim.Device());
        args.push_back("--json");
        const auto r = RunCli(args);
        const std::string name = Name({c.args, c.succeeds, true});
        if (c.statusChecked) {
            EXPECT_EQ(r.status == 0, c.succeeds) << name << ": " << r.out << r.err;
        }
        ExpectJsonShape(r.out, name);
    }
}

// A plain mistake: the nearest command or option, the command's prefix, exit status 2, and
// the same as JSON under --json.
TEST(Conventions, UsageErrorsSayWhatWasMeant)
{
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"prll"}, "tn6200: unknown command 'prll'; did you mean 'prl'?"},
        {{"nv", "reed", "-p", "x", "0"}, "tn6200 nv: unknown command 'reed'; did you mean 'read'?"},
        {{"efs", "lss", "/"}, "tn6200 efs: unknown command 'lss'; did you mean 'ls'?"},
        {{"dm", "--prot", "/dev/ttyUSB0"}, "tn6200 dm: unknown option --prot; did you mean --port?"},
        {{"prl", "read", "-p", "x", "--otu", "f"}, "tn6200 prl read: unknown option --otu; did you mean --out?"},
        {{"--time-scale", "2", "nv"}, "tn6200 nv: a command is required: read, write, backup, "},
        {{"dm"}, "tn6200 dm: --port is required"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        auto json = c.args;
        json.push_back("--json");
        const auto j = RunCli(json);
        EXPECT_EQ(j.status, 2) << c.says;
        ExpectJsonShape(j.out, c.says);
        const auto parsed = nlohmann::json::parse(LastLine(j.out), nullptr, false);
        EXPECT_EQ(parsed.value("usage_error", false), true) << j.out;
    }
}

TEST(Conventions, TopLevelHelpGroupsTheServiceJobsFirst)
{
    const auto help = RunCli({"--help"});
    ASSERT_EQ(help.status, 0);
    std::size_t last = 0;
    for (const char* group : {"\nService jobs:\n", "\nHandset tools:\n", "\nSet-up:\n", "\nDeveloper:\n"}) {
        const auto at = help.out.find(group);
        ASSERT_NE(at, std::string::npos) << group << help.out;
        EXPECT_GT(at, last) << group;
        last = at;
    }
    EXPECT_LT(help.out.find("\n  upgrade "), help.out.find("\n  sim "));
    EXPECT_EQ(help.out.find("Other commands"), std::string::npos) << "a command without a group";
}

} // namespace
} // namespace tn6200::test
