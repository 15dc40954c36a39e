#include "support/pseudo_terminal.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace tn6200::test {

PseudoTerminal::PseudoTerminal()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        HangUp();
        return;
    }
    device_ = name;
}

PseudoTerminal::~PseudoTerminal() { HangUp(); }

void PseudoTerminal::HangUp()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

DeviceHolder::DeviceHolder(const std::string& device)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::prctl(PR_SET_NAME, "holder", 0, 0, 0);
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
        if (ok)
            for (;;)
                ::pause(); // until the test ends it
        ::_exit(1);
    }
    ::close(ready[1]);
    char ok = 0;
    pollfd p{ready[0], POLLIN, 0};
    const bool held = pid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    if (pid > 0 && !held) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = held ? pid : 0;
}

DeviceHolder::~DeviceHolder()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

} // namespace tn6200::test
