/*
 * Holds the schema both record stores share, and builds the SQL and parameters that write and read
 * it in either placeholder style. Migrations apply in order of version, and NewestSchemaVersion
 * takes the last entry's, so entries must stay in ascending order. kColumns fixes one column order
 * that UpsertSql, UpsertParams, SelectSql and RecordFromRow all use by position, so a new column
 * means changing all four together with a new migration.
 */
#include "records/schema.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tn6200::records {

namespace {

// The last field marks a migration as local-only; PostgresStore records such a version without
// running its SQL.
constexpr Migration kMigrations[] = {
    {1,
     "CREATE TABLE records ("
     " id TEXT PRIMARY KEY,"
     " revision INTEGER NOT NULL,"
     " state TEXT NOT NULL,"
     " started_at TEXT NOT NULL,"
     " ended_at TEXT NOT NULL DEFAULT '',"
     " station TEXT NOT NULL,"
     " port TEXT NOT NULL,"
     " technician TEXT NOT NULL DEFAULT '',"
     " esn TEXT NOT NULL DEFAULT '',"
     " meid TEXT NOT NULL DEFAULT '',"
     " version_before TEXT NOT NULL DEFAULT '',"
     " version_after TEXT NOT NULL DEFAULT '',"
     " job TEXT NOT NULL,"
     " options TEXT NOT NULL DEFAULT '[]',"
     " result INTEGER,"
     " location TEXT NOT NULL DEFAULT '',"
     " contents TEXT NOT NULL DEFAULT '',"
     " cause TEXT NOT NULL DEFAULT '',"
     " reason TEXT NOT NULL DEFAULT '',"
     " files TEXT NOT NULL DEFAULT '[]');"
     "CREATE INDEX records_esn ON records (esn);"
     "CREATE INDEX records_meid ON records (meid);"
     "CREATE INDEX records_started ON records (started_at);"
     "CREATE INDEX records_station ON records (station, started_at)",
     false},
    // What the bench still has to send to the floor's database, in the order it was written.
    {2,
     "CREATE TABLE outbox ("
     " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
     " record_id TEXT NOT NULL,"
     " revision INTEGER NOT NULL,"
     " body TEXT NOT NULL)",
     true},
};

// The columns in the order of the upsert's parameters and the select's columns.
constexpr const char* kColumns[] = {"id",         "revision",   "state",          "started_at",    "ended_at",
                                    "station",    "port",       "technician",     "esn",           "meid",
                                    "version_before", "version_after", "job",      "options",       "result",
                                    "location",   "contents",   "cause",          "reason",        "files"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Placeholders are numbered from 1: the third is "$3" in the dollar style and "?3" in the other.
std::string Param(Placeholders style, std::size_t n)
{
    return (style == Placeholders::Dollar ? "$" : "?") + std::to_string(n);
}

// A NULL column reads as an empty string.
std::string Cut(const std::optional<std::string>& v)
{
    if (!v)
        return {};
    return v->size() > kMaxText ? v->substr(0, kMaxText) : *v;
}

} // namespace

std::span<const Migration> Migrations() { return kMigrations; }
int NewestSchemaVersion() { return kMigrations[std::size(kMigrations) - 1].version; }
std::size_t RecordColumnCount() { return kColumnCount; }

std::string UpsertSql(Placeholders style)
{
    std::string cols, values, updates;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        cols += (i ? ", " : "") + std::string(kColumns[i]);
        values += (i ? ", " : "") + Param(style, i + 1);
        // id is left out of the update because it is the conflict key; a row is replaced only by a
        // strictly higher revision, so a repeated revision 2 or a late revision 1 changes nothing.
        if (i > 0)
            updates += (i > 1 ? ", " : "") + std::string(kColumns[i]) + " = excluded." + kColumns[i];
    }
    return "INSERT INTO records (" + cols + ") VALUES (" + values + ") ON CONFLICT (id) DO UPDATE SET " + updates +
           " WHERE records.revision < excluded.revision";
}

