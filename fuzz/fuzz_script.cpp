// Arbitrary script text through the parser (every line run against a handset that accepts
// everything), arbitrary blocks as NV value records from a file, arbitrary call-history answers.
#include "nv/call_history.h"
#include "nv/nv_record.h"
#include "nv/script_parser.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "ui/common_process.h"

#include <cstdint>
#include <string_view>

namespace {

using namespace tn6200;

// Stands in for the handset and accepts every action. The directory listing is one fixed name.
// WriteNvItem still packs the item from the record, so script writes go through NvRecord::Pack.
class Accepting : public ScriptActions {
public:
    void GoOffline() override {}
    void ResetPhone() override {}
    bool SendSpcCode(std::string_view) override { return true; }
    std::string EfsListDir(const std::string&) override { return "opening1.bit"; }
    int EfsWriteFile(const std::string&, const std::string&) override { return 0; }
    int EfsRemove(const std::string&) override { return 0; }
    bool WriteNvItem(const NvRecord& record, int item, int index, const std::string&) override
    {
        NvDataField f;
        return record.Pack(item, index, f);
    }
    bool ReadCallHistory() override { return true; }
    bool RestoreCallHistory() override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::VirtualClock clock;
    static platform::SilentOperator op;
    // Built once for all inputs. Only the clock and the operator are set.
    static platform::Environment env = [] {
        platform::Environment e;
        e.clock = &clock;
        e.op = &op;
        return e;
    }();
    SharedState shared;
    // Bit 0 and bit 1 of the first byte set these two flags, and its high four bits give the
    // caller mode (0 to 15).
    shared.scriptDownload = size > 0 && (data[0] & 1) != 0;
    shared.flagA = size > 0 && (data[0] & 2) != 0;
    CCommonProcess progress(env, shared);
    CScriptParser parser(env, shared, progress);
    Accepting actions;
    parser.SetActions(&actions);
    parser.SetCallerMode(size > 0 ? data[0] >> 4 : 0);
    parser.LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "/s/x.scr");
    // Every line that loaded is run, then the whole script is checked.
    for (const auto& line : parser.Lines())
        parser.RunLine(line);
    parser.Check();

    NvRecord record;
    // The first kNvRecordSize bytes are used as a record only when Assign takes them. Then every
    // slot is packed and item 1 is unpacked with no index.
    if (size >= kNvRecordSize && record.Assign(std::span<const std::uint8_t>(data, kNvRecordSize))) {
        NvDataField f{};
        record.ForEachSlot([&](int item, int index, std::span<const std::uint8_t>) { record.Pack(item, index, f); });
        record.Unpack(1, kNvNoIndex, f);
    }

    CallHistoryBlock block;
    // A block that parses has its lifetime totals kept and is built back into a write.
    if (ParseCallHistoryRead(std::span<const std::uint8_t>(data, size), block)) {
        KeepLifetimeTotals(block);
        BuildCallHistoryWrite(block);
    }
    return 0;
}
