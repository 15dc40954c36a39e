#pragma once
// Where this program keeps its records: the bench's SQLite file (by default
// "$XDG_DATA_HOME/tn6200/records.db", records being the user's data) and, on a service floor,
// the floor's PostgreSQL database given as a URL.
#include <string>

namespace tn6200::records {

struct RecordsPlace {
    std::string bench; // the SQLite file
    std::string floor; // "postgresql://..." or ""
};

// "postgresql://..." or "postgres://...".
bool IsFloorUrl(const std::string& text);
// "$XDG_DATA_HOME/tn6200/records.db", or under "$HOME/.local/share" when XDG_DATA_HOME is not an
// absolute path.
std::string DefaultBenchDatabase();
// From the --records value (a URL: the floor, the bench's file stays the default; a path: the
// bench's file); "" for the default.
RecordsPlace ChooseRecordsPlace(const std::string& records);
// The URL for the operator's eyes: the password left out.
std::string ShownUrl(const std::string& url);

} // namespace tn6200::records
