/*
 * Routes a program's records between the bench's SQLite store and, when a floor URL is set, the
 * floor's PostgreSQL store. Both stores open on first need and are kept for later calls; an open
 * that failed is tried again on the next call.
 */
#include "records/recorder.h"

#include "records/postgres_store.h"

namespace tn6200::records {

bool Recorder::OpenBench(std::string& error)
{
    if (!bench_)
        bench_ = SqliteStore::Open(place_.bench, error);
    return bench_ != nullptr;
}

bool Recorder::Write(const JobRecord& record, std::string& error)
{
    if (!OpenBench(error))
        return false;
    return place_.floor.empty() ? bench_->Put(record, error) : bench_->PutAndQueue(record, error);
}

SendResult Recorder::Send()
{
    SendResult r;
    if (place_.floor.empty()) {
        r.complete = true;
        return r;
    }
    if (!OpenBench(r.error))
        return r;
    // A connection kept from before may have been closed by a server that went away and came
    // back: one more try on a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A kept connection that fails gets one retry on a new one; a new connection that fails is
        // not retried, and sent adds up over both tries.
        const bool fresh = !floor_;
        if (fresh)
            floor_ = PostgresStore::Connect(place_.floor, r.error);
        if (!floor_)
            return r;
        const int before = r.sent;
        r = SendQueued(*bench_, *floor_);
        r.sent += before;
        if (r.complete)
            return r;
        floor_.reset();
        if (fresh)
            return r;
    }
    return r;
}

RecordStore* Recorder::Reader(std::string& error, std::string& note)
{
    if (!place_.floor.empty()) {
        std::string why;
        if (!floor_)
            floor_ = PostgresStore::Connect(place_.floor, why);
        if (floor_)
            return floor_.get();
        // The URL is shown without its password; the floor's failure goes into note, while error
        // is left for the bench's.
        note = "the floor's database " + ShownUrl(place_.floor) + " does not answer (" + why +
               "): this bench's records only";
    }
    return OpenBench(error) ? bench_.get() : nullptr;
}

} // namespace tn6200::records
