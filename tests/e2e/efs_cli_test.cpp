// tn6200 efs against tn6200 sim with its file system kept in a folder, so the test sees what
// the handset holds.
#include "e2e/cli_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tn6200::test {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with everything below it when the test
// ends; this file uses it for both the handset's state and the PC side.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "tn6200-efs-cli-XXXXXX").string();
        // mkdtemp fills in the six X of the template in place, so it is given the string's own
        // writable buffer and the path is taken from what it returns.
        path = ::mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, so the
        // destructor cannot throw.
        fs::remove_all(path, ec);
    }
};

// Makes every missing parent folder first, so one call can place a file several levels deep in the
// handset's state folder; binary mode writes the bytes as given.
void Write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below a folder with its content, by relative path.
std::map<std::string, std::string> Files(const fs::path& root)
{
    // Keys are paths relative to root, such as "pim/real.dat". The map is sorted, so two snapshots
    // are equal exactly when they hold the same file paths with the same contents. Folders are not
    // recorded, so an empty folder leaves no trace.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = Read(e.path());
    return out;
}

// Puts --port right after the efs subcommand, which is the first element of args, so args must not
// be empty. For {"ls", "/pim", "--json"} it runs: --time-scale 0.01 --operator silent efs ls
// --port DEV /pim --json.
RunResult Efs(const SimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> all = {"--time-scale", "0.01", "--operator", "silent", "efs"};
    all.insert(all.end(), args.begin(), args.begin() + 1);
    all.insert(all.end(), {"--port", sim.Device()});
    all.insert(all.end(), args.begin() + 1, args.end());
    return RunCli(all);
}

// The commands that only read leave the handset online: its request log holds no offline
// request. --offline, and every command that writes, take it offline first.
TEST(ReadOnlyCommands, LeaveTheHandsetOnline)
{
    TempDir t;
    const fs::path log = t.path / "requests.log";
    const fs::path state = t.path / "state";
    Write(t.path / "up.bin", std::string(3000, 'u'));
    struct Case {
        std::vector<std::string> command; // the command's words, then its arguments
        // How many leading words name the command; --port is inserted after them.
        std::size_t words;
        bool offline;
    };
    const Case cases[] = {
        {{"efs", "put", (t.path / "up.bin").string(), "/up.bin"}, 2, true},
        {{"efs", "ls", "/"}, 2, false},
        {{"efs", "stat", "/up.bin"}, 2, false},
        {{"efs", "get", "/up.bin", (t.path / "down.bin").string()}, 2, false},
        {{"efs", "backup", "--folder", t.path.string()}, 2, false},
        {{"nv", "read", "pref_mode"}, 2, false},
        {{"efs", "ls", "/", "--offline"}, 2, true},
        {{"nv", "read", "pref_mode", "--offline"}, 2, true},
        {{"nv", "write", "CALL_BEEP", "1"}, 2, true},
    };
    // The cases run in order against one state folder, so the put in the first case leaves /up.bin
    // there for the stat, get and backup cases that follow.
    for (const auto& c : cases) {
        std::string name;
        for (const auto& w : c.command)
            name += w + " ";
        SCOPED_TRACE(name);
        // A handset fresh from its restart (online), whose files stay in the folder; time-outs long
        // enough for a busy machine.
        std::ofstream(log, std::ios::trunc).close();
        SimProcess sim({"--state", state.string(), "--request-log", log.string()});
        ASSERT_FALSE(sim.Device().empty());
        std::vector<std::string> args = {"--time-scale", "0.25", "--operator", "silent"};
        // The words are spliced around --port the same way Efs does it, but with the command's own
        // word count, so nv commands fit too.
        args.insert(args.end(), c.command.begin(), c.command.begin() + static_cast<std::ptrdiff_t>(c.words));
        args.insert(args.end(), {"--port", sim.Device()});
        args.insert(args.end(), c.command.begin() + static_cast<std::ptrdiff_t>(c.words), c.command.end());
        const auto r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string requests = Read(log);
        EXPECT_NE(requests.find("dm 01"), std::string::npos) << "the probe is logged";
        // The offline request: mode change 0x29 to offline (digital 1, analog 0).
        const bool offline = requests.find("dm 29 01 00") != std::string::npos ||
                             requests.find("dm 29 00 00") != std::string::npos;
        EXPECT_EQ(offline, c.offline) << requests;
    }
    // The get case copied back the 3000 bytes that the put case sent.
    EXPECT_EQ(Read(t.path / "down.bin"), std::string(3000, 'u'));
}

