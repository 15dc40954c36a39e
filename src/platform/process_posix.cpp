/*
 * Starts helper programs on POSIX with posix_spawnp, with stdin and stdout on /dev/null and stderr
 * inherited, and keeps their pids in g_children under g_childMu. Each StartProcess call first
 * reaps, without waiting, the children that have ended, then spawns and records the new pid.
 * ProgramFile checks execute permission. OpenInBrowser needs an X or Wayland display variable
 * before it starts xdg-open through StartProcess.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tn6200::platform {

namespace {

// Programs started and not yet reaped: collected without blocking so that a long-running host
// does not gather zombies, one per failed job.
std::mutex g_childMu;
std::vector<pid_t> g_children;

void ReapEnded()
{
    for (auto it = g_children.begin(); it != g_children.end();) {
        int status = 0;
        const pid_t r = ::waitpid(*it, &status, WNOHANG);
        // 0 means still running and the pid is kept; ECHILD means it is no longer this process's
        // child, so it is dropped as well.
        if (r == *it || (r < 0 && errno == ECHILD))
            it = g_children.erase(it);
        else
            ++it;
    }
}

} // namespace

bool StartProcess(const std::vector<std::string>& argv, std::string& error)
{
    if (argv.empty() || argv[0].empty()) {
        error = "no program given";
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp takes a null-terminated argument array.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The lock covers reaping, spawning and recording, so concurrent calls never walk or change
    // the pid list at the same time.
    std::lock_guard<std::mutex> lock(g_childMu);
    ReapEnded();
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, so rc is what gets reported.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // For example, a missing helper gives "helper: No such file or directory".
        error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    g_children.push_back(pid);
    return true;
}

std::string ProgramFile(const std::string& path)
{
    // Only execute permission for this user is checked; "" when it is missing or the path does not
    // exist.
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

bool OpenInBrowser(const std::string& url, std::string& error)
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    if ((x == nullptr || *x == '\0') && (w == nullptr || *w == '\0')) {
        error = "no desktop session";
        return false;
    }
    return StartProcess({"xdg-open", url}, error);
}

} // namespace tn6200::platform
