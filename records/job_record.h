#pragma once
// The service record of one job on one handset: who ran what, where and when, what the handset
// was, how the job ended and every file it left (with size and SHA-256). A record is written
// when its job starts (revision 1, state "started") and completed when it ends (revision 2,
// state "ended"); a record whose job was cut short stays "started".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tn6200::records {

struct RecordFile {
    std::string role;   // the job's name for it ("nv_backup", "kept_prl", "folder" ...)
    std::string path;
    bool folder = false;
    std::int64_t size = -1; // bytes (a folder: of all its files); -1 when it could not be read
    int files = 0;          // a folder's file count
    std::string sha256;     // a folder: the digest of its listing of file digests; "" unread
};

struct JobRecord {
    std::string id;   // unique over every station (128 random bits, hex)
    int revision = 0; // 1 started, 2 ended; a higher one replaces a lower one, never the reverse
    std::string state; // "started" or "ended"
    std::string startedAt; // UTC, "2026-12-13T11:34:06.123Z"
    std::string endedAt;
    std::string station;   // the host name (or TN6200_STATION)
    std::string port;
    std::string technician;
    std::string esn; // 8 hex digits, "" when the job did not read it
    std::string meid;
    std::string versionBefore;
    std::string versionAfter;
    std::string job;                  // "prl write"
    std::vector<std::string> options; // the command's words, secrets hidden
    std::optional<int> result;        // the job's result (1 success), none while it runs
    std::string location;
    std::string contents;
    std::string cause;
    std::string reason;
    std::vector<RecordFile> files;
};

inline constexpr const char* kStarted = "started";
inline constexpr const char* kEnded = "ended";

nlohmann::json ToJson(const JobRecord& r);
// A record from its JSON form (a stored row's or a queued one's); false when it is not one.
// Every text is cut to its bound and the file list to its count.
bool FromJson(const nlohmann::json& j, JobRecord& r);

nlohmann::json FilesToJson(const std::vector<RecordFile>& files);
std::vector<RecordFile> FilesFromJson(const nlohmann::json& j);

// Bounds of what a record holds (rows come back from a database that others write to).
inline constexpr std::size_t kMaxText = 4096;
inline constexpr std::size_t kMaxOptions = 256;
inline constexpr std::size_t kMaxFiles = 1024;

// A new record id (32 hex digits); "" when the system has no random bytes to give.
std::string NewRecordId();
// The time now as a record writes it.
std::string RecordTimeNow();

} // namespace tn6200::records
