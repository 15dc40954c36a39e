#pragma once
// A library environment on a virtual clock, with the PC side's COM port joined through a memory
// line either to an in-process virtual handset or to a scripted peer; and a whole library
// instance (Context) on it.
#include "api/context.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/environment.h"
#include "platform/operator.h"
#include "platform/port_list.h"
#include "platform/profile.h"
#include "platform/serial_port_memory.h"
#include "nv/nv_backup_lists.h"
#include "sim/nv_items.h"
#include "sim/virtual_handset.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tn6200::test {

// The system's port list as the test gives it: records, the paths that cannot be opened, and
// a failure after the first failAfter records when failure is set.
struct FixedPortLister : platform::PortLister {
    std::vector<platform::ListedPort> ports;
    std::vector<std::string> unopenable;
    std::string failure;
    std::size_t failAfter = 0;

    void List(std::vector<platform::ListedPort>& out) override
    {
        const std::size_t n = failure.empty() ? ports.size() : std::min(failAfter, ports.size());
        out.insert(out.end(), ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(n));
        if (!failure.empty())
            throw platform::PortListError(failure);
    }
    bool CanOpen(const std::string& path) override
    {
        return std::find(unopenable.begin(), unopenable.end(), path) == unopenable.end();
    }
};

// The whole content of a PC file as text ("" when it cannot be read).
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The configuration folder ($TN6200_HOME) of one test, given back at the end.
struct ScopedHome {
    std::string old;
    bool had = false;
    explicit ScopedHome(const std::string& path)
    {
        if (const char* v = std::getenv("TN6200_HOME")) {
            had = true;
            old = v;
        }
        ::setenv("TN6200_HOME", path.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (had)
            ::setenv("TN6200_HOME", old.c_str(), 1);
        else
            ::unsetenv("TN6200_HOME");
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
struct TempDir {
    std::string path;
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tn6200-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }
};

// The platform services of a test: nothing touches the real clock, files or devices.
struct TestPlatform {
    platform::VirtualClock clock;
    platform::ProfileStore profile; // in memory
    platform::RecordingDebugSink debug;
    platform::MemorySerialOpener ports;
    platform::SilentOperator op;
    FixedPortLister portList;
    platform::Environment env;
    TempDir moduleDir;

    TestPlatform()
    {
        std::tm t{};
        t.tm_year = 2007 - 1900;
        t.tm_mon = 1;
        t.tm_mday = 23;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 7;
        clock.SetLocalTime(t);
        env.clock = &clock;
        env.profile = &profile;
        env.debug = &debug;
        env.serial = &ports;
        env.op = &op;
        env.portLister = &portList;
        // The library's folder is the test's own: what a job writes beside its module (error
        // login files, automatic backups) goes there and away with it.
        env.modulePath = moduleDir.File("TN6200.so");
        // A virtual handset holds no real keys: the built-in placeholders may stand in for them
        // (a test of the refusal sets the key back).
        profile.WriteString("Resources", "Placeholders", "1");
    }
};

// A port whose other end answers as the test says: each write of the PC side goes to the
// handler, which may send bytes back (possibly later, in pieces).
struct ScriptedLine {
    TestPlatform& p;
    platform::MemoryLine line;
    std::vector<std::vector<std::uint8_t>> writes; // every write of the PC side
    std::function<void(const std::vector<std::uint8_t>&)> onWrite;

    ScriptedLine(TestPlatform& platform, int portIndex = 0) : p(platform), line(platform.clock)
    {
        p.ports.Attach(portIndex, &line);
        line.OnPcWrite([this](const std::uint8_t* d, std::size_t n, const platform::LineSettings&) {
            writes.emplace_back(d, d + n);
            if (onWrite)
                onWrite(writes.back());
        });
    }
    void Send(const std::vector<std::uint8_t>& bytes, std::uint64_t delayMs = 0)
    {
        line.SendToPc(bytes.data(), bytes.size(), delayMs);
    }
};

// The in-process virtual handset on a port.
struct HandsetLine {
    TestPlatform& p;
    platform::MemoryLine line;
    sim::VirtualHandset handset;
    std::uint64_t replyDelayMs = 0;

    HandsetLine(TestPlatform& platform, sim::HandsetConfig cfg = {}, int portIndex = 0)
        : p(platform), line(platform.clock), handset(std::move(cfg))
    {
        p.ports.Attach(portIndex, &line);
        // The handset's time is the line's: on a paced line, a request's bytes reach it when
        // their last bit arrives.
        handset.SetClock([this] { return line.PeerNowMs(); });
        handset.SetOutput([this](const std::uint8_t* d, std::size_t n) { line.SendToPc(d, n, replyDelayMs); });
        line.OnPcWrite([this](const std::uint8_t* d, std::size_t n, const platform::LineSettings& s) {
            handset.Receive(d, n, s.baud);
        });
        line.SetPresence([this] { return handset.PortPresent(); });
    }
};

// A library instance on the test platform with the virtual handset on a port (COM1 unless
// told): every layer above the transport builds its tests on this.
struct ContextRig {
    TestPlatform p;
    HandsetLine h;
    Context ctx;

    explicit ContextRig(sim::HandsetConfig cfg = {}, int portIndex = 0)
        : h(p, std::move(cfg), portIndex), ctx(p.env)
    {
    }
    sim::VirtualHandset& Handset() { return h.handset; }
    CDiagLink& Link() { return ctx.link; }
    CPacketProcess& Packets() { return ctx.packets; }
    std::uint64_t Now() { return p.clock.NowMs(); }
};

// Whether one of the NV backup lists holds an item.
bool InNvList(NvList list, int item);
// A handset in use: every value that a write-back puts back (lists A, B, C for NAM 0 and 1,
// P) differs from its factory value. The profile count and the ESN stay.
void UseHandset(sim::NvStore& store);


} // namespace tn6200::test
