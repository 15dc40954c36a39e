// The step log the host reads: step codes and how long each step took, in two tables of ten
// 100-byte entries copied into the host's buffers at every record.
#include "download/dl_common.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tn6200 {

namespace {
// A non-negative time in seconds as a whole number, without overflowing the conversion.
std::uint64_t Whole(float seconds)
{
    if (!(seconds > 0.0f))
        return 0;
    return seconds >= 1.8e19f ? UINT64_MAX : static_cast<std::uint64_t>(seconds);
}
} // namespace

std::string CDLCommon::StepEntry(const std::array<char, kStepTableSize>& table, std::size_t n)
{
    if (n >= kStepEntries)
        return {};
    const char* entry = table.data() + n * kStepEntrySize;
    return std::string(entry, strnlen(entry, kStepEntrySize));
}

void CDLCommon::RecordStep(std::string_view code)
{
    if (m_nCallerMode == 2 || m_nCallerMode == 3 || !shared_.host.Active())
        return;
    const auto n = static_cast<std::size_t>(m_nStepCount);
    if (n >= 1 && n <= kStepEntries && StepEntry(m_szStepNames, n - 1) == code)
        return;

    const std::uint64_t now = env_.clock->NowMs();
    const float elapsed = static_cast<float>(now - m_nLastStepTick) / 1000.0f;
    const unsigned minutes = static_cast<unsigned>(static_cast<std::uint16_t>(Whole(elapsed))) / 60;
    const float seconds = elapsed >= 60.0f ? elapsed - static_cast<float>(minutes) * 60.0f : elapsed;

    // The tables hold ten steps: the eleventh still closes the tenth's time, later ones are not
    // kept.
    if (n > kStepEntries)
        return;
    if (n >= 1) {
        std::snprintf(m_szStepTimes.data() + (n - 1) * kStepEntrySize, kStepEntrySize, "%02u%02u", minutes,
                      static_cast<unsigned>(static_cast<std::uint8_t>(Whole(seconds))));
    }
    if (n < kStepEntries) {
        std::snprintf(m_szStepNames.data() + n * kStepEntrySize, kStepEntrySize, "%.*s",
                      static_cast<int>(std::min(code.size(), kStepEntrySize - 1)), code.data());
    }
    ++m_nStepCount;

    const auto& host = shared_.host;
    if (host.stepCountCell != nullptr)
        *host.stepCountCell = std::min(m_nStepCount, static_cast<int>(kStepEntries));
    if (host.stepTimes != nullptr)
        std::memcpy(host.stepTimes, m_szStepTimes.data(), kStepTableSize);
    if (host.stepNames != nullptr)
        std::memcpy(host.stepNames, m_szStepNames.data(), kStepTableSize);
    m_nLastStepTick = now;
}

} // namespace tn6200
