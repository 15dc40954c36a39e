// Arbitrary replies through every file-system reply parser, and arbitrary requests through the
// virtual handset's file-system subsystem.
#include "efs/efs_packets.h"
#include "sim/virtual_handset.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200::efs;
    const Reply r(data, size);
    // The requested length runs from 0 to 4080 in steps of 16, so replies both shorter and longer
    // than asked are tried.
    const std::uint32_t asked = size > 0 ? data[0] * 16u : 0;
    (void)ParseError(r, EfsOp::Unlink);
    (void)ParseOpen(r);
    // Reading the first byte of a parsed block makes any bad buffer the parser returns show up.
    if (auto x = ParseRead(r, asked); x && !x->data.empty() && x->data.back() == 0xFF)
        (void)x->data.front();
    (void)ParseWrite(r, asked);
    (void)ParseOpendir(r);
    (void)ParseReaddir(r);
    (void)ParseStat(r);
    (void)ParseStat(r, EfsOp::Fstat);
    (void)ParseLstat(r);
    (void)ParseReadLink(r);
    (void)ParseFsCounters(r);
    (void)ParseMakerValue(r);
    (void)ParseVersionDir(r);

    // The handset side: the bytes as one request of the subsystem.
    static tn6200::sim::VirtualHandset* handset = [] {
        // The handset is built once and kept across inputs, so its file system state carries over
        // from one input to the next.
        tn6200::sim::HandsetConfig cfg;
        cfg.efs.defaultTree = false;
        return new tn6200::sim::VirtualHandset(cfg);
    }();
    // Two fixed leading bytes, then the fuzz bytes, make up the request.
    std::vector<std::uint8_t> req = {0x4B, 0x13};
    req.insert(req.end(), data, data + size);
    // The check value is appended low byte first.
    const std::uint16_t fcs = tn6200::hdlc::Fcs(req.data(), req.size());
    req.push_back(static_cast<std::uint8_t>(fcs));
    req.push_back(static_cast<std::uint8_t>(fcs >> 8));
    std::vector<std::uint8_t> frame;
    // Each flag or escape byte inside the request is sent as kEscape followed by the byte XOR
    // kEscapeXor, so only the closing flag ends the frame.
    for (std::uint8_t b : req) {
        if (b == tn6200::hdlc::kFlag || b == tn6200::hdlc::kEscape) {
            frame.push_back(tn6200::hdlc::kEscape);
            frame.push_back(static_cast<std::uint8_t>(b ^ tn6200::hdlc::kEscapeXor));
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(tn6200::hdlc::kFlag);
    handset->Receive(frame.data(), frame.size(), 38400);
    return 0;
}
