/*
 * Fills the buffer from getrandom and, when that call fails or returns nothing, reads the
 * remaining bytes from /dev/urandom; true only when every byte was obtained.
 */
#include "platform/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace tn6200::platform {

bool RandomBytes(unsigned char* out, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(out + got, n - got, 0);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    if (got == n)
        return true;
    // Reached when getrandom stopped short; the bytes it did give are kept and only the rest is
    // read from the device.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return got == n;
}

} // namespace tn6200::platform
