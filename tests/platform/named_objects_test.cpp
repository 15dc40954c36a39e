// The objects shared by name with other processes: the mutex frees itself when its holder
// dies, is never held by two processes, and every object is its user's alone.
#include "platform/named_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tn6200::platform {
namespace {

namespace fs = std::filesystem;
using Result = NamedMutex::LockResult;

// Adds the process id and a per-process counter, so tests run in parallel and calls within one
// test never share a name.
std::string UniqueName(const std::string& what)
{
    static std::atomic<int> n{0};
    return "tn6200-test-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// `lstat` reports a link's own mode, not its target's. The 07777 mask keeps the setuid, setgid and
// sticky bits, so a 0600 check also rules those out. A missing path gives 0, which no expected
// mode equals.
mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Gives the exit code, or -1 when the child ended some other way, such as by the signal at 517.
int WaitChild(pid_t pid)
{
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A temporary folder that `mkdtemp` creates with a unique name; it is removed with everything in
// it on destruction, and the error code keeps that removal from throwing.
struct Folder {
    std::string path;
    Folder()
    {
        std::string t = (fs::temp_directory_path() / "tn6200-named-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(NamedMutex, HolderThatDiesFreesItAtOnceALiveOneKeepsIt)
{
    const std::string name = UniqueName("mutex");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        NamedMutex m(name);
        // Exit 2 marks a failed lock. The parent then never gets the byte, and its poll fails
        // after 5 s instead of hanging.
        if (m.Lock(0) != Result::Acquired)
            _exit(2);
        (void)!::write(ready[1], "x", 1);
        // The child keeps the lock until it is killed; it never unlocks.
        for (;;)
            ::pause();
    }
    char c = 0;
    pollfd p{ready[0], POLLIN, 0};
    // The byte arrives only after the child holds the lock, so the parent's attempt below always
    // meets a live holder.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    NamedMutex m(name);
    ASSERT_TRUE(m.Valid()) << m.Error();
    EXPECT_EQ(m.Lock(100), Result::Busy) << "a live holder is waited for, never overtaken";
    EXPECT_FALSE(m.Held());

    ::kill(holder, SIGKILL);
    // SIGKILL ends the child without an exit, so no unlock ran. The instant success on the next
    // line can only come from the holder's death.
    EXPECT_EQ(WaitChild(holder), -1);
    EXPECT_EQ(m.Lock(0), Result::Acquired) << "freed the moment its holder died";
    EXPECT_TRUE(m.Held());
    m.Unlock();
    ::close(ready[0]);
    ::close(ready[1]);
    RemoveNamedMutex(name);
}

TEST(NamedMutex, NeverTwoHolders)
{
    const std::string name = UniqueName("mutex");
    Folder d;
    const std::string counter = d.path + "/counter";
    const std::string inside = d.path + "/inside";
    std::ofstream(counter) << 0;
    // Four processes each add 1 twenty-five times, so the counter must end at 100.
    constexpr int kProcs = 4, kRounds = 25;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcs; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            NamedMutex m(name);
            for (int r = 0; r < kRounds; ++r) {
                if (m.Lock(10000) != Result::Acquired)
                    _exit(2);
                // Only one process at a time may be here.
                const int fd = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                // `O_EXCL` fails if the marker file already exists, that is, if another process is
                // inside at the same time; that process exits with 3.
                if (fd < 0)
                    _exit(3);
                int n = 0;
                std::ifstream(counter) >> n;
                ::usleep(200);
                std::ofstream(counter, std::ios::trunc) << n + 1;
                ::close(fd);
                ::unlink(inside.c_str());
                m.Unlock();
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children)
        EXPECT_EQ(WaitChild(pid), 0);
    int n = 0;
    std::ifstream(counter) >> n;
    EXPECT_EQ(n, kProcs * kRounds);
    RemoveNamedMutex(name);
}

TEST(NamedObjects, CreatedForTheirUserOnlyUnderUmaskZero)
{
    const std::string mutexName = UniqueName("mutex");
    const std::string blockName = UniqueName("block");
    // With umask 0 the created modes depend only on what the code asks for; the old mask is
    // restored right after.
    const mode_t before = ::umask(0);
    NamedMutex m(mutexName);
    SharedMemoryBlock b;
    const auto how = b.OpenOrCreate(blockName, 4);
    ::umask(before);

    ASSERT_TRUE(m.Valid()) << m.Error();
    EXPECT_EQ(ModeOf(m.Path()), 0600u);
    EXPECT_EQ(ModeOf(fs::path(m.Path()).parent_path().string()), 0700u);
    ASSERT_EQ(how, SharedMemoryBlock::Opened::Created) << b.Error();
    EXPECT_EQ(b.Word(), 0u);
    // The POSIX shared-memory name carries a leading slash; it is opened read-only just to read
    // its mode.
    const int fd = ::shm_open(("/" + blockName).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st{};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    RemoveNamedMutex(mutexName);
    RemoveSharedMemory(blockName);
}

TEST(NamedObjects, LockFolderIsPrivateOrRefused)
{
    Folder d;
    std::string error;
    // A folder of the user's with rights for others: made private.
    const std::string own = d.path + "/own";
    ASSERT_TRUE(fs::create_directory(own));
    ::chmod(own.c_str(), 0777);
    // The folder was 0777, and the call must bring it down to 0700.
    EXPECT_TRUE(MakePrivateFolder(own, error)) << error;
    EXPECT_EQ(ModeOf(own), 0700u);
    // A link at the name is refused, not followed.
    fs::create_directory_symlink(own, d.path + "/link");
    EXPECT_FALSE(MakePrivateFolder(d.path + "/link", error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

    // The session's runtime folder when it is private, else a folder of the user's own.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointer `getenv` returns may not stay valid after `setenv`.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    // The runtime folder is now 0700, so it is used and the lock folder goes inside it.
    EXPECT_EQ(UserLockFolder(error), own + "/tn6200");
    ::chmod(own.c_str(), 0755);
    // At 0755 the runtime folder counts as not private, so the per-user folder under /tmp, named
    // by the effective uid, is chosen.
    EXPECT_EQ(UserLockFolder(error), "/tmp/tn6200-" + std::to_string(::geteuid()));
    if (old != nullptr)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    // An invalid name is told, not taken.
    NamedMutex bad("no/such");
    EXPECT_FALSE(bad.Valid());
    // A mutex that failed to open reports `Unavailable` instead of trying the lock.
    EXPECT_EQ(bad.Lock(0), Result::Unavailable);
    EXPECT_FALSE(bad.Error().empty());
}

// Another user's objects: a folder at the lock folder's name, and a shared block made 0600.
TEST(NamedObjects, AnotherUsersObjectsAreToldAsSuch)
{
    // `chown` to another uid and `setuid` both need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to act as two users";
    constexpr uid_t kOther = 65534;
    Folder d;
    std::string error;
    const std::string theirs = d.path + "/theirs";
    ASSERT_TRUE(fs::create_directory(theirs));
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    EXPECT_FALSE(MakePrivateFolder(theirs, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;

    const std::string blockName = UniqueName("block");
    SharedMemoryBlock mine;
    ASSERT_EQ(mine.OpenOrCreate(blockName, 4), SharedMemoryBlock::Opened::Created);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The gid is changed first, because after `setuid` leaves root the process can no longer
        // change its gid.
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            _exit(2);
        SharedMemoryBlock b;
        // The block was created 0600 by root, so opening it as the other user must fail with a
        // text that names another user.
        const bool told = b.OpenOrCreate(blockName, 4) == SharedMemoryBlock::Opened::Failed &&
                          b.Error().find("another user") != std::string::npos;
        _exit(told ? 0 : 1);
    }
    EXPECT_EQ(WaitChild(pid), 0);
    RemoveSharedMemory(blockName);
}

} // namespace
} // namespace tn6200::platform
