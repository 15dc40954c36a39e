/*
 * Runs the command-line binary as a child process for end-to-end tests and gathers what it writes.
 * CliProcess joins the child's stdout and stderr to two pipes, gives it /dev/null as input, and
 * applies the environment and working folder in the child before exec. Collect polls both pipes
 * and appends to the result until each reaches end of file. Wait drains the output and then reaps
 * the exit status, while the destructor kills and reaps a child that is still running. SimProcess
 * starts the same binary with sim as its first argument and takes the first output line as the
 * device path.
 */
#include "e2e/cli_support.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tn6200::test {

namespace {
// Builds an argv with the binary's path first and a null at the end. The pointers borrow from
// args, which must outlive the execv call.
std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> v;
    v.push_back(const_cast<char*>(TN6200_CLI_PATH));
    for (const auto& a : args)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const Environment& env, const std::string& folder)
{
    int out[2], err[2];
    if (::pipe(out) != 0)
        return;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // Never the runner's terminal: a command that would ask reads an empty input.
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) {
            ::dup2(in, 0);
            ::close(in);
        }
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            _exit(126);
        auto argv = Argv(args);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the read ends. With the write ends closed here, end of file arrives
    // once the child and its descendants close theirs.
    fds_[0] = out[0];
    fds_[1] = err[0];
}

CliProcess::~CliProcess()
{
    // SIGKILL followed by waitpid ends and reaps a child that was never waited for.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

// Returns -1 once both streams are closed, 0 when nothing became ready within ms, and 1 after a
// pass over the ready streams. poll ignores entries whose descriptor is already -1.
int CliProcess::Collect(int ms)
{
    pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0)
        return -1;
    if (::poll(p, 2, ms) <= 0)
        return 0;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t n = ::read(fds_[i], buf, sizeof buf);
        // A read of 0 means end of file. The descriptor is closed and marked -1 so that later
        // passes skip it.
        if (n <= 0) {
            ::close(fds_[i]);
            fds_[i] = -1;
        } else {
            (i == 0 ? result_.out : result_.err).append(buf, static_cast<std::size_t>(n));
        }
    }
    return 1;
}

bool CliProcess::WaitForErr(const std::string& text, int timeoutMs)
{
    // Waiting is counted in 10 ms steps, one per pass. The wait returns false when time runs out
    // or when both streams close before the text appears.
    for (int waited = 0; result_.err.find(text) == std::string::npos; waited += 10)
        if (waited >= timeoutMs || Collect(10) < 0)
            return false;
    return true;
}

void CliProcess::Signal(int sig)
{
    if (pid_ > 0)
        ::kill(pid_, sig);
}

RunResult CliProcess::Wait()
{
    // A minute without any output is a program that hangs.
    for (int idle = 0, got = 0; idle < 60000 && (got = Collect(100)) >= 0;)
        idle = got > 0 ? 0 : idle + 100;
    if (pid_ > 0) {
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
        // A child ended by a signal reports -1.
        result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return result_;
}

// Wait returns the result before the temporary is destroyed. By then pid_ is -1, so the destructor
// only closes the descriptors.
RunResult RunCli(const std::vector<std::string>& args, const Environment& env) { return CliProcess(args, env).Wait(); }

RunResult RunCliIn(const std::string& folder, const std::vector<std::string>& args, const Environment& env)
{
    return CliProcess(args, env, folder).Wait();
}

SimProcess::SimProcess(const std::vector<std::string>& args)
{
    int out[2];
    if (::pipe(out) != 0)
        return;
    std::vector<std::string> all{"sim"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        auto argv = Argv(all);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    // The first line of its output is the device path.
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    // Each byte of the first line waits up to 10 s. Reading stops at the newline, end of file or a
    // timeout, whichever comes first.
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(out[0]);
    device_ = line;
}

SimProcess::~SimProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
}

} // namespace tn6200::test
