// The bench's records in SQLite: created and migrated on first use, a record replaced only by a
// later revision of itself, questions by handset, station and time, rows written by others
// read within bounds, and the queue for the floor sent in order.
#include "records/record_sender.h"
#include "records/schema.h"
#include "records/sqlite_store.h"
#include "support/rig.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tn6200::records {
namespace {

JobRecord Started(const std::string& id, const std::string& at, const std::string& station = "bench-1")
{
    JobRecord r;
    r.id = id;
    r.revision = 1;
    r.state = kStarted;
    r.startedAt = at;
    r.station = station;
    r.port = "COM3 (/dev/ttyUSB0)";
    r.technician = "Ana";
    r.job = "prl write";
    r.options = {"prl", "write", "--spc", "(hidden)", "carrier.prl"};
    return r;
}

JobRecord Ended(JobRecord r, int result, const std::string& esn)
{
    r.revision = 2;
    r.state = kEnded;
    r.endedAt = r.startedAt;
    r.result = result;
    r.esn = esn;
    r.files = {{"nv_backup", "/tmp/x.nvb", false, 12, 0, std::string(64, 'a')}};
    return r;
}

void ExecSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
}

TEST(BenchStore, CreatedMigratedAndReopened)
{
    test::TempDir dir;
    const std::string path = dir.File("data/tn6200/records.db");
    std::string error;
    {
        auto store = SqliteStore::Open(path, error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->SchemaVersion(), NewestSchemaVersion());
        ASSERT_TRUE(store->Put(Started("a1", "2026-12-13T10:00:00.000Z"), error)) << error;
    }
    auto again = SqliteStore::Open(path, error);
    ASSERT_TRUE(again) << error;
    std::vector<JobRecord> found;
    ASSERT_TRUE(again->Find({}, found, error));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].options, Started("a1", "").options);
    EXPECT_FALSE(found[0].result.has_value());

    // A database that a newer program migrated further is left alone.
    again.reset();
    ExecSql(path, "INSERT INTO schema_version (version) VALUES (99)");
    EXPECT_FALSE(SqliteStore::Open(path, error));
    EXPECT_NE(error.find("newer version"), std::string::npos) << error;
}

TEST(BenchStore, OnlyALaterRevisionReplacesARecord)
{
    test::TempDir dir;
    std::string error;
    auto store = SqliteStore::Open(dir.File("r.db"), error);
    ASSERT_TRUE(store) << error;
    const JobRecord start = Started("id-1", "2026-12-13T10:00:00.000Z");
    const JobRecord end = Ended(start, 1, "9f3a2c41");
    // In order, sent twice, and the start arriving after the end: the end stays.
    for (const auto* r : {&start, &end, &end, &start})
        ASSERT_TRUE(store->Put(*r, error)) << error;
    std::vector<JobRecord> found;
    ASSERT_TRUE(store->Find({}, found, error));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].revision, 2);
    EXPECT_EQ(found[0].state, kEnded);
    EXPECT_EQ(found[0].result, 1);
    ASSERT_EQ(found[0].files.size(), 1u);
    EXPECT_EQ(found[0].files[0].path, "/tmp/x.nvb");
    EXPECT_EQ(found[0].files[0].size, 12);
}

RecordQuery Q(std::string esn, std::string station = "", std::string since = "", std::string until = "", int limit = 100)
{
    RecordQuery q;
    q.esn = std::move(esn);
    q.station = std::move(station);
    q.since = std::move(since);
    q.until = std::move(until);
    q.limit = limit;
    return q;
}

