/*
 * Keeps the station's picture of each port up to date from the tab-separated record lines of its
 * job process, and draws one text line per port from it. ApplyJobRecord is fed each line and
 * leaves unknown ones to the caller. StationLine reads the same StationPort fields, and
 * StationElapsed gives its times.
 */
#include "cli/station_view.h"

#include "ui/terminal_operator.h"

#include <cstdio>
#include <cstdlib>

namespace tn6200::cli {

namespace {
// Splits at every tab and keeps empty fields: "a\t\tb" gives three fields and a line without a tab
// gives one. The views point into line, so line must outlive them.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}
} // namespace

bool ApplyJobRecord(StationPort& port, std::string_view line)
{
    const auto f = Fields(line);
    // Fields always returns at least one field, so f[0] exists even for an empty line. Of a
    // progress record, the fourth field is not read.
    if (f[0] == "progress" && f.size() >= 5) {
        const std::string percent(f[1]);
        char* end = nullptr;
        const long p = std::strtol(percent.c_str(), &end, 10);
        // A percent that is empty, has text after its digits or lies outside 0..100 hides the
        // percentage: "42" gives 42, while "42%" and "101" give -1.
        port.percent = (!percent.empty() && *end == '\0' && p >= 0 && p <= 100) ? static_cast<int>(p) : -1;
        port.status = std::string(f[2]);
        port.phase = std::string(f[4]);
        return true;
    }
    if (f[0] == "message" && f.size() >= 3) {
        port.status = std::string(f[2]);
        return true;
    }
    // A closed record clears the percentage but keeps the status and the phase.
    if (f[0] == "closed") {
        port.percent = -1;
        return true;
    }
    return false;
}

std::string StationElapsed(std::chrono::steady_clock::duration d)
{
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    char text[32];
    // Minutes do not roll over into hours: 3725 seconds gives "62:05".
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return text;
}

std::string StationLine(const StationPort& port, std::chrono::steady_clock::time_point now, int width)
{
    std::string line = port.port;
    // Port names are padded to 14 characters so the states line up; longer names are kept whole.
    if (line.size() < 14)
        line.resize(14, ' ');
    line += " ";
    switch (port.state) {
    case StationPort::State::Starting:
        line += "starting";
        break;
    case StationPort::State::Running: {
        line += port.status.empty() ? "running" : port.status;
        if (port.percent >= 0)
            line += " " + std::to_string(port.percent) + "%";
        line += " " + StationElapsed(now - port.started);
        break;
    }
    case StationPort::State::WaitingForHandset:
        line += "waiting for the next handset";
        break;
    case StationPort::State::Finished:
        line += port.lastResult == 1 ? std::string("result: 1")
                                     : "result: " + std::to_string(port.lastResult) +
                                           (port.lastTexts.empty() ? "" : " - " + port.lastTexts);
        line += " " + StationElapsed(port.ended - port.started);
        break;
    }
    // The tally shows once more than one handset has ended on the port, or while the port waits
    // for the next handset.
    if (port.done + port.failed > 1 || port.state == StationPort::State::WaitingForHandset)
        line += " (done " + std::to_string(port.done) + ", failed " + std::to_string(port.failed) + ")";
    line = TerminalSafe(line);
    // The width is compared with the length in bytes of the line after TerminalSafe.
    if (width > 0 && static_cast<int>(line.size()) > width)
        line.resize(static_cast<std::size_t>(width));
    return line;
}

} // namespace tn6200::cli
