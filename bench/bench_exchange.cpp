// Request/response exchanges per second through DADAred::GetPacket against the virtual
// handset on a pseudo-terminal, real clock; and the library's own work per exchange (framing,
// receive path, frame log) on an in-memory line whose peer answers at once.
#include "bench/pty_platform.h"
#include "platform/serial_port_memory.h"
#include "transport/hdlc.h"
#include "sim/pty_server.h"
#include "tn6200/dadared.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

void BM_GetPacketOverPty(benchmark::State& state)
{
    tn6200::sim::VirtualHandset handset;
    tn6200::sim::PtyServer server(handset);
    std::string error;
    if (!server.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    server.Start();
    tn6200::bench::PtyPlatform platform(server.DevicePath());
    tn6200::DADAred link(&platform.env);
    if (!link.CommOpen(tn6200::COM1, 38400)) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    auto req = std::make_unique<tn6200::diag_req_type>();
    auto rsp = std::make_unique<tn6200::diag_rsp_type>();
    req->bytes[0] = static_cast<std::uint8_t>(state.range(0));
    int failures = 0;
    for (auto _ : state)
        failures += link.GetPacket(req.get(), rsp.get(), 1, 1000, 0) == 1 ? 0 : 1;
    state.counters["exchanges/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
    link.CommClose();
    server.Stop();
}
// 0x01: a 7-byte reply; 0x00: the 55-byte version reply.
BENCHMARK(BM_GetPacketOverPty)->Arg(0x01)->Arg(0x00)->UseRealTime()->MinTime(2.0);

} // namespace

namespace {

// A read-file reply carrying range(0) data bytes answers every request, over a memory line.
void BM_GetPacketMemoryLine(benchmark::State& state)
{
    tn6200::platform::VirtualClock clock;
    tn6200::platform::ProfileStore profile;
    tn6200::platform::MemorySerialOpener ports;
    tn6200::platform::MemoryLine line(clock);
    ports.Attach(0, &line);
    tn6200::platform::Environment env;
    env.clock = &clock;
    env.profile = &profile;
    env.serial = &ports;
    std::vector<std::uint8_t> payload(20 + static_cast<std::size_t>(state.range(0)));
    std::mt19937 rng(7);
    for (auto& b : payload)
        b = static_cast<std::uint8_t>(rng());
    payload[0] = 0x4B;
    const auto wire = tn6200::hdlc::Encode(payload);
    line.OnPcWrite([&](const std::uint8_t*, std::size_t n, const tn6200::platform::LineSettings&) {
        if (n > 1)
            line.SendToPc(wire.data(), wire.size());
    });
    tn6200::DADAred link(&env);
    if (!link.CommOpen(tn6200::COM1, 38400)) {
        state.SkipWithError("cannot open the memory line");
        return;
    }
    auto req = std::make_unique<tn6200::diag_req_type>();
    auto rsp = std::make_unique<tn6200::diag_rsp_type>();
    req->bytes[0] = 0x4B;
    int failures = 0;
    for (auto _ : state)
        failures += link.GetPacket(req.get(), rsp.get(), 16, 3000, 0) == 1 ? 0 : 1;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["failures"] = failures;
}
// 2048: a big-chunk file read; 512: the usual chunk; 0: a short reply.
BENCHMARK(BM_GetPacketMemoryLine)->Arg(2048)->Arg(512)->Arg(0);

} // namespace
