#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace tn6200::platform {

std::tm Clock::LocalTime()
{
    std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
    using namespace std::chrono;
    std::this_thread::sleep_for(microseconds(static_cast<long long>(ms * scale_ * 1000.0)));
}

int ScaledClock::TimeoutMs(int ms) const
{
    const int floor = static_cast<int>(std::ceil(200.0 / scale_));
    return std::max(ms, floor);
}

} // namespace tn6200::platform