TEST(BenchStore, QuestionsByHandsetStationAndTime)
{
    test::TempDir dir;
    std::string error;
    auto store = SqliteStore::Open(dir.File("r.db"), error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Put(Ended(Started("r1", "2026-12-12T09:00:00.000Z"), 1, "9f3a2c41"), error));
    ASSERT_TRUE(store->Put(Ended(Started("r2", "2026-12-13T09:00:00.000Z", "bench-2"), 405041, "9f3a2c41"), error));
    ASSERT_TRUE(store->Put(Ended(Started("r3", "2026-12-13T10:00:00.000Z"), 1, "12345678"), error));
    struct Case {
        RecordQuery query;
        std::vector<std::string> ids; // newest first
    };
    const Case cases[] = {
        {Q(""), {"r3", "r2", "r1"}},
        {Q("9f3a2c41"), {"r2", "r1"}},
        {Q("", "bench-1"), {"r3", "r1"}},
        {Q("", "", "2026-12-13"), {"r3", "r2"}},
        {Q("", "", "2026-12-13", "2026-12-13T09:30"), {"r2"}},
        {Q("9f3a2c41", "bench-2"), {"r2"}},
        {Q("", "", "", "", 1), {"r3"}},
        {Q("' OR 1=1 --"), {}},
    };
    for (const auto& c : cases) {
        std::vector<JobRecord> found;
        ASSERT_TRUE(store->Find(c.query, found, error)) << error;
        std::vector<std::string> ids;
        for (const auto& r : found)
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.query.esn << "|" << c.query.station << "|" << c.query.since;
    }
}

TEST(BenchStore, RowsWrittenByOthersAreReadWithinBounds)
{
    test::TempDir dir;
    const std::string path = dir.File("r.db");
    std::string error;
    ASSERT_TRUE(SqliteStore::Open(path, error)) << error;
    ExecSql(path, "INSERT INTO records (id, revision, state, started_at, station, port, job, options, result, files) "
                  "VALUES ('x', 'two', 'ended', '2026', printf('%.*c', 100000, 'S'), 'p', 'j', '{not json', "
                  "'99999999999999999999999', '[{\"path\": 5, \"size\": \"big\"}, 7]')");
    auto store = SqliteStore::Open(path, error);
    std::vector<JobRecord> found;
    ASSERT_TRUE(store->Find({}, found, error)) << error;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].revision, 0);
    EXPECT_EQ(found[0].station.size(), kMaxText);
    EXPECT_TRUE(found[0].options.empty());
    EXPECT_FALSE(found[0].result.has_value());
    ASSERT_EQ(found[0].files.size(), 1u);
    EXPECT_EQ(found[0].files[0].path, "");
    EXPECT_EQ(found[0].files[0].size, -1);
}

// A floor that takes records until it is told to stop answering.
class FakeFloor : public RecordStore {
public:
    bool up = true;
    std::vector<std::pair<std::string, int>> received;
    bool Put(const JobRecord& r, std::string& error) override
    {
        if (!up) {
            error = "connection refused";
            return false;
        }
        received.emplace_back(r.id, r.revision);
        return true;
    }
    bool Find(const RecordQuery&, std::vector<JobRecord>&, std::string&) override { return true; }
};

TEST(BenchStore, QueueGoesToTheFloorInOrderAndWaitsWhileItIsDown)
{
    test::TempDir dir;
    std::string error;
    auto bench = SqliteStore::Open(dir.File("r.db"), error);
    ASSERT_TRUE(bench) << error;
    FakeFloor floor;
    const JobRecord a = Started("a", "2026-12-13T10:00:00.000Z");
    const JobRecord b = Started("b", "2026-12-13T10:00:01.000Z");
    ASSERT_TRUE(bench->PutAndQueue(a, error));
    ASSERT_TRUE(bench->PutAndQueue(b, error));
    floor.up = false;
    auto down = SendQueued(*bench, floor);
    EXPECT_FALSE(down.complete);
    EXPECT_EQ(down.sent, 0);
    EXPECT_EQ(down.error, "connection refused");
    ASSERT_TRUE(bench->PutAndQueue(Ended(a, 1, "9f3a2c41"), error));

    floor.up = true;
    auto back = SendQueued(*bench, floor, 2); // in batches smaller than the queue
    EXPECT_TRUE(back.complete) << back.error;
    EXPECT_EQ(back.sent, 3);
    const std::vector<std::pair<std::string, int>> order{{"a", 1}, {"b", 1}, {"a", 2}};
    EXPECT_EQ(floor.received, order);
    EXPECT_EQ(SendQueued(*bench, floor).sent, 0) << "nothing is sent twice";
}

} // namespace
} // namespace tn6200::records
