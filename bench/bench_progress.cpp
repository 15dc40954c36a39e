// The cost of one unit of progress (a burned block or page: size text, elapsed time, step, the
// pump before the next request) as a flow pays it, with the operator drawing nothing, with the
// terminal's live block (redraws held to ten a second) and with plain lines.
#include "api/context.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "ui/terminal_operator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using namespace tn6200;

void RunUnits(benchmark::State& state, platform::Operator& op)
{
    platform::RealClock clock;
    platform::ProfileStore profile;
    platform::RecordingDebugSink debug;
    platform::Environment env;
    env.clock = &clock;
    env.profile = &profile;
    env.debug = &debug;
    env.op = &op;
    Context ctx(env);
    auto& progress = ctx.progress;
    progress.OpenProgress();
    progress.ShowSizeFields(true);
    progress.SetRange(1 << 30);
    unsigned offset = 0;
    char text[16];
    for (auto _ : state) {
        std::snprintf(text, sizeof text, "0x%X", offset);
        offset += 528;
        progress.SetText(kFieldDone, text);
        progress.UpdateElapsed();
        progress.Step();
        env.pump();
    }
    progress.CloseProgress();
    state.counters["units/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ProgressUnitSilent(benchmark::State& state)
{
    SilentOperatorUi op;
    RunUnits(state, op);
}
BENCHMARK(BM_ProgressUnitSilent);

void BM_ProgressUnitTerminalLive(benchmark::State& state)
{
    const int null = ::open("/dev/null", O_WRONLY);
    TerminalOperator op(null, null, true, false); // drawn as on a terminal
    RunUnits(state, op);
    ::close(null);
}
BENCHMARK(BM_ProgressUnitTerminalLive);

void BM_ProgressUnitTerminalPlain(benchmark::State& state)
{
    const int null = ::open("/dev/null", O_WRONLY);
    TerminalOperator op(null, null, false, false);
    RunUnits(state, op);
    ::close(null);
}
BENCHMARK(BM_ProgressUnitTerminalPlain);

} // namespace
