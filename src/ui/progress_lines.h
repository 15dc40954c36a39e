#pragma once
// The progress window as lines in a log (stderr that is not a terminal): a line when the status
// changes, when the percentage passes a tenth, and at least every ten seconds while the job
// runs, each with the percentage, the sizes done and their rate where the window shows sizes,
// and the elapsed time.
#include "ui/progress_window.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tn6200 {

class ProgressLines {
public:
    static constexpr std::uint64_t kMaxQuietMs = 10000;

    // The line to print for this state of the window, or nothing when it adds nothing.
    std::optional<std::string> Next(const ProgressWindow& window);
    // The window closed: the next one starts afresh.
    void Reset() { *this = ProgressLines{}; }

private:
    bool open_ = false;
    std::string status_;
    int tenth_ = 0;
    std::uint64_t lastMs_ = 0;
};

// "title | status | detail | 40% | 120k/300k | 12k/s | 00:00:10 Sec" (the detail, sizes and rate
// where the window has them); control characters are not removed here.
std::string ProgressLineText(const ProgressWindow& window);

} // namespace tn6200
