/*
 * Runs one child process with its stdout and stderr on non-blocking pipes, for a caller that polls
 * OutFd and ErrFd. Start forks the child and makes it the leader of a new process group. ReadOut
 * gathers stdout whole. ReadErr splits stderr into lines and keeps a partial last line in
 * errPartial_ until more comes or the pipe ends. Once PipesClosed is true, the caller calls Reap
 * for the exit status and the peak memory. Destroying a JobProcess that was never reaped kills its
 * whole group and waits for it.
 */
#include "cli/station_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tn6200::cli {

namespace {
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Appends what fd holds now; false at its end or on an error other than "nothing yet".
bool Drain(int fd, std::string& into)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // True only while the pipe is open but empty (EAGAIN). A read of 0 is the end of the pipe,
        // and any other error also counts as its end.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}
} // namespace

std::string SelfProgram()
{
    char path[4096];
    // readlink does not end the text with a zero, so its length comes from n. When readlink fails,
    // the bare name "tn6200" is returned.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "tn6200";
    return std::string(path, static_cast<std::size_t>(n));
}

JobProcess::~JobProcess()
{
    // The negative id sends SIGKILL to the whole group, so programs the job started end too;
    // waitpid then collects the child.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(out_);
    CloseFd(err_);
}

bool JobProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error)
{
    int out[2];
    int err[2];
    // With O_CLOEXEC, no other program started later inherits these pipes. In the child, dup2
    // makes copies on 1 and 2 that lack the flag, so those are the only ends it keeps.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start a job process: ") + std::strerror(errno);
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        // The child reads /dev/null as its stdin, so it never reads the terminal. Exit status 127
        // tells the parent that execv failed.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also here, so a signal sent before the child ran finds its group
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    return true;
}

void JobProcess::ReadOut()
{
    if (out_ >= 0 && !Drain(out_, stdout_))
        CloseFd(out_);
}

void JobProcess::ReadErr(std::vector<std::string>& lines)
{
    if (err_ < 0)
        return;
    const bool open = Drain(err_, errPartial_);
    std::size_t start = 0;
    // With errPartial_ "a\nb\nc", lines gets "a" and "b", and "c" waits for the rest of its line.
    for (auto nl = errPartial_.find('\n'); nl != std::string::npos; nl = errPartial_.find('\n', start)) {
        lines.push_back(errPartial_.substr(start, nl - start));
        start = nl + 1;
    }
    errPartial_.erase(0, start);
    if (!open) {
        // At the end of the pipe, a last line without a newline is still delivered.
        if (!errPartial_.empty())
            lines.push_back(errPartial_);
        errPartial_.clear();
        CloseFd(err_);
    }
}

void JobProcess::Reap(int& status, long& maxRssKib)
{
    status = -1;
    maxRssKib = 0;
    if (pid_ <= 0)
        return;
    int st = 0;
    struct rusage usage{};
    pid_t r;
    do
        r = ::wait4(pid_, &st, 0, &usage);
    while (r < 0 && errno == EINTR);
    pid_ = -1;
    if (r < 0)
        return;
    // A death by signal becomes 128 + n, the way a shell reports it: SIGKILL (9) gives 137.
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    maxRssKib = usage.ru_maxrss;
}

void JobProcess::Signal(int sig)
{
    // Unlike the destructor, this signals only the process itself, not its group.
    if (pid_ > 0)
        ::kill(pid_, sig);
}

} // namespace tn6200::cli
