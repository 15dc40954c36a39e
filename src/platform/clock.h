#pragma once
// The clock every wait and time-out goes through, so that tests run the long waits of the
// jobs in no time and the demo can shrink them.
#include <cstdint>
#include <ctime>

namespace tn6200::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds (the process clock the jobs measure time-outs and step times with).
    virtual std::uint64_t NowMs() = 0;
    // Plain wait; the real clocks end it early once the operator asked the job to stop
    // (platform/cancel.h).
    virtual void SleepMs(int ms) = 0;
    // A time-out as this clock counts it (a scaled clock keeps it from getting too short).
    virtual int TimeoutMs(int ms) const { return ms; }
    // Local calendar time, for file names and dates written into files.
    virtual std::tm LocalTime();
};

// Wall-clock time.
class RealClock : public Clock {
public:
    std::uint64_t NowMs() override;
    void SleepMs(int ms) override;
};

// Real time with every wait and time-out multiplied by a factor; time-outs never fall below
// 200 ms of real time, so a fast demo still leaves a handset time to answer.
class ScaledClock : public Clock {
public:
    explicit ScaledClock(double scale);
    std::uint64_t NowMs() override;
    void SleepMs(int ms) override;
    int TimeoutMs(int ms) const override;
    double Scale() const { return scale_; }

private:
    double scale_;
    RealClock real_;
    std::uint64_t origin_;
};

// Time that moves only when somebody sleeps or advances it: a 300-second wait costs nothing.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(std::uint64_t startMs = 1'000'000) : now_(startMs) {}
    std::uint64_t NowMs() override { return now_; }
    void SleepMs(int ms) override { Advance(ms > 0 ? ms : 0); }
    void Advance(std::uint64_t ms) { now_ += ms; }
    std::tm LocalTime() override { return local_; }
    void SetLocalTime(const std::tm& t) { local_ = t; }

private:
    std::uint64_t now_;
    std::tm local_{};
};

} // namespace tn6200::platform
