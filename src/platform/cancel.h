#pragma once
// The operator's request to stop the job under way (Ctrl-C at the command line). Setting it is
// one atomic store, safe from a signal handler; the link looks at it before each exchange and
// the real clocks end their waits early while it is set.
namespace tn6200::platform {

void RequestCancel() noexcept;
bool CancelRequested() noexcept;
void ClearCancel() noexcept;

} // namespace tn6200::platform
