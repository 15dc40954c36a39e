#include "records/record_sender.h"

namespace tn6200::records {

SendResult SendQueued(SqliteStore& bench, RecordStore& floor, int batch)
{
    SendResult r;
    for (;;) {
        std::vector<SqliteStore::Queued> queued;
        if (!bench.Queue(batch, queued, r.error))
            return r;
        if (queued.empty()) {
            r.complete = true;
            return r;
        }
        for (const auto& q : queued) {
            // A queued entry that did not read back holds nothing to send.
            if (!q.record.id.empty() && !floor.Put(q.record, r.error))
                return r;
            if (!bench.Dequeue(q.seq, r.error))
                return r;
            if (!q.record.id.empty())
                ++r.sent;
        }
    }
}

} // namespace tn6200::records
