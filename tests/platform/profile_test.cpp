// The profile is the user's file: edits touch only the lines of changed keys, a write re-reads
// the file under a lock and keeps what others wrote, and files it cannot read back whole (too
// large, not a regular file) are never replaced.
#include "platform/ini_text.h"
#include "platform/profile.h"

#include "support/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tn6200::platform {
namespace {

namespace fs = std::filesystem;

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Folder {
    std::string path;
    Folder()
    {
        std::string t = (fs::temp_directory_path() / "tn6200-profile-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
};

ino_t InodeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(IniText, SetChangesOnlyTheKeysLine)
{
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        // The value's text alone changes: blanks, the key's spelling and the comment stay.
        {"; top\n[Ports]\n  com3 = /dev/ttyUSB0 ; bench\n\n[X]\ny=1\n", "Ports", "COM3", "/dev/ttyUSB1",
         "; top\n[Ports]\n  com3 = /dev/ttyUSB1 ; bench\n\n[X]\ny=1\n"},
        // A new key follows the last key of its section, before the section's trailing comment.
        {"[A]\na=1\n; note\n\n[B]\nb=2\n", "A", "c", "3", "[A]\na=1\nc=3\n; note\n\n[B]\nb=2\n"},
        // A new section goes to the end after a blank line, even without a final line end.
        {"[A]\na=1", "B", "k", "v", "[A]\na=1\n\n[B]\nk=v\n"},
        {"", "B", "k", "v", "[B]\nk=v\n"},
        // CR LF files stay CR LF.
        {"[A]\r\na=1\r\n", "A", "b", "2", "[A]\r\na=1\r\nb=2\r\n"},
        {"[A]\r\na=1\r\n", "A", "a", "22", "[A]\r\na=22\r\n"},
        // The last of duplicate keys (in the last of duplicate sections) is the one that counts.
        {"[a]\nK=1\n[b]\n[A]\nk=2\n", "A", "k", "3", "[a]\nK=1\n[b]\n[A]\nk=3\n"},
        // An empty value directly before its comment.
        {"[A]\nk= ; c\n", "A", "k", "v", "[A]\nk= v ; c\n"},
        // A header with its own comment; a line that is neither section nor key stays.
        {"[A] ; main\n\x01\xff garbage \x7f\nk=1\n", "A", "k", "2", "[A] ; main\n\x01\xff garbage \x7f\nk=2\n"},
    };
    for (const auto& c : cases) {
        IniText t(c.before);
        EXPECT_EQ(t.Text(), c.before) << "read and written back unchanged";
        EXPECT_TRUE(t.Set(c.section, c.key, c.value)) << c.before;
        EXPECT_EQ(t.Text(), c.after) << c.before;
        EXPECT_EQ(t.Get(c.section, c.key).value_or("?"), c.value) << c.before;
        EXPECT_FALSE(t.Set(c.section, c.key, c.value)) << "the same value again changes nothing";
        EXPECT_EQ(t.Text(), c.after);
    }
}

TEST(IniText, ReadsValuesWithoutTheirComments)
{
    IniText t("# hash comment\n[Ports] ; the map\nCOM3=/dev/ttyUSB0 ; bench\nCOM4 = a;b\nCOM5=;gone\n"
              "[Error Sender]\nCommand=/bin/report --to x ;\n");
    EXPECT_EQ(t.Get("ports", "com3").value_or("?"), "/dev/ttyUSB0");
    EXPECT_EQ(t.Get("Ports", "COM4").value_or("?"), "a;b");
    EXPECT_EQ(t.Get("Ports", "COM5").value_or("?"), "");
    EXPECT_EQ(t.Get("Error Sender", "Command").value_or("?"), "/bin/report --to x");
    EXPECT_TRUE(t.HasSection("PORTS"));
    EXPECT_FALSE(t.Get("Ports", "COM6"));
}

TEST(IniText, RefusesWhatWouldNotReadBackTheSame)
{
    IniText t("[A]\nk=1\n");
    EXPECT_FALSE(t.Set("A", "k", "1\n[B]"));
    EXPECT_FALSE(t.Set("A", "k", "x ; y"));
    EXPECT_FALSE(t.Set("A", "k", " padded"));
    EXPECT_FALSE(t.Set("A", "k=j", "1"));
    EXPECT_FALSE(t.Set("A]", "k", "1"));
    EXPECT_FALSE(t.Set("", "k", "1"));
    EXPECT_FALSE(t.Set("A", ";k", "1"));
    EXPECT_FALSE(t.Set("A", "k", std::string("a\0b", 3)));
    EXPECT_EQ(t.Text(), "[A]\nk=1\n");
}

TEST(Profile, UnchangedValuesWriteNothingAndChangesKeepTheRest)
{
    Folder d;
    fs::create_directories(d.File("real"));
    const std::string real = d.File("real/settings.ini");
    const std::string text = "; my bench\n[Ports]\nCOM3=/dev/ttyUSB0 ; bench\n\n[Unknown]\nz=9\n"
                             "[CommPort Settings]\nBaudRate=9\n";
    WriteAll(real, text);
    ::chmod(real.c_str(), 0600);
    fs::create_symlink(real, d.File("tn6200.ini"));
    const ino_t before = InodeOf(real);

    ProfileStore p(d.File("tn6200.ini"));
    EXPECT_EQ(p.GetString("Ports", "COM3").value_or("?"), "/dev/ttyUSB0");
    // The values the profile already yields (stored, or absent and at their default).
    EXPECT_TRUE(p.WriteInts("CommPort Settings", {{"BaudRate", 9, 9}, {"Port", 0, 0}, {"RTSCTS", 1, 1}}));
    EXPECT_TRUE(p.WriteString("Ports", "COM3", "/dev/ttyUSB0"));
    EXPECT_TRUE(p.WriteInt("CommPort Settings", "BaudRate", 9));
    EXPECT_EQ(InodeOf(real), before) << "nothing was written";
    EXPECT_EQ(test::ReadFileText(real), text);

    EXPECT_TRUE(p.WriteInts("CommPort Settings", {{"BaudRate", 12, 9}, {"Port", 2, 0}, {"RTSCTS", 1, 1}}));
    EXPECT_EQ(test::ReadFileText(real), "; my bench\n[Ports]\nCOM3=/dev/ttyUSB0 ; bench\n\n[Unknown]\nz=9\n"
                             "[CommPort Settings]\nBaudRate=12\nPort=2\n");
    EXPECT_TRUE(fs::is_symlink(d.File("tn6200.ini")));
    struct stat st{};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ProfileStore(d.File("tn6200.ini")).GetInt("CommPort Settings", "Port", 0), 2);
}

TEST(Profile, EditsMadeMeanwhileSurvive)
{
    Folder d;
    const std::string path = d.File("tn6200.ini");
    WriteAll(path, "[Ports]\nCOM3=/dev/ttyUSB0\n[CommPort Settings]\nPort=1\n");
    ProfileStore p(path);
    // The user edits the file while the process runs: a new port, and the port setting.
    WriteAll(path, "[Ports]\nCOM3=/dev/ttyUSB0\nCOM4=/dev/ttyACM0\n[CommPort Settings]\nPort=5\n");
    // The process's port setting did not change from what it read: the user's 5 stays.
    EXPECT_TRUE(p.WriteInts("CommPort Settings", {{"Port", 1, 0}}));
    EXPECT_EQ(test::ReadFileText(path), "[Ports]\nCOM3=/dev/ttyUSB0\nCOM4=/dev/ttyACM0\n[CommPort Settings]\nPort=5\n");
    // A value the process does change goes onto the fresh content.
    EXPECT_TRUE(p.WriteInt("CommPort Settings", "BaudRate", 12));
    EXPECT_EQ(test::ReadFileText(path),
              "[Ports]\nCOM3=/dev/ttyUSB0\nCOM4=/dev/ttyACM0\n[CommPort Settings]\nPort=5\nBaudRate=12\n");
    EXPECT_EQ(p.GetString("Ports", "COM4").value_or("?"), "/dev/ttyACM0");
}

TEST(Profile, WritersInSeveralProcessesLoseNothing)
{
    Folder d;
    const std::string path = d.File("tn6200.ini");
    WriteAll(path, "; shared\n");
    constexpr int kProcs = 4, kKeys = 10;
    std::vector<pid_t> children;
    for (int c = 0; c < kProcs; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each child's view of the file goes stale as the others write.
            ProfileStore p(path);
            bool ok = true;
            for (int k = 0; k < kKeys; ++k)
                ok = p.WriteInt("Race", "c" + std::to_string(c) + "k" + std::to_string(k), k) && ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    ProfileStore q(path);
    for (int c = 0; c < kProcs; ++c)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(q.GetInt("Race", "c" + std::to_string(c) + "k" + std::to_string(k), -1), k);
    EXPECT_EQ(test::ReadFileText(path).rfind("; shared\n", 0), 0u);
}

TEST(Profile, FilesItCannotReadWholeAreNeverReplaced)
{
    Folder d;
    // Binary junk: read as lines; nothing written while nothing changes, and a change adds its
    // lines without touching a byte of the junk.
    std::mt19937 rng(7);
    std::string junk(64 * 1024, '\0');
    for (char& c : junk)
        c = static_cast<char>(rng());
    const std::string garbage = d.File("garbage.ini");
    WriteAll(garbage, junk);
    const ino_t inode = InodeOf(garbage);
    ProfileStore g(garbage);
    EXPECT_TRUE(g.WriteInts("CommPort Settings", {{"BaudRate", 9, 9}, {"Port", 0, 0}}));
    EXPECT_EQ(InodeOf(garbage), inode);
    EXPECT_TRUE(g.WriteString("Ports", "COM9", "/dev/ttyUSB9"));
    const std::string after = test::ReadFileText(garbage);
    ASSERT_GT(after.size(), junk.size());
    EXPECT_EQ(after.substr(0, junk.size()), junk);
    EXPECT_EQ(ProfileStore(garbage).GetString("Ports", "COM9").value_or("?"), "/dev/ttyUSB9");

    // Too large to be a profile: not read, and not replaced.
    const std::string huge = d.File("huge.ini");
    WriteAll(huge, "[Ports]\nCOM1=/dev/a\n" + std::string(ProfileStore::kMaxFileBytes, ';'));
    ProfileStore h(huge);
    EXPECT_FALSE(h.GetString("Ports", "COM1"));
    EXPECT_FALSE(h.WriteInt("CommPort Settings", "Port", 3));
    EXPECT_EQ(fs::file_size(huge), ProfileStore::kMaxFileBytes + 20);
    EXPECT_EQ(h.GetInt("CommPort Settings", "Port", 0), 3) << "held in memory all the same";

    // A FIFO at the name: neither blocks nor is replaced.
    const std::string fifo = d.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProfileStore f(fifo);
    EXPECT_FALSE(f.WriteInt("CommPort Settings", "Port", 3));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

} // namespace
} // namespace tn6200::platform
