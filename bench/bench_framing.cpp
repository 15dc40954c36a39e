// Frame encode and decode throughput on 2048-byte random payloads, and the receive side as the
// transport runs it: the received bytes cut into a frame a read at a time, then decoded.
#include "tn6200/async.h"
#include "transport/hdlc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

namespace {
// The stuffed frame of a 2048-byte payload arrives in reads of the given size; the splitter takes
// each read as a run (search for the flag, copy), then the frame is unstuffed and checked.
void BM_SplitAndDecode(benchmark::State& state)
{
    const auto payload = RandomPayload(2048);
    const auto wire = tn6200::hdlc::Encode(payload);
    const auto read = static_cast<std::size_t>(state.range(0));
    tn6200::hdlc::FrameSplitter acc(4 + 2 * 2512 + 1, 4);
    tn6200::CAsync a;
    for (auto _ : state) {
        acc.Reset();
        std::size_t at = 0;
        auto ev = tn6200::hdlc::FrameSplitter::Event::None;
        while (at < wire.size() && ev == tn6200::hdlc::FrameSplitter::Event::None) {
            std::size_t used = 0;
            ev = acc.Take(wire.data() + at, std::min(read, wire.size() - at), used);
            at += used;
        }
        const std::size_t lead = acc.LeadingFlags();
        benchmark::DoNotOptimize(a.DecodeFrame(acc.Data() + lead, static_cast<int>(acc.Size() - lead - 1)));
        benchmark::DoNotOptimize(a.m_RxBuf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_SplitAndDecode)->Arg(1024)->Arg(2048)->Arg(4096);

// The same bytes byte by byte through Push, as the receive loop used to hand them over.
void BM_SplitByteByByteAndDecode(benchmark::State& state)
{
    const auto payload = RandomPayload(2048);
    const auto wire = tn6200::hdlc::Encode(payload);
    tn6200::hdlc::FrameSplitter acc(4 + 2 * 2512 + 1, 4);
    tn6200::CAsync a;
    for (auto _ : state) {
        acc.Reset();
        for (auto b : wire)
            if (acc.Push(b) != tn6200::hdlc::FrameSplitter::Event::None)
                break;
        const std::size_t lead = acc.LeadingFlags();
        benchmark::DoNotOptimize(a.DecodeFrame(acc.Data() + lead, static_cast<int>(acc.Size() - lead - 1)));
        benchmark::DoNotOptimize(a.m_RxBuf);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_SplitByteByByteAndDecode);
} // namespace
