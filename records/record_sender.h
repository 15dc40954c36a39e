#pragma once
// Sends what the bench queued for the floor's database, oldest first: each queued revision is
// an upsert, so a record sent again (two job processes sending at once, a send whose answer
// was lost) changes nothing, and a start never replaces its end.
#include "records/sqlite_store.h"

#include <string>

namespace tn6200::records {

struct SendResult {
    int sent = 0;
    bool complete = false; // the queue is empty now
    std::string error;     // why sending stopped (the floor's database unreachable ...)
};

// Stops at the first record the floor does not take, so the order is kept for the next try.
SendResult SendQueued(SqliteStore& bench, RecordStore& floor, int batch = 256);

} // namespace tn6200::records
