#include "platform/clock.h"

#include "platform/cancel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace tn6200::platform {

namespace {
// A wait in short slices: once the operator asks the job to stop, no wait holds it up (the
// exchanges that follow are not sent anyway).
void SleepUnlessCancelled(std::chrono::microseconds d)
{
    using namespace std::chrono;
    constexpr microseconds kSlice = milliseconds(10);
    const auto end = steady_clock::now() + d;
    while (!CancelRequested()) {
        const auto now = steady_clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<microseconds>(duration_cast<microseconds>(end - now), kSlice));
    }
}
} // namespace

std::tm Clock::LocalTime()
{
    std::time_t t = std::time(nullptr);
    std::tm out{};
#if defined(_WIN32)
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

std::uint64_t RealClock::NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::SleepMs(int ms)
{
    // A zero-length sleep gives the processor away only where that helps; here every wait for
    // input already blocks in the line's own wait, and an extra yield only delays the reply.
    if (ms <= 0)
        return;
    SleepUnlessCancelled(std::chrono::milliseconds(ms));
}

ScaledClock::ScaledClock(double scale) : scale_(scale > 0 ? scale : 1.0), origin_(real_.NowMs()) {}

std::uint64_t ScaledClock::NowMs()
{
    // Clock readings grow 1/scale times as fast as real time, so every time-out and elapsed
    // time that the jobs compute shrinks (or grows) with the scale.
    const double real = static_cast<double>(real_.NowMs() - origin_);
    return 1'000'000 + static_cast<std::uint64_t>(real / scale_);
}

void ScaledClock::SleepMs(int ms)
{
    if (ms <= 0)
        return;
    SleepUnlessCancelled(std::chrono::microseconds(static_cast<long long>(ms * scale_ * 1000.0)));
}

int ScaledClock::TimeoutMs(int ms) const
{
    const int floor = static_cast<int>(std::ceil(200.0 / scale_));
    return std::max(ms, floor);
}

} // namespace tn6200::platform
