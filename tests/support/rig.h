#pragma once
// A library environment on a virtual clock, with the PC side's COM port joined through a memory
// line either to an in-process virtual handset or to a scripted peer.
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/environment.h"
#include "platform/operator.h"
#include "platform/profile.h"
#include "platform/serial_port_memory.h"
#include "sim/virtual_handset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tn6200::test {

// The platform services of a test: nothing touches the real clock, files or devices.
struct TestPlatform {
    platform::VirtualClock clock;
    platform::ProfileStore profile; // in memory
    platform::RecordingDebugSink debug;
    platform::MemorySerialOpener ports;
    platform::SilentOperator op;
    platform::Environment env;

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
        env.modulePath = "/tmp/tn6200-test/TN6200.so";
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
        handset.SetClock([this] { return p.clock.NowMs(); });
        handset.SetOutput([this](const std::uint8_t* d, std::size_t n) { line.SendToPc(d, n, replyDelayMs); });
        line.OnPcWrite([this](const std::uint8_t* d, std::size_t n, const platform::LineSettings& s) {
            handset.Receive(d, n, s.baud);
        });
    }
};

} // namespace tn6200::test
