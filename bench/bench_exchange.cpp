// Request/response exchanges per second through DADAred::GetPacket against the virtual
// handset on a pseudo-terminal, real clock.
#include "bench/pty_platform.h"
#include "sim/pty_server.h"
#include "tn6200/dadared.h"

#include <benchmark/benchmark.h>

#include <memory>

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
