/*
 * Keeps the bench's job records in one SQLite connection behind the RecordStore interface. Open
 * makes the folder and file, sets WAL and the busy timeout, then Migrate applies every schema step
 * newer than the recorded version inside one transaction; the caller gets a store only after all
 * of that succeeds. Two local helpers carry the work: Statement prepares, binds and reads one
 * statement and finalizes it on scope exit, and Transaction takes the write lock and rolls back in
 * its destructor unless Commit succeeded. Upsert has no transaction of its own, so Put and
 * PutAndQueue wrap it, while Queue and Dequeue read and delete outbox rows in sequence order.
 */
#include "records/sqlite_store.h"

#include "records/schema.h"
#include "platform/paths.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace tn6200::records {

namespace {

// A statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql, std::string& error)
    {
        // On failure stmt_ stays null, so operator bool reports it, and the destructor's finalize
        // of a null handle does nothing.
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    // Parameter numbers start at 1; SQLITE_TRANSIENT makes SQLite copy the text, so the string may
    // go away before the statement is stepped.
    void Bind(int n, const std::optional<std::string>& v)
    {
        if (v)
            sqlite3_bind_text(stmt_, n, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt_, n);
    }
    std::optional<std::string> Column(int i) const
    {
        // A NULL column becomes nullopt, so callers can tell NULL from an empty text.
        if (sqlite3_column_type(stmt_, i) == SQLITE_NULL)
            return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        // The byte count is read after the text, so it measures the text form just produced; a
        // null text pointer yields an empty string.
        const int n = sqlite3_column_bytes(stmt_, i);
        return text != nullptr ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {}
    ~Transaction()
    {
        // Any early return between Begin and Commit leaves open_ set, so everything done since
        // Begin is undone here.
        if (open_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Begin(std::string& error)
    {
        // IMMEDIATE: the write lock now, so that a busy database waits here (busy timeout)
        // rather than failing halfway through.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        open_ = true;
        return true;
    }
    bool Commit(std::string& error)
    {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        open_ = false;
        return true;
    }

private:
    sqlite3* db_;
    bool open_ = false;
};

// How long, in milliseconds, a call waits on another connection's lock before failing as busy: ten
// seconds.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string& error)
{
    const std::string folder = platform::FolderOf(path);
    // An empty folder (a bare file name) means the current folder, and nothing needs making.
    if (!folder.empty() && !platform::MakeDirectories(folder)) {
        error = "cannot make the folder " + folder;
        return nullptr;
    }
    sqlite3* db = nullptr;
    // NOMUTEX opens the connection in multi-thread mode: SQLite does not serialize calls on it, so
    // one store must not be used from two threads at once.
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // When SQLite could not allocate a handle, db is null and the reason comes from the result
        // code instead.
        error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // The store owns db from here, so each later failure closes it through the destructor.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // WAL lets readers go on while one connection writes; with synchronous NORMAL, syncs happen at
    // checkpoints rather than at every commit.
    if (!store->Exec("PRAGMA journal_mode=WAL", error) || !store->Exec("PRAGMA synchronous=NORMAL", error) ||
        !store->Migrate(error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return store;
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

bool SqliteStore::Exec(const std::string& sql, std::string& error)
{
    char* message = nullptr;
    // sqlite3_exec runs each statement of the text in turn, which is how a migration's
    // ';'-separated statements run in one call; the message it allocates is freed with
    // sqlite3_free.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SqliteStore::Migrate(std::string& error)
{
    // The version table is made before the transaction, so the read below always finds it; a new
    // database has no rows, and COALESCE turns the NULL maximum into 0.
    if (!Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error))
        return false;
    Transaction tx(db_);
    if (!tx.Begin(error))
        return false;
    {
        // The inner scope finalizes the read before any step runs.
        Statement read(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version", error);
        if (!read)
            return false;
        if (sqlite3_step(read.get()) != SQLITE_ROW) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        version_ = sqlite3_column_int(read.get(), 0);
    }
    // A database written by a newer program is refused, not changed.
    if (version_ > NewestSchemaVersion()) {
        error = "the records database is of a newer version (" + std::to_string(version_) +
                ") than this program knows (" + std::to_string(NewestSchemaVersion()) + ")";
        return false;
    }
    // Steps run in the order Migrations lists them, localOnly ones included, each followed by its
    // own version row: at version 2 with steps 1 to 4, steps 3 and 4 run and rows 3 and 4 are
    // added. Any failure returns before Commit, so every step of this call is rolled back.
    for (const auto& m : Migrations()) {
        if (m.version <= version_)
            continue;
        if (!Exec(m.sql, error) ||
            !Exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(m.version) + ")", error))
            return false;
        version_ = m.version;
    }
    return tx.Commit(error);
}

bool SqliteStore::Upsert(const JobRecord& record, std::string& error)
{
    // Runs inside the caller's transaction; values bind as ?1, ?2 and so on, in the order
    // UpsertParams gives them.
    Statement s(db_, UpsertSql(Placeholders::Question), error);
    if (!s)
        return false;
    const auto params = UpsertParams(record);
    for (std::size_t i = 0; i < params.size(); ++i)
        s.Bind(static_cast<int>(i + 1), params[i]);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteStore::Put(const JobRecord& record, std::string& error)
{
    Transaction tx(db_);
    // Each step runs only if the one before it succeeded; on failure the Transaction rolls back.
    return tx.Begin(error) && Upsert(record, error) && tx.Commit(error);
}

bool SqliteStore::PutAndQueue(const JobRecord& record, std::string& error)
{
    Transaction tx(db_);
    // The record row and its queue row commit together or not at all.
    if (!tx.Begin(error) || !Upsert(record, error))
        return false;
    Statement q(db_, "INSERT INTO outbox (record_id, revision, body) VALUES (?1, ?2, ?3)", error);
    if (!q)
        return false;
    q.Bind(1, record.id);
    q.Bind(2, std::to_string(record.revision));
    // The body is compact JSON; the replace handler substitutes invalid UTF-8 with U+FFFD instead
    // of throwing.
    q.Bind(3, ToJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (sqlite3_step(q.get()) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return tx.Commit(error);
}

bool SqliteStore::Find(const RecordQuery& query, std::vector<JobRecord>& found, std::string& error)
{
    // Rows are appended to found; entries already in it stay.
    std::vector<std::string> params;
    Statement s(db_, SelectSql(query, Placeholders::Question, params), error);
    if (!s)
        return false;
    for (std::size_t i = 0; i < params.size(); ++i)
        s.Bind(static_cast<int>(i + 1), params[i]);
    // Each row reads exactly RecordColumnCount columns, in the order SelectSql selects them.
    const int columns = static_cast<int>(RecordColumnCount());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < columns; ++i)
            row.push_back(s.Column(i));
        found.push_back(RecordFromRow(row));
    }
    // Stepping ends with SQLITE_DONE after the last row; any other code is an error.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteStore::Queue(int limit, std::vector<Queued>& queued, std::string& error)
{
    // The limit is written into the SQL as an integer raised to at least 1, so a limit of 0 or
    // below still returns the oldest row.
    Statement s(db_, "SELECT seq, body FROM outbox ORDER BY seq LIMIT " + std::to_string(std::max(limit, 1)), error);
    if (!s)
        return false;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Queued q;
        q.seq = sqlite3_column_int64(s.get(), 0);
        // Bodies over 4 MiB (1 << 22 bytes) are not parsed; parsing with exceptions off turns bad
        // JSON into a discarded value instead of throwing.
        const auto body = s.Column(1);
        // A queued record that does not read back is sent as nothing: it is dropped from the
        // queue by the sender, the bench's own row stays.
        if (body && body->size() <= (1u << 22))
            FromJson(nlohmann::json::parse(*body, nullptr, false), q.record);
        // The entry is kept even when its body was not read, so its seq still reaches the sender
        // for Dequeue.
        queued.push_back(std::move(q));
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteStore::Dequeue(std::int64_t seq, std::string& error)
{
    // Runs in autocommit mode; a seq that is no longer queued deletes no rows and still succeeds.
    Statement s(db_, "DELETE FROM outbox WHERE seq = ?1", error);
    if (!s)
        return false;
    sqlite3_bind_int64(s.get(), 1, seq);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

} // namespace tn6200::records
