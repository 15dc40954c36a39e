/*
 * Keeps a per-thread running total of received bytes; zero or negative counts are ignored.
 */
#include "transport/received_bytes.h"

namespace tn6200 {

namespace {
thread_local std::uint64_t t_received = 0;
}

std::uint64_t ReceivedBytesOnThisThread() { return t_received; }

void CountReceivedBytes(int n)
{
    if (n > 0)
        t_received += static_cast<std::uint64_t>(n);
}

} // namespace tn6200
