#pragma once
// The bytes the serial ports of this thread have received, counted as they are read. A wait on
// a handset tells from it a silent line from one that talks without giving a whole frame (a
// modem-mode handset answering AT commands in text). One job runs in its caller's thread, so
// the count is that job's own.
#include <cstdint>

namespace tn6200 {

std::uint64_t ReceivedBytesOnThisThread();
void CountReceivedBytes(int n);

} // namespace tn6200
