// NV read all with the user items against the in-process virtual handset on the virtual clock:
// the exchanges it costs (one NV read per item, nothing else besides the SPC unlock) and the
// time it takes on the handset's clock, where the 50 ms wait before each read dominates.
#include "tests/support/rig.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tn6200;

void BM_ReadAllWithUserItems(benchmark::State& state)
{
    double reads = 0, exchanges = 0, virtualMs = 0, items = 0, freeBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<test::ContextRig>();
        rig->Link().SetCallerInfo(2, 0, 0, 0, 0xFFFF);
        rig->Link().OpenPort(0);
        const auto before = rig->Now();
        state.ResumeTiming();

        const int r = rig->ctx.nvBackup.ReadAll(true);

        state.PauseTiming();
        if (r != 1)
            state.SkipWithError("read all failed");
        reads = rig->Handset().RequestCount(0x26);
        exchanges = rig->Handset().TotalRequests();
        virtualMs = static_cast<double>(rig->Now() - before);
        items = static_cast<double>(rig->ctx.nvBackup.Record().SlotCount());
        freeBytes = static_cast<double>(rig->ctx.nvBackup.Record().FreeBytes());
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["nv_reads"] = reads;
    state.counters["exchanges"] = exchanges;
    state.counters["unlock_exchanges"] = exchanges - reads;
    state.counters["virtual_s"] = virtualMs / 1000.0;
    state.counters["slots"] = items;
    state.counters["record_free_bytes"] = freeBytes;
}
BENCHMARK(BM_ReadAllWithUserItems)->Unit(benchmark::kMillisecond);

} // namespace
