// The preferred roaming lists, one per NAM: written in numbered blocks (0x48) and read back in
// blocks of 120 bytes (0x49).
#include "sim/virtual_handset.h"

namespace tn6200::sim {

namespace {
constexpr std::size_t kBlockBytes = 120;
constexpr std::uint16_t kSmallBlockBits = 320;
constexpr std::size_t kMaxPrlBytes = 16384;
constexpr std::size_t kDefaultPrlBytes = 300;
constexpr std::uint16_t kNvNotActive = 5;

// A plausible list for NAM 0 of a new handset: its size (big-endian, as the list format
// begins), a list identifier, then a deterministic body.
std::vector<std::uint8_t> DefaultPrl()
{
    std::vector<std::uint8_t> prl(kDefaultPrlBytes);
    prl[0] = static_cast<std::uint8_t>(kDefaultPrlBytes >> 8);
    prl[1] = static_cast<std::uint8_t>(kDefaultPrlBytes & 0xFF);
    prl[2] = 0x27;
    prl[3] = 0x11;
    for (std::size_t i = 4; i < prl.size(); ++i)
        prl[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return prl;
}

// 0x48: sequence number at 1, more-follows at 2, NAM at 3, bit count at 4, data at 6.
Reply WriteBlock(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 5))
        return RejectReply(kRejectBadLength, req);
    PrlBlockSeen seen{req.U8(1), req.U8(2), req.U8(3), req.U16(4), false};
    auto& prl = h.State().prl;
    prl.writes.push_back(seen);
    const std::size_t bytes = seen.bits / 8u;
    const bool fits = seen.bits % 8 == 0 && bytes <= kBlockBytes && req.Has(6, bytes);
    const bool inOrder = seen.seq == 0 || (seen.seq == prl.expectedSeq && seen.nam == prl.incomingNam);
    const bool refuseLarge = h.Config().prlSmallBlocks && seen.seq == 0 && seen.bits > kSmallBlockBits;
    if (seen.nam >= PrlStore::kNams || !fits || !inOrder || refuseLarge ||
        (seen.seq != 0 && prl.incoming.size() + bytes > kMaxPrlBytes))
        return RejectReply(kRejectBadParameter, req);

    if (seen.seq == 0) {
        prl.incoming.clear();
        prl.incomingNam = seen.nam;
    }
    const auto data = req.Bytes(6, bytes);
    prl.incoming.insert(prl.incoming.end(), data.begin(), data.end());
    prl.expectedSeq = (seen.seq + 1) & 0xFF;
    if (seen.more == 0) {
        prl.nam[seen.nam] = std::move(prl.incoming);
        prl.incoming.clear();
        prl.incomingNam = -1;
        prl.expectedSeq = 0;
    }
    prl.writes.back().taken = true;
    return std::vector<std::uint8_t>{0x48, 0x00};
}

// 0x49: sequence number at 1, NAM at 2. The answer: status at 1, NV status at 2, more-follows
// at 5, bit count at 6, data at 8.
Reply ReadBlock(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 2))
        return RejectReply(kRejectBadLength, req);
    const std::uint8_t seq = req.U8(1);
    const std::uint8_t nam = req.U8(2);
    if (nam >= PrlStore::kNams)
        return RejectReply(kRejectBadParameter, req);
    const auto& list = h.State().prl.nam[nam];
    Writer w;
    w.U8(0x49);
    if (list.empty()) {
        w.U8(1).U16(kNvNotActive).U8(0).U8(0).U16(0).Zeros(kBlockBytes);
        return w.Take();
    }
    const std::size_t from = static_cast<std::size_t>(seq) * kBlockBytes;
    if (from >= list.size())
        return RejectReply(kRejectBadParameter, req);
    const std::size_t n = std::min(kBlockBytes, list.size() - from);
    const bool more = from + n < list.size();
    w.U8(0).U16(0).U8(0).U8(more ? 1 : 0).U16(static_cast<std::uint16_t>(n * 8));
    w.Bytes(list.data() + from, n).Zeros(kBlockBytes - n);
    return w.Take();
}
} // namespace

void InstallPrl(VirtualHandset& h)
{
    auto& prl = h.State().prl;
    if (prl.nam[0].empty())
        prl.nam[0] = DefaultPrl();
    // The roaming lists live in the data area: erasing it leaves no list in any NAM (the
    // factory list came with the handset's first programming, not with its firmware).
    h.OnDataAreaErase([](VirtualHandset& handset) {
        auto& lists = handset.State().prl;
        for (auto& list : lists.nam)
            list.clear();
        lists.incoming.clear();
        lists.incomingNam = -1;
        lists.expectedSeq = 0;
    });
    h.OnCommand(0x48, WriteBlock);
    h.OnCommand(0x49, ReadBlock);
}

} // namespace tn6200::sim
