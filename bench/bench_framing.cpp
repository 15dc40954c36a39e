// Frame encode and decode throughput on 2048-byte random payloads.
#include "tn6200/async.h"
#include "transport/hdlc.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomPayload(std::size_t n)
{
    std::mt19937 rng(42);
    std::vector<std::uint8_t> p(n);
    for (auto& b : p)
        b = static_cast<std::uint8_t>(rng());
    return p;
}

void BM_EncodeFrame(benchmark::State& state)
{
    const auto payload = RandomPayload(2048);
    tn6200::CAsync a;
    for (auto _ : state) {
        a.EncodeFrame(payload.data(), static_cast<int>(payload.size()));
        benchmark::DoNotOptimize(a.m_TxBuf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_EncodeFrame);

void BM_DecodeFrame(benchmark::State& state)
{
    const auto payload = RandomPayload(2048);
    const auto wire = tn6200::hdlc::Encode(payload);
    tn6200::CAsync a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.DecodeFrame(wire.data(), static_cast<int>(wire.size() - 1)));
        benchmark::DoNotOptimize(a.m_RxBuf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_DecodeFrame);

// The byte-at-a-time table loop, for comparison.
void BM_CrcByteAtATime(benchmark::State& state)
{
    const auto payload = RandomPayload(2048);
    for (auto _ : state) {
        std::uint16_t crc = 0xFFFF;
        for (auto b : payload)
            crc = tn6200::hdlc::CrcUpdate(crc, b);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_CrcByteAtATime);

} // namespace

namespace {
void BM_CrcSliced(benchmark::State& state)
{
    const auto payload = RandomPayload(2048);
    for (auto _ : state)
        benchmark::DoNotOptimize(tn6200::hdlc::CrcRun(payload.data(), payload.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_CrcSliced);
} // namespace
