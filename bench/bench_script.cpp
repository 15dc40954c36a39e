// NV script throughput without a handset: a 20,000-line script loaded, tokenised, parsed into
// the script record and every NV item packed into its 128-byte data field as the NV writer
// would. Target: at least 1 million lines per second.
#include "nv/script_parser.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "ui/common_process.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tn6200;

// A carrier script's usual lines: every kind of value, NAMs, quotes, comments.
const char* const kLines[] = {
    "; carrier settings",
    "NV_WRITE PREF_MODE 0 \"DIGITAL ONLY\"",
    "NV_WRITE SYSTEM_PREF 1 \"AUTOMATIC A\"",
    "NV_WRITE BAND_PREF 0 PREF_BC1",
    "NV_WRITE ROAM_PREF 0 PREF_ANY",
    "NV_WRITE CALL_BEEP 1",
    "NV_WRITE BEEP_LVL 0x3",
    "NV_WRITE LANGUAGE_SELECTION 1 ; English",
    "NV_WRITE AUTO_LOCK on",
    "NV_WRITE ACCOLC 0 5 5",
    "NV_WRITE MIN1 0 5551234 5551234",
    "NV_WRITE MIN2 0 619 619",
    "NV_WRITE IMSI_MCC 0 310",
    "NV_WRITE IMSI_11_12 0 00",
    "NV_WRITE DIR_NUMBER_PCS 0 6195551234",
    "NV_WRITE NAME_NAM 0 \"Carrier\"",
    "NV_WRITE CDMA_SID_LOCK 0 0 0 0 0 0 0",
    "NV_WRITE HOME_SID_NID 0 4145 65535 4146 65535 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "NV_WRITE BANNER \"Carrier Banner\"",
    "NV_WRITE MMS_MMSC_URL 23 \"http://mms.example.net\"",
    "NV_WRITE GPS1_PDE_ADDRESS 10 1 2 3",
    "NV_WRITE GPS1_PDE_PORT 4911",
    "NV_WRITE ZK_WDC 1 2 3 4 5",
    "NV_WRITE CALL_SOUNDS 1 2 3 4 5",
    "NV_WRITE AUDIO_ADJ_PHONE 1 2 3 4 5 6 7 8 9",
    "NV_WRITE PREF_VOICE_SO 0 on 3 0x8000 17",
    "NV_WRITE DS_MIP_GEN_USER_PROF 0 16 user@example.net 1 1234 1 5678 0 0 0 0",
    "NV_WRITE PAP_USER_ID 8 username",
    "NV_WRITE SMS_MO_SO 6",
    "nv_write,touchpad_down,{1}",
    "PRINT done",
};

// This stands in for the handset. Every action succeeds at once without doing anything, except
// WriteNvItem, which packs the item into an NvDataField. That way the timed work is parsing plus
// packing. DoNotOptimize keeps the packed field from being discarded.
class PackingActions : public ScriptActions {
public:
    void GoOffline() override {}
    void ResetPhone() override {}
    bool SendSpcCode(std::string_view) override { return true; }
    std::string EfsListDir(const std::string&) override { return "NULL"; }
    int EfsWriteFile(const std::string&, const std::string&) override { return 0; }
    int EfsRemove(const std::string&) override { return 0; }
    bool WriteNvItem(const NvRecord& record, int item, int index, const std::string&) override
    {
        NvDataField field;
        record.Pack(item, index, field);
        benchmark::DoNotOptimize(field);
        return true;
    }
    bool ReadCallHistory() override { return true; }
    bool RestoreCallHistory() override { return true; }
};

// This cycles through the 31 entries of kLines, each ended with CRLF. For 20000 lines that is 645
// full cycles (19995 lines) plus the first 5 entries again.
std::string MakeScript(int lines)
{
    std::string text;
    const int kinds = static_cast<int>(std::size(kLines));
    for (int i = 0; i < lines; ++i) {
        text += kLines[i % kinds];
        text += "\r\n";
    }
    return text;
}

// The parser is wired once, to the progress object, the shared state and the packing actions. It
// then loads and runs the same text on every iteration.
void BM_ParseAndPackScript(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string text = MakeScript(lines);
    platform::VirtualClock clock;
    platform::SilentOperator op;
    platform::Environment env;
    env.clock = &clock;
    env.op = &op;
    SharedState shared;
    // The shared flag is set before the progress object and parser are built on this shared state.
    shared.noProgress = true;
    CCommonProcess progress(env, shared);
    CScriptParser parser(env, shared, progress);
    PackingActions actions;
    parser.SetActions(&actions);
    parser.SetCallerMode(4);
    for (auto _ : state) {
        // The text is loaded again on every iteration, so each run starts from the full script and
        // the load cost is part of the timing.
        parser.LoadText(text, "/scripts/carrier.scr");
        // RunScript reports success as 1. A failing line skips the benchmark, but the current
        // iteration still finishes.
        if (parser.RunScript() != 1)
            state.SkipWithError("a line failed");
    }
    // Items and the lines_per_s rate both count iterations times 20000 lines. For example, 3
    // iterations in 0.06 s gives 1 million lines per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lines);
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndPackScript)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