// The virtual handset on a paced line: a file still comes whole, and no sooner than its bytes
// can cross the line (64 KiB at 115,200 bit/s: at least 5.7 s, here a tenth of it).
TEST(PacedLine, AFileComesWholeAtTheLinesRate)
{
    TempDir t;
    const fs::path state = t.path / "state";
    // 64 KiB of bytes following i*31+7, so the content is not all one value and a byte out of
    // place shows.
    std::string content(64 << 10, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + 7);
    Write(state / "pim" / "big.dat", content);
    SimProcess sim({"--state", state.string(), "--time-scale", "0.1", "--line-rate", "115200", "--usb-latency-ms",
                    "16"});
    ASSERT_FALSE(sim.Device().empty());
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunCli({"--time-scale", "0.1", "--operator", "silent", "efs", "get", "--port", sim.Device(),
                           "/pim/big.dat", (t.path / "big.dat").string()});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Read(t.path / "big.dat"), content);
    // The lower bound assumes 10 bits on the line for each byte. Worked through: 65536 bytes * 10
    // / 115200 = 5.689 s, which is 5688.9 ms; times the 0.1 time scale gives 568.9, truncated to
    // 568 ms.
    EXPECT_GE(took, std::chrono::milliseconds(static_cast<int>(content.size() * 10.0 / 115200 * 1000 * 0.1)));
}

