#pragma once
// The bench's records in an SQLite file: created on first use, brought to the newest schema,
// in WAL mode so that a station's job processes write side by side. It also keeps the queue of
// records still to be sent to a floor's database.
#include "records/record_store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tn6200::records {

class SqliteStore : public RecordStore {
public:
    // Opens (creating the file and its folder) and migrates; nullptr with the reason.
    static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool Put(const JobRecord& record, std::string& error) override;
    bool Find(const RecordQuery& query, std::vector<JobRecord>& found, std::string& error) override;

    // Put, and the same revision queued for the floor's database, in one transaction.
    bool PutAndQueue(const JobRecord& record, std::string& error);
    struct Queued {
        std::int64_t seq = 0;
        JobRecord record;
    };
    // The oldest queued records, at most limit of them, in the order they were queued.
    bool Queue(int limit, std::vector<Queued>& queued, std::string& error);
    bool Dequeue(std::int64_t seq, std::string& error);
    int SchemaVersion() const { return version_; }

private:
    explicit SqliteStore(sqlite3* db) : db_(db) {}
    bool Exec(const std::string& sql, std::string& error);
    bool Migrate(std::string& error);
    bool Upsert(const JobRecord& record, std::string& error);

    sqlite3* db_;
    int version_ = 0;
};

} // namespace tn6200::records
