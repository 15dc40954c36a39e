// A service floor's records on a real PostgreSQL server, started by the test on a loopback port
// in a temporary folder with Debian's server programs: two stations write, one of them while
// the server is stopped, and once it is back every record is there once, at its last revision.
#include "records/postgres_store.h"
#include "records/recorder.h"
#include "records/schema.h"
#include "support/rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tn6200::records {
namespace {

// Debian's server programs ("" when the postgresql package is not installed).
std::string ServerBin()
{
    std::error_code ec;
    std::string best;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(e.path() / "bin/initdb") && e.path().string() > best)
            best = e.path().string();
    return best.empty() ? best : best + "/bin";
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A throwaway server. The server refuses to run as root, so a test run as root runs it as
// "nobody" in a folder given to that user.
class ThrowawayServer {
public:
    bool Init(std::string& why)
    {
        bin_ = ServerBin();
        if (bin_.empty()) {
            why = "PostgreSQL's server programs are not installed (scripts/install-deps.sh installs postgresql)";
            return false;
        }
        port_ = FreePort();
        if (::geteuid() == 0) {
            as_ = "runuser -u nobody -- ";
            if (!Run("chown -R nobody:nogroup " + dir_.path)) {
                why = "cannot give the server's folder to nobody";
                return false;
            }
        }
        if (!Run(as_ + bin_ + "/initdb -D " + dir_.File("data") + " -U tn6200 -A trust -E UTF8 --no-sync")) {
            why = "initdb failed";
            return false;
        }
        return true;
    }
    bool Start()
    {
        return Run(as_ + bin_ + "/pg_ctl -D " + dir_.File("data") + " -l " + dir_.File("log") + " -w -t 60 -o '-c " +
                   "listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_.path +
                   " -c fsync=off' start");
    }
    bool Stop() { return Run(as_ + bin_ + "/pg_ctl -D " + dir_.File("data") + " -m fast -w -t 60 stop"); }
    std::string Url() const { return "postgresql://tn6200@127.0.0.1:" + std::to_string(port_) + "/postgres"; }
    ~ThrowawayServer()
    {
        if (!bin_.empty() && std::filesystem::exists(dir_.File("data/postmaster.pid")))
            Stop();
    }

private:
    static bool Run(const std::string& command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    test::TempDir dir_;
    std::string bin_;
    std::string as_;
    int port_ = 0;
};

JobRecord Record(const std::string& id, const std::string& station, int revision)
{
    JobRecord r;
    r.id = id;
    r.revision = revision;
    r.state = revision == 1 ? kStarted : kEnded;
    r.startedAt = "2026-12-13T10:00:00.000Z";
    r.station = station;
    r.port = "COM3";
    r.job = "prl write";
    if (revision == 2) {
        r.result = 1;
        r.esn = "9f3a2c41";
        r.files = {{"nv_backup", "/srv/backups/a.nvb", false, 20864, 0, std::string(64, 'c')}};
    }
    return r;
}

TEST(FloorStore, TwoStationsOneOfThemWhileTheServerIsDownEveryRecordOnce)
{
    ThrowawayServer server;
    std::string why;
    if (!server.Init(why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(server.Start());
    test::TempDir dir;
    Recorder a({dir.File("a.db"), server.Url()});
    Recorder b({dir.File("b.db"), server.Url()});
    std::string error;

    ASSERT_TRUE(a.Write(Record("a-1", "station-a", 1), error)) << error;
    ASSERT_TRUE(b.Write(Record("b-1", "station-b", 1), error)) << error;
    EXPECT_TRUE(a.Send().complete);
    EXPECT_TRUE(b.Send().complete);

    // The server goes away: station b's jobs carry on and keep their records.
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(b.Write(Record("b-1", "station-b", 2), error)) << error;
    ASSERT_TRUE(b.Write(Record("b-2", "station-b", 1), error)) << error;
    const auto down = b.Send();
    EXPECT_FALSE(down.complete);
    EXPECT_FALSE(down.error.empty());

    // Back: the waiting records go in order; a's end goes too, and sending again adds nothing.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(b.Write(Record("b-2", "station-b", 2), error)) << error;
    ASSERT_TRUE(a.Write(Record("a-1", "station-a", 2), error)) << error;
    const auto back = b.Send();
    EXPECT_TRUE(back.complete) << back.error;
    EXPECT_EQ(back.sent, 3);
    EXPECT_TRUE(a.Send().complete);
    EXPECT_EQ(b.Send().sent, 0);

    auto floor = PostgresStore::Connect(server.Url(), error);
    ASSERT_TRUE(floor) << error;
    std::vector<JobRecord> found;
    ASSERT_TRUE(floor->Find({}, found, error)) << error;
    std::map<std::string, int> revisions;
    for (const auto& r : found) {
        EXPECT_EQ(revisions.count(r.id), 0u) << r.id << " twice";
        revisions[r.id] = r.revision;
        EXPECT_EQ(r.state, kEnded);
        EXPECT_EQ(r.result, 1);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[0].size, 20864);
    }
    const std::map<std::string, int> want{{"a-1", 2}, {"b-1", 2}, {"b-2", 2}};
    EXPECT_EQ(revisions, want);
    found.clear();
    RecordQuery byStation;
    byStation.station = "station-b";
    ASSERT_TRUE(floor->Find(byStation, found, error)) << error;
    EXPECT_EQ(found.size(), 2u);
}

TEST(FloorStore, AnUnreachableFloorFailsWithinItsTimeOutAndHidesThePassword)
{
    std::string error;
    const std::string url = "postgresql://tn6200:s3cret@127.0.0.1:" + std::to_string(FreePort()) + "/postgres";
    EXPECT_FALSE(PostgresStore::Connect(url, error, 2));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    EXPECT_EQ(ShownUrl(url).find("s3cret"), std::string::npos);
    EXPECT_EQ(ShownUrl("postgresql://u@h/db"), "postgresql://u@h/db");
}

} // namespace
} // namespace tn6200::records
