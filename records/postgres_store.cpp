/*
 * Implements the record store over a PostgreSQL connection through libpq. Connect opens the
 * connection with bounded time-outs and runs Migrate before handing the store out, so Put and Find
 * work against a table of the known schema. Put sends the shared upsert with one parameter per
 * column; Find runs the shared select and turns each row into a record through RecordFromRow.
 * Result owns each PGresult, so every return path clears it.
 */
#include "records/postgres_store.h"

#include "records/schema.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace tn6200::records {

namespace {

// A result that clears itself.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    // Copying is deleted so each result is cleared exactly once.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return r_; }
    bool Ok() const
    {
        const auto s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }

private:
    PGresult* r_;
};

std::string ErrorOf(pg_conn* conn)
{
    // libpq's message ends with a newline and may span several lines; it is trimmed and flattened
    // to one line.
    std::string e = PQerrorMessage(conn);
    while (!e.empty() && (e.back() == '\n' || e.back() == ' '))
        e.pop_back();
    for (auto& c : e)
        if (c == '\n' || c == '\t')
            c = ' ';
    return e;
}

// Serialises migrations of stations that start together (any constant both sides agree on).
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(62006200)";

} // namespace

std::unique_ptr<PostgresStore> PostgresStore::Connect(const std::string& url, std::string& error,
                                                      int connectTimeoutSeconds)
{
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    // An expand_dbname of 1 makes libpq read the dbname value as a whole connection URL; the
    // options string gives every statement on this connection a 15-second time-out.
    const char* keys[] = {"dbname", "connect_timeout", "options", "application_name", nullptr};
    const char* values[] = {url.c_str(), timeout.c_str(), "-c statement_timeout=15000 -c client_min_messages=warning", "tn6200", nullptr};
    pg_conn* conn = PQconnectdbParams(keys, values, 1);
    if (conn == nullptr) {
        error = "no memory for a connection";
        return nullptr;
    }
    // The store owns the connection before the status check, so its destructor finishes a failed
    // connection too.
    std::unique_ptr<PostgresStore> store(new PostgresStore(conn));
    if (PQstatus(conn) != CONNECTION_OK) {
        error = ErrorOf(conn);
        return nullptr;
    }
    if (!store->Migrate(error))
        return nullptr;
    return store;
}

PostgresStore::~PostgresStore() { PQfinish(conn_); }

bool PostgresStore::Exec(const std::string& sql, std::string& error)
{
    Result r(PQexec(conn_, sql.c_str()));
    if (!r.Ok()) {
        error = ErrorOf(conn_);
        return false;
    }
    return true;
}

bool PostgresStore::Migrate(std::string& error)
{
    if (!Exec("BEGIN", error))
        return false;
    // Rolls back into a separate error string, so the error that caused the failure is the one
    // reported.
    auto fail = [&] {
        std::string ignored;
        Exec("ROLLBACK", ignored);
        return false;
    };
    // The advisory lock lasts until COMMIT or ROLLBACK, so a second station starting at the same
    // time waits and then sees the version the first one wrote.
    if (!Exec(kMigrationLock, error) ||
        !Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error))
        return fail();
    int version = 0;
    {
        Result r(PQexec(conn_, "SELECT COALESCE(MAX(version), 0) FROM schema_version"));
        if (!r.Ok() || PQntuples(r.get()) != 1) {
            error = ErrorOf(conn_);
            return fail();
        }
        version = std::atoi(PQgetvalue(r.get(), 0, 0));
    }
    // A database already migrated by a newer program is refused rather than written with an older
    // layout.
    if (version > NewestSchemaVersion()) {
        error = "the floor's records database is of a newer version (" + std::to_string(version) +
                ") than this program knows (" + std::to_string(NewestSchemaVersion()) + ")";
        return fail();
    }
    for (const auto& m : Migrations()) {
        if (m.version <= version)
            continue;
        // A local-only migration runs no SQL here, but its version is still recorded, so version
        // numbers match on both databases: a fresh database at version 0 gets the records table,
        // then the rows 1 and 2.
        if ((!m.localOnly && !Exec(m.sql, error)) ||
            !Exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(m.version) + ")", error))
            return fail();
    }
    return Exec("COMMIT", error) || fail();
}

bool PostgresStore::Put(const JobRecord& record, std::string& error)
{
    const auto params = UpsertParams(record);
    std::vector<const char*> values;
    // A missing value becomes a null pointer, which libpq sends as SQL NULL, as for a record
    // without a result.
    for (const auto& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    const std::string sql = UpsertSql(Placeholders::Dollar);
    Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0));
    if (!r.Ok()) {
        error = ErrorOf(conn_);
        return false;
    }
    return true;
}

bool PostgresStore::Find(const RecordQuery& query, std::vector<JobRecord>& found, std::string& error)
{
    std::vector<std::string> params;
    const std::string sql = SelectSql(query, Placeholders::Dollar, params);
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0));
    if (!r.Ok()) {
        error = ErrorOf(conn_);
        return false;
    }
    const int rows = PQntuples(r.get());
    const int columns = PQnfields(r.get());
    // A table with another column count is refused, because RecordFromRow reads columns by
    // position.
    if (columns != static_cast<int>(RecordColumnCount())) {
        error = "the floor's records table has other columns than this program knows";
        return false;
    }
    // Rows are appended to found, which is not cleared first, and at most kMaxQueryLimit are read;
    // PQgetlength gives each value's exact length.
    for (int i = 0; i < rows && i < kMaxQueryLimit; ++i) {
        std::vector<std::optional<std::string>> row;
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.get(), i, c))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(r.get(), i, c), static_cast<std::size_t>(PQgetlength(r.get(), i, c))));
        }
        found.push_back(RecordFromRow(row));
    }
    return true;
}

} // namespace tn6200::records
