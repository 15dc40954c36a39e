#pragma once
// Where records are kept: the bench's own database or the floor's. Both hold the same table
// and answer the same questions.
#include "records/job_record.h"

#include <string>
#include <vector>

namespace tn6200::records {

// Which records to find; empty fields do not narrow. Newest first.
struct RecordQuery {
    std::string esn;
    std::string meid;
    std::string station;
    std::string since; // started at or after (a record time or its leading part, "2026-12-13")
    std::string until; // started before
    int limit = 100;
};
inline constexpr int kMaxQueryLimit = 10000;

class RecordStore {
public:
    virtual ~RecordStore() = default;
    // Writes the record, unless the store holds its id at this revision or a later one (so a
    // record sent twice, or its start arriving after its end, changes nothing).
    virtual bool Put(const JobRecord& record, std::string& error) = 0;
    virtual bool Find(const RecordQuery& query, std::vector<JobRecord>& found, std::string& error) = 0;
};

} // namespace tn6200::records
