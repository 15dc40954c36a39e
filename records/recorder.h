#pragma once
// One program's way to its records: every revision goes to the bench's database first (so it
// is never lost), and, on a floor, into the bench's queue and on to the floor's database as
// soon as that answers.
#include "records/records_place.h"
#include "records/record_sender.h"

#include <memory>
#include <string>

namespace tn6200::records {

class Recorder {
public:
    explicit Recorder(RecordsPlace place) : place_(std::move(place)) {}
    const RecordsPlace& Place() const { return place_; }
    // Keeps the record (and queues it for the floor); false with the reason when the bench's
    // database cannot take it.
    bool Write(const JobRecord& record, std::string& error);
    // Sends what is queued; nothing to do off a floor.
    SendResult Send();
    // The store that answers questions: the floor's when there is one and it answers (else
    // the bench's, with the floor's problem in note).
    RecordStore* Reader(std::string& error, std::string& note);

private:
    bool OpenBench(std::string& error);

    RecordsPlace place_;
    std::unique_ptr<SqliteStore> bench_;
    std::unique_ptr<RecordStore> floor_;
};

} // namespace tn6200::records
