// Arbitrary received byte streams through the frame splitter, the frame check and the
// transport's receive side (log record, response copy, classification).
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/environment.h"
#include "platform/operator.h"
#include "platform/profile.h"
#include "platform/serial_port_memory.h"
#include "tn6200/dadared.h"
#include "transport/hdlc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200;
    // 1. The splitter and the frame check alone.
    hdlc::FrameSplitter splitter;
    CAsync async;
    for (std::size_t i = 0; i < size; ++i) {
        const auto ev = splitter.Push(data[i]);
        if (ev == hdlc::FrameSplitter::Event::Overflow) {
            splitter.Reset();
        } else if (ev == hdlc::FrameSplitter::Event::Frame) {
            const std::size_t lead = splitter.LeadingFlags();
            const std::size_t rest = splitter.Size() - lead;
            if (rest < 4096)
                async.DecodeFrame(splitter.Data() + lead, static_cast<int>(rest - 1));
            splitter.Reset();
        }
    }
    if (size > 0)
        async.DecodeFrame(data, static_cast<int>(size > 5000 ? 5000 : size));

    // 1b. Taken in runs (reads of a size the first byte picks) the splitter finds the same
    // frames and the same overflows as byte by byte.
    {
        const std::size_t read = size > 0 ? 1 + data[0] % 64 : 1;
        hdlc::FrameSplitter bytes(256, 4);
        hdlc::FrameSplitter runs(256, 4);
        std::size_t i = 0;
        std::size_t at = 0;
        while (at < size) {
            std::size_t used = 0;
            const auto ev = runs.Take(data + at, std::min(read, size - at), used);
            if (used > std::min(read, size - at))
                __builtin_trap();
            auto evb = hdlc::FrameSplitter::Event::None;
            for (; i < at + used; ++i)
                evb = bytes.Push(data[i]);
            at += used;
            if (ev == hdlc::FrameSplitter::Event::Overflow) {
                // The byte that would pass the capacity is not taken by either.
                if (bytes.Push(data[at]) != ev || bytes.Size() != runs.Size())
                    __builtin_trap();
                ++at;
                ++i;
                bytes.Reset();
                runs.Reset();
                continue;
            }
            if (ev != hdlc::FrameSplitter::Event::None && ev != evb)
                __builtin_trap();
            if (ev == hdlc::FrameSplitter::Event::Frame) {
                if (bytes.Size() != runs.Size() || std::memcmp(bytes.Data(), runs.Data(), runs.Size()) != 0)
                    __builtin_trap();
                bytes.Reset();
                runs.Reset();
            }
        }
    }

    // 2. The same bytes as the reply to a request, in both modes.
    static platform::VirtualClock clock;
    static platform::ProfileStore profile;
    static platform::RecordingDebugSink debug;
    static platform::SilentOperator op;
    for (int mode : {DADAred::kModeDiag, DADAred::kModeDload}) {
        platform::MemoryLine line(clock);
        platform::MemorySerialOpener ports;
        ports.Attach(0, &line);
        platform::Environment env;
        env.clock = &clock;
        env.profile = &profile;
        env.debug = &debug;
        env.serial = &ports;
        env.op = &op;
        line.OnPcWrite([&](const std::uint8_t*, std::size_t, const platform::LineSettings&) {
            line.SendToPc(data, size);
        });
        DADAred link(&env);
        if (!link.CommOpen(COM1, 38400))
            return 0;
        auto req = std::make_unique<diag_req_type>();
        auto rsp = std::make_unique<diag_rsp_type>();
        req->bytes[0] = size > 0 ? data[0] : 0;
        link.GetPacket(req.get(), rsp.get(), 1, 50, mode);
        link.GetPacket(req.get(), rsp.get(), 1, 50, mode); // whatever is left after the purge
    }
    return 0;
}