std::vector<std::optional<std::string>> UpsertParams(const JobRecord& r)
{
    // The order must match kColumns; a missing result is NULL, and dumping with the replace
    // handler turns invalid UTF-8 into replacement characters instead of throwing.
    return {r.id,
            std::to_string(r.revision),
            r.state,
            r.startedAt,
            r.endedAt,
            r.station,
            r.port,
            r.technician,
            r.esn,
            r.meid,
            r.versionBefore,
            r.versionAfter,
            r.job,
            nlohmann::json(r.options).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            r.result ? std::optional<std::string>(std::to_string(*r.result)) : std::nullopt,
            r.location,
            r.contents,
            r.cause,
            r.reason,
            FilesToJson(r.files).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string SelectSql(const RecordQuery& q, Placeholders style, std::vector<std::string>& params)
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < kColumnCount; ++i)
        sql += (i ? ", " : "") + std::string(kColumns[i]);
    // result as text in both databases
    sql += " FROM records";
    std::string where;
    // Each non-empty field adds one parameter, numbered by its place among those added: esn and
    // station alone give " WHERE esn = $1 AND station = $2".
    auto add = [&](const std::string& value, const char* test) {
        if (value.empty())
            return;
        params.push_back(value);
        where += (where.empty() ? " WHERE " : " AND ") + std::string(test) + Param(style, params.size());
    };
    add(q.esn, "esn = ");
    add(q.meid, "meid = ");
    add(q.station, "station = ");
    add(q.since, "started_at >= ");
    add(q.until, "started_at < ");
    // A limit of 0 becomes 1 and one of 50000 becomes 10000; id breaks ties between equal start
    // times so the order is stable.
    const int limit = std::clamp(q.limit, 1, kMaxQueryLimit);
    return sql + where + " ORDER BY started_at DESC, id LIMIT " + std::to_string(limit);
}

JobRecord RecordFromRow(const std::vector<std::optional<std::string>>& row)
{
    JobRecord r;
    // A row of the wrong width gives an empty record, whose id is empty.
    if (row.size() != kColumnCount)
        return r;
    // Accepts only whole decimal text of at most 20 characters: "12x" or an empty value gives
    // nothing, and an out-of-range number is clamped.
    auto number = [](const std::optional<std::string>& v, long long lo, long long hi) -> std::optional<long long> {
        if (!v || v->empty() || v->size() > 20)
            return std::nullopt;
        char* end = nullptr;
        const long long n = std::strtoll(v->c_str(), &end, 10);
        if (*end != '\0')
            return std::nullopt;
        return std::clamp(n, lo, hi);
    };
    r.id = Cut(row[0]);
    // An unreadable revision becomes 0.
    r.revision = static_cast<int>(number(row[1], 0, 1 << 30).value_or(0));
    r.state = Cut(row[2]);
    r.startedAt = Cut(row[3]);
    r.endedAt = Cut(row[4]);
    r.station = Cut(row[5]);
    r.port = Cut(row[6]);
    r.technician = Cut(row[7]);
    r.esn = Cut(row[8]);
    r.meid = Cut(row[9]);
    r.versionBefore = Cut(row[10]);
    r.versionAfter = Cut(row[11]);
    r.job = Cut(row[12]);
    // The lists are JSON; a row longer than any record writes is not read.
    constexpr std::size_t kMaxList = 1 << 20;
    // Bad JSON parses to a discarded value instead of throwing; that value is not an array, so it
    // adds nothing.
    if (row[13] && row[13]->size() <= kMaxList) {
        const auto j = nlohmann::json::parse(*row[13], nullptr, false);
        if (j.is_array())
            for (const auto& o : j)
                if (o.is_string() && r.options.size() < kMaxOptions)
                    r.options.push_back(Cut(o.get<std::string>()));
    }
    if (const auto n = number(row[14], INT32_MIN, INT32_MAX))
        r.result = static_cast<int>(*n);
    r.location = Cut(row[15]);
    r.contents = Cut(row[16]);
    r.cause = Cut(row[17]);
    r.reason = Cut(row[18]);
    // A discarded parse is not an array, so FilesFromJson returns an empty list.
    if (row[19] && row[19]->size() <= kMaxList)
        r.files = FilesFromJson(nlohmann::json::parse(*row[19], nullptr, false));
    return r;
}

} // namespace tn6200::records
