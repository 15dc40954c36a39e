/*
 * Decides where records live from the --records value and the environment, and hides a floor URL's
 * password for display.
 */
#include "records/records_place.h"

#include "platform/paths.h"

#include <cstdlib>

namespace tn6200::records {

bool IsFloorUrl(const std::string& text)
{
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::string DefaultBenchDatabase()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    // A relative or unset XDG_DATA_HOME is ignored; an unset or empty HOME falls back to /tmp,
    // giving "/tmp/.local/share/tn6200/records.db".
    if (data != nullptr && platform::IsAbsolutePath(data)) {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = platform::JoinPath(platform::JoinPath(home != nullptr && *home != '\0' ? home : "/tmp", ".local"),
                                    "share");
    }
    return platform::JoinPath(platform::JoinPath(folder, "tn6200"), "records.db");
}

RecordsPlace ChooseRecordsPlace(const std::string& records)
{
    RecordsPlace p;
    p.bench = DefaultBenchDatabase();
    if (IsFloorUrl(records))
        p.floor = records;
    else if (!records.empty())
        p.bench = records;
    return p;
}

std::string ShownUrl(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const auto start = scheme + 3;
    const auto at = url.find('@', start);
    const auto slash = url.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return url;
    const auto colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon) + ":***" + url.substr(at);
}

} // namespace tn6200::records
