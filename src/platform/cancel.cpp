#include "platform/cancel.h"

#include <atomic>

namespace tn6200::platform {

namespace {
std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the request is set from a signal handler");
} // namespace

void RequestCancel() noexcept { g_cancel.store(true, std::memory_order_relaxed); }
bool CancelRequested() noexcept { return g_cancel.load(std::memory_order_relaxed); }
void ClearCancel() noexcept { g_cancel.store(false, std::memory_order_relaxed); }

} // namespace tn6200::platform
