#pragma once
// A service floor's records in PostgreSQL, through libpq: the same table and migrations as the
// bench's database. Every wait is bounded: the connection by its time-out, each statement by
// the server's statement time-out.
#include "records/record_store.h"

#include <memory>
#include <string>

struct pg_conn;

namespace tn6200::records {

class PostgresStore : public RecordStore {
public:
    // url: "postgresql://user@host:port/db..." (libpq's own form). Connects and migrates;
    // nullptr with the reason (which never shows the URL's password).
    static std::unique_ptr<PostgresStore> Connect(const std::string& url, std::string& error,
                                                  int connectTimeoutSeconds = 3);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    bool Put(const JobRecord& record, std::string& error) override;
    bool Find(const RecordQuery& query, std::vector<JobRecord>& found, std::string& error) override;

private:
    explicit PostgresStore(pg_conn* conn) : conn_(conn) {}
    bool Exec(const std::string& sql, std::string& error);
    bool Migrate(std::string& error);

    pg_conn* conn_;
};

} // namespace tn6200::records
