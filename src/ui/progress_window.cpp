/*
 * Derives the progress window's values: field lookup, percentage, elapsed-time text and tiled
 * placement.
 */
#include "ui/progress_window.h"

#include <cmath>
#include <cstdio>

namespace tn6200 {

const std::string& ProgressWindow::Field(int id) const
{
    // Missing fields return this static string, so the returned reference stays valid.
    static const std::string kEmpty;
    auto it = fields.find(id);
    return it == fields.end() ? kEmpty : it->second;
}

int ProgressWindow::Percent() const
{
    // Avoids division by zero on an empty range; range 0 to 300 at 120 gives 40.
    if (upper <= lower || position <= lower)
        return 0;
    const double p = static_cast<double>(position - lower) / static_cast<double>(upper - lower) * 100.0;
    return p >= 100.0 ? 100 : static_cast<int>(p);
}

std::string ElapsedText(std::uint64_t ms)
{
    const double s = static_cast<double>(ms) / 1000.0;
    // Example: 3725000 ms gives 62 minutes, 1 hour, 5 seconds: "01:02:05 Sec".
    const long long minutes = static_cast<long long>(std::floor(s)) / 60;
    const long long hours = minutes / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02.0f Sec", hours, minutes % 60,
                  s - 60.0 * static_cast<double>(minutes));
    return buf;
}

WindowPlacement PlaceProgressWindow(int callerMode, int portIndex)
{
    WindowPlacement p;
    if (callerMode != 0 && callerMode != 1)
        return p;
    // Port 41 maps to slot 1 (left 216, top 1); slot 5 starts the second row at top 166.
    int i = portIndex > 39 ? portIndex - 40 : portIndex;
    if (i < 0)
        i = 0;
    p.centred = false;
    p.width = 215;
    p.height = 165;
    p.left = (i % 4) * 215 + 1;
    p.top = (i / 4) * 165 + 1;
    p.topmost = true;
    return p;
}

} // namespace tn6200
