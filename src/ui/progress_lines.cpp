/*
 * Formats a progress window as one log line and decides when a line is worth printing.
 * ProgressLineText reads the leading numbers of the size fields to show sizes and a rate.
 * ProgressLines::Next remembers the last printed status, tenth of the percentage and time, and
 * returns a line only when one moved on or ten quiet seconds passed.
 */
#include "ui/progress_lines.h"

#include <cctype>
#include <cstdio>

namespace tn6200 {

namespace {

// The number at the start of a size field ("120k/" -> 120, unit "k"); nothing when there is none.
std::optional<std::uint64_t> LeadingNumber(const std::string& text, std::string& unit)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::uint64_t n = 0;
    std::size_t digits = 0;
    // At most 15 digits are read, keeping the value below 10^15 and far from uint64 overflow; "
    // 300KB" gives 300 with unit "KB".
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 15; ++i, ++digits)
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (digits == 0)
        return std::nullopt;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i; // beyond what a size can be: the number stays at its bound
    unit.clear();
    for (; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && unit.size() < 3; ++i)
        unit += text[i];
    return n;
}

} // namespace

std::string ProgressLineText(const ProgressWindow& w)
{
    std::string out = w.title + " | " + w.Field(kFieldStatus);
    const std::string& detail = w.Field(kFieldDetail);
    // A detail of only spaces is left out, so blanked fields add no empty section.
    if (detail.find_first_not_of(' ') != std::string::npos)
        out += " | " + detail;
    out += " | " + std::to_string(w.Percent()) + "%";
    if (w.sizeFields) {
        std::string unit, totalUnit;
        const auto done = LeadingNumber(w.Field(kFieldDone), unit);
        const auto total = LeadingNumber(w.Field(kFieldTotal), totalUnit);
        if (done) {
            out += " | " + std::to_string(*done) + unit;
            if (total)
                out += "/" + std::to_string(*total) + totalUnit;
            // Guarded so a clock reading earlier than the start cannot wrap the unsigned
            // subtraction; the rate waits for a full second, avoiding division by zero. Example:
            // 120 done after 10000 ms gives "12k/s".
            const std::uint64_t ms = w.nowMs > w.startMs ? w.nowMs - w.startMs : 0;
            if (ms >= 1000)
                out += " | " + std::to_string(*done * 1000 / ms) + unit + "/s";
        }
    }
    if (!w.Field(kFieldElapsed).empty())
        out += " | " + w.Field(kFieldElapsed);
    return out;
}

std::optional<std::string> ProgressLines::Next(const ProgressWindow& w)
{
    const std::string& status = w.Field(kFieldStatus);
    // Only tenths are compared, so 37% to 39% prints nothing while 39% to 40% prints a line.
    const int tenth = w.Percent() / 10;
    const bool first = !open_;
    const bool newStatus = !first && status != status_;
    const bool newTenth = !first && tenth != tenth_;
    // Example: a window stuck at 37% with the same status prints again once nowMs reaches the last
    // print time plus 10000.
    const bool quiet = !first && w.nowMs >= lastMs_ + kMaxQuietMs;
    if (!first && !newStatus && !newTenth && !quiet)
        return std::nullopt;
    open_ = true;
    status_ = status;
    tenth_ = tenth;
    lastMs_ = w.nowMs;
    return ProgressLineText(w);
}

} // namespace tn6200
