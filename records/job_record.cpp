/*
 * Converts job records and their file lists to and from JSON, and makes the id and time stamp a
 * new record carries. Reading holds to bounds: a key that is missing or of the wrong type leaves
 * the field at its default, each text is cut to kMaxText, lists stop at kMaxOptions or kMaxFiles,
 * and numbers are clamped into range. NewRecordId draws 16 random bytes from the kernel, and
 * RecordTimeNow writes UTC with milliseconds.
 */
#include "records/job_record.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace tn6200::records {

namespace {

std::string Cut(std::string s)
{
    if (s.size() > kMaxText)
        s.resize(kMaxText);
    return s;
}

std::string Text(const nlohmann::json& j, const char* key)
{
    const auto it = j.find(key);
    // A missing key or a value that is not a string, such as a number, reads as an empty string
    // rather than failing.
    return it != j.end() && it->is_string() ? Cut(it->get<std::string>()) : std::string();
}

} // namespace

nlohmann::json FilesToJson(const std::vector<RecordFile>& files)
{
    nlohmann::json a = nlohmann::json::array();
    for (const auto& f : files) {
        // Size is written even when it is -1, so an unreadable file reads back as unreadable; the
        // count of files appears only for folders.
        nlohmann::json e{{"role", f.role}, {"path", f.path}, {"kind", f.folder ? "folder" : "file"},
                         {"size", f.size}, {"sha256", f.sha256}};
        if (f.folder)
            e["files"] = f.files;
        a.push_back(std::move(e));
    }
    return a;
}

std::vector<RecordFile> FilesFromJson(const nlohmann::json& j)
{
    std::vector<RecordFile> files;
    if (!j.is_array())
        return files;
    for (const auto& e : j) {
        // Entries that are not objects are skipped and do not count toward kMaxFiles.
        if (files.size() >= kMaxFiles)
            break;
        if (!e.is_object())
            continue;
        RecordFile f;
        f.role = Text(e, "role");
        f.path = Text(e, "path");
        f.folder = Text(e, "kind") == "folder";
        // A missing or non-integer size keeps the default of -1.
        if (const auto it = e.find("size"); it != e.end() && it->is_number_integer())
            f.size = it->get<std::int64_t>();
        if (const auto it = e.find("files"); it != e.end() && it->is_number_integer())
            f.files = static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 1 << 30));
        f.sha256 = Text(e, "sha256");
        files.push_back(std::move(f));
    }
    return files;
}

nlohmann::json ToJson(const JobRecord& r)
{
    nlohmann::json j{{"id", r.id},
                     {"revision", r.revision},
                     {"state", r.state},
                     {"started_at", r.startedAt},
                     {"ended_at", r.endedAt},
                     {"station", r.station},
                     {"port", r.port},
                     {"technician", r.technician},
                     {"esn", r.esn},
                     {"meid", r.meid},
                     {"version_before", r.versionBefore},
                     {"version_after", r.versionAfter},
                     {"job", r.job},
                     {"options", r.options},
                     {"result", r.result ? nlohmann::json(*r.result) : nlohmann::json()},
                     {"location", r.location},
                     {"contents", r.contents},
                     {"cause", r.cause},
                     {"reason", r.reason},
                     {"files", FilesToJson(r.files)}};
    return j;
}

bool FromJson(const nlohmann::json& j, JobRecord& r)
{
    if (!j.is_object())
        return false;
    // Reset first, so keys absent from j leave defaults rather than values from a record read
    // earlier into r.
    r = JobRecord{};
    r.id = Text(j, "id");
    if (const auto it = j.find("revision"); it != j.end() && it->is_number_integer())
        r.revision = static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 1 << 30));
    r.state = Text(j, "state");
    r.startedAt = Text(j, "started_at");
    r.endedAt = Text(j, "ended_at");
    r.station = Text(j, "station");
    r.port = Text(j, "port");
    r.technician = Text(j, "technician");
    r.esn = Text(j, "esn");
    r.meid = Text(j, "meid");
    r.versionBefore = Text(j, "version_before");
    r.versionAfter = Text(j, "version_after");
    r.job = Text(j, "job");
    if (const auto it = j.find("options"); it != j.end() && it->is_array())
        for (const auto& o : *it)
            if (o.is_string() && r.options.size() < kMaxOptions)
                r.options.push_back(Cut(o.get<std::string>()));
    // A missing or non-integer result stays empty, as for a job still running.
    if (const auto it = j.find("result"); it != j.end() && it->is_number_integer())
        r.result = static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX));
    r.location = Text(j, "location");
    r.contents = Text(j, "contents");
    r.cause = Text(j, "cause");
    r.reason = Text(j, "reason");
    if (const auto it = j.find("files"); it != j.end())
        r.files = FilesFromJson(*it);
    // A false return still leaves r filled with whatever could be read.
    return !r.id.empty() && r.revision > 0;
}

std::string NewRecordId()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so it is called until all 16 arrive or it
    // fails; /dev/urandom is then read for the rest.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {
        const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && got < sizeof bytes) {
            const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Without 16 random bytes no id is made at all, rather than one that is only partly random.
    if (got < sizeof bytes)
        return "";
    std::string id;
    char b[3];
    // Each byte becomes two lower-case hex digits, 0x0a giving "0a", so an id has 32 characters; b
    // holds the two digits and the terminator.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        id += b;
    }
    return id;
}

std::string RecordTimeNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the second: 1234567 ms since the epoch gives 567, written as ".567Z"
    // after the 19-character date and time.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

} // namespace tn6200::records
