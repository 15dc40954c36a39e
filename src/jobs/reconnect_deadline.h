#pragma once
// How long a job waits for a handset to come back after a reset or a flash. The jobs keep their
// count of DM-entry tries for slow handsets, but a handset that does not come back ends the wait
// at this deadline, measured on the job's clock (so the time scale shrinks it and a test's
// virtual clock makes it cost nothing). The profile key [Jobs] ReconnectSeconds may raise it
// (never lower it) for a handset known to take longer.
#include "platform/environment.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdint>

namespace tn6200 {

class ReconnectDeadline {
public:
    static constexpr int kDefaultSeconds = 300;
    static constexpr int kMostSeconds = 24 * 3600;

    explicit ReconnectDeadline(platform::Environment& env) : clock_(*env.clock)
    {
        int seconds = kDefaultSeconds;
        if (env.profile != nullptr)
            seconds = std::clamp(env.profile->GetInt("Jobs", "ReconnectSeconds", kDefaultSeconds), kDefaultSeconds,
                                 kMostSeconds);
        end_ = clock_.NowMs() + static_cast<std::uint64_t>(seconds) * 1000u;
    }

    bool Passed() const { return clock_.NowMs() >= end_; }

private:
    platform::Clock& clock_;
    std::uint64_t end_ = 0;
};

} // namespace tn6200