TEST(EfsCommand, ListStatCopyMakeAndRemove)
{
    TempDir t;
    const fs::path state = t.path / "state";
    Write(state / "pim" / "pbentry.dat", std::string(770, 'p'));
    Write(state / "pim" / "grp" / "g.dat", "g");
    SimProcess sim({"--state", state.string()});
    ASSERT_FALSE(sim.Device().empty());

    auto ls = Efs(sim, {"ls", "/pim", "--json"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    // The JSON listing puts folders and files in separate arrays; each file carries its size.
    EXPECT_EQ(nlohmann::json::parse(ls.out),
              (nlohmann::json{{"result", 1},
                              {"path", "/pim"},
                              {"folders", {"grp"}},
                              {"files", {{{"name", "pbentry.dat"}, {"size", 770}}}}}));
    auto text = Efs(sim, {"ls", "/pim"});
    // In the text form the size is right-aligned in ten columns, with "-" standing in for a
    // folder's size, and a folder's name ends in "/".
    EXPECT_EQ(text.out, "         -  grp/\n       770  pbentry.dat\nresult: 1\n");

    auto st = Efs(sim, {"stat", "/pim/pbentry.dat", "--json"});
    ASSERT_EQ(st.status, 0) << st.err;
    const auto j = nlohmann::json::parse(st.out);
    EXPECT_EQ(j["type"], "file");
    EXPECT_EQ(j["size"], 770);

    Write(t.path / "up.bin", std::string(5000, 'u'));
    // --parents makes /media/new on the handset, which did not exist before.
    auto put = Efs(sim, {"put", "--parents", (t.path / "up.bin").string(), "/media/new/up.bin"});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(Read(state / "media" / "new" / "up.bin"), std::string(5000, 'u'));
    auto get = Efs(sim, {"get", "/pim/pbentry.dat", t.path.string()});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(Read(t.path / "pbentry.dat"), std::string(770, 'p'));

    // Without --parents a missing parent is a job error, giving status 1.
    EXPECT_EQ(Efs(sim, {"mkdir", "/x/y"}).status, 1); // no /x
    EXPECT_EQ(Efs(sim, {"mkdir", "--parents", "/x/y"}).status, 0);
    EXPECT_TRUE(fs::is_directory(state / "x" / "y"));
    EXPECT_EQ(Efs(sim, {"rm", "--dir", "/x/y"}).status, 0);
    EXPECT_FALSE(fs::exists(state / "x" / "y"));
    EXPECT_EQ(Efs(sim, {"rm", "/pim/grp/g.dat"}).status, 0);
    // A second removal of the same file fails and names the cause on stderr.
    auto missing = Efs(sim, {"rm", "/pim/grp/g.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file or folder"), std::string::npos) << missing.err;
    // -r removes the folder that the put above created, together with its contents.
    EXPECT_EQ(Efs(sim, {"rm", "-r", "/media"}).status, 0);
    EXPECT_FALSE(fs::exists(state / "media"));
}

TEST(EfsCommand, BackupAndRestoreTheWholeTree)
{
    TempDir t;
    const fs::path state = t.path / "state";
    Write(state / "BT Params", "bt");
    // These names hold characters that the backup cannot keep as they are; the checks below show
    // how each one is written on the PC.
    Write(state / "odd:dir" / "a:b*c?.txt", "odd");
    Write(state / "sms" / "<in>.sms", "sms");
    Write(state / "sms" / "\"q\".sms", "quoted");
    Write(state / "brew" / "16452" / "mp" / "Aurora.jpg", "factory");
    Write(state / "brew" / "16452" / "mp" / "mine.jpg", "mine");
    SimProcess sim({"--state", state.string()});
    ASSERT_FALSE(sim.Device().empty());
    const auto before = Files(state);

    auto backup = Efs(sim, {"backup", "--folder", (t.path / "pc").string(), "--json"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    // Six files: the five sms, odd:dir and brew files plus BT Params.
    EXPECT_EQ(nlohmann::json::parse(backup.out)["files"], 6);
    const fs::path copy = t.path / "pc" / "Efs_COM1";
    // A file at the handset's root goes into a Root folder of the copy.
    EXPECT_EQ(Read(copy / "Root" / "BT Params"), "bt");
    // Each such character becomes % followed by a number: here ':' is %58, '*' is %42 and '?' is
    // %63. The lines below show '<' as %60, '>' as %62 and '"' as %34.
    EXPECT_EQ(Read(copy / "odd%58dir" / "a%58b%42c%63.txt"), "odd");
    EXPECT_EQ(Read(copy / "sms" / "%60in%62.sms"), "sms");
    EXPECT_EQ(Read(copy / "sms" / "%34q%34.sms"), "quoted");

    // The handset loses and changes files; the restore brings back the copy.
    fs::remove(state / "odd:dir" / "a:b*c?.txt");
    fs::remove(state / "brew" / "16452" / "mp" / "mine.jpg");
    Write(state / "sms" / "<in>.sms", "changed");
    Write(state / "sms" / "extra.sms", "extra");
    Write(state / "BT Params", "other");
    auto restore = Efs(sim, {"restore", "--folder", (t.path / "pc").string()});
    ASSERT_EQ(restore.status, 0) << restore.err << restore.out;
    // Equality with the snapshot also requires that extra.sms, which the copy does not hold, is
    // gone after the restore.
    EXPECT_EQ(Files(state), before);

    auto none = Efs(sim, {"restore", "--folder", (t.path / "nothing").string()});
    // A folder with no copy in it is refused as a usage error, giving status 2.
    EXPECT_EQ(none.status, 2);
}

TEST(EfsCommand, RestoreStopsAtAFileItCannotWriteAndNamesIt)
{
    TempDir t;
    const fs::path state = t.path / "state";
    // The handset holds a file where the copy has a folder: nothing can be written below it.
    Write(state / "pim", "not a folder");
    Write(t.path / "pc" / "Efs_COM1" / "pim" / "x.dat", "x");
    Write(t.path / "pc" / "Efs_COM1" / "sms" / "s.sms", "s");
    SimProcess sim({"--state", state.string()});
    ASSERT_FALSE(sim.Device().empty());
    auto r = Efs(sim, {"restore", "--folder", (t.path / "pc").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("failed with error 114028"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pim/x.dat"), std::string::npos) << r.err;
    // The restore stops at the first file it cannot write, and pim comes before sms, so sms/s.sms
    // is never written.
    EXPECT_FALSE(fs::exists(state / "sms" / "s.sms"));

    // Going on past it writes the rest, but the restore still fails and names the file.
    auto on = Efs(sim, {"restore", "--keep-going", "--folder", (t.path / "pc").string(), "--json"});
    EXPECT_EQ(on.status, 1) << on.err;
    EXPECT_EQ(Read(state / "sms" / "s.sms"), "s");
    EXPECT_NE(on.err.find("not written: pim/x.dat"), std::string::npos) << on.err;
    const auto j = nlohmann::json::parse(on.out);
    EXPECT_EQ(j["error"]["number"], 114028);
    // Only sms/s.sms was written; pim/x.dat is listed under skipped.
    EXPECT_EQ(j["files"], 1);
    ASSERT_EQ(j["skipped"].size(), 1u);
    EXPECT_EQ(j["skipped"][0]["path"], "pim/x.dat");
}

TEST(EfsCommand, BackupOfAHandsetThatGoesAwayLeavesTheEarlierCopy)
{
    TempDir t;
    const fs::path state = t.path / "state";
    for (int i = 0; i < 9; ++i)
        Write(state / (i < 5 ? "pim" : "sms") / ("f" + std::to_string(i)), std::string(700, static_cast<char>('a' + i)));
    const fs::path copy = t.path / "pc" / "Efs_COM1";
    {
        SimProcess sim({"--state", state.string()});
        ASSERT_FALSE(sim.Device().empty());
        auto first = Efs(sim, {"backup", "--folder", (t.path / "pc").string()});
        ASSERT_EQ(first.status, 0) << first.err;
    }
    const auto earlier = Files(copy);
    ASSERT_EQ(earlier.size(), 9u);

    // The handset changes, then goes silent halfway through the next copy.
    Write(state / "pim" / "f0", "changed");
    SimProcess sim({"--state", state.string(), "--silent-after", "80"});
    ASSERT_FALSE(sim.Device().empty());
    auto r = Efs(sim, {"backup", "--folder", (t.path / "pc").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("failed with error 1110"), std::string::npos) << r.err;
    // The failed copy leaves the earlier backup exactly as it was and leaves no Efs_COM1.new
    // folder beside it.
    EXPECT_EQ(Files(copy), earlier);
    EXPECT_FALSE(fs::exists(t.path / "pc" / "Efs_COM1.new"));
}

TEST(EfsCommand, RestoreRefusesLinksAndFifosOfTheCopy)
{
    TempDir t;
    const fs::path state = t.path / "state";
    const fs::path copy = t.path / "pc" / "Efs_COM1";
    Write(t.path / "outside" / "secret.txt", "secret");
    Write(copy / "pim" / "real.dat", "real");
    fs::create_symlink(t.path / "outside" / "secret.txt", copy / "pim" / "link");
    // sms in the copy is a link to a folder outside the copy, so restoring through it would read
    // outside files.
    fs::create_directory_symlink(t.path / "outside", copy / "sms");
    // A named pipe, which is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo((copy / "pim" / "pipe").c_str(), 0600), 0);
    Write(state / "keep.txt", "k");
    SimProcess sim({"--state", state.string()});
    ASSERT_FALSE(sim.Device().empty());

    auto r = Efs(sim, {"restore", "--folder", (t.path / "pc").string(), "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* refused : {"not written: pim/link", "not written: pim/pipe", "not written: sms"})
        EXPECT_NE(r.err.find(refused), std::string::npos) << refused << "\n" << r.err;
    EXPECT_NE(r.err.find("failed with error 114028"), std::string::npos) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // The link, the pipe and the linked folder are each skipped, and each is named on stderr.
    EXPECT_EQ(j["skipped"].size(), 3u);
    // The rest was written, and nothing from outside the copy reached the handset.
    EXPECT_EQ(Files(state), (std::map<std::string, std::string>{{"keep.txt", "k"}, {"pim/real.dat", "real"}}));
}

} // namespace
} // namespace tn6200::test
