// NV items in DM mode: the item read (0x26) and write (0x27) commands over the handset's NV
// store. Items kept per NAM or per data-service profile take the index from the first data
// byte. Security items answer "bad SPC mode" (0x42) while the service programming code is
// locked. The SPC and the ESN written as NV items are the ones the phone control uses.
#include "sim/nv_items.h"
#include "sim/virtual_handset.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tn6200::sim {

namespace {

constexpr std::uint8_t kNvRead = 0x26;
constexpr std::uint8_t kNvWrite = 0x27;
constexpr std::size_t kData = 3;       // data field offset in the request and the answer
constexpr std::size_t kDataSize = 128;
constexpr std::uint16_t kItemEsn = 0;
constexpr std::uint16_t kItemSecCode = 85;
// Item numbers this handset's NV knows.
constexpr int kMaxItem = 8191;

// NV status words of the answers.
enum : std::uint16_t {
    kDone = 0,
    kNotActive = 5,
    kBadParameter = 6,
    kBadItem = 8,
};

// Read and written only after the SPC unlock.
constexpr std::uint16_t kSecurityItems[] = {25, 27, 29, 85, 219, 466, 906, 1192};
constexpr std::uint16_t kItemMeid = 1943;
// Written only after the SPC unlock (reading them is allowed).
constexpr std::uint16_t kIdentityItems[] = {0, kItemMeid};

bool IsIn(std::span<const std::uint16_t> set, int item) { return std::find(set.begin(), set.end(), item) != set.end(); }

// The protected items are open after the code was sent, or while an erased handset has no code
// of its own yet.
bool Unlocked(const HandsetState& s) { return s.security.spcUnlocked || s.security.open; }

NvIndex IndexOf(int item)
{
    const NvItemDef* d = FindNvItemDef(item);
    return d != nullptr ? d->index : NvIndex::None;
}

// Deterministic calibration-like bytes for an item and index.
void FillTable(std::uint8_t* out, std::size_t n, int item, int index)
{
    std::uint32_t x = 0x9E3779B9u ^ (static_cast<std::uint32_t>(item) * 2654435761u) ^
                      (static_cast<std::uint32_t>(index + 2) * 40503u);
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>(x >> 24);
    }
    if (n > 0 && out[n - 1] == 0)
        out[n - 1] = 0x5A;
}

void PutText(std::uint8_t* out, std::size_t width, const std::string& text)
{
    std::memcpy(out, text.data(), std::min(width, text.size()));
}

std::string ProfileText(const char* pattern, int profile)
{
    std::string s = pattern;
    if (auto at = s.find("{p}"); at != std::string::npos)
        s.replace(at, 3, std::to_string(profile));
    return s;
}

// The factory value of one item at one index (kNoIndex for none); spc is the code in force.
NvStore::Field FactoryValue(const NvItemDef& d, int index, const HandsetConfig& cfg, const std::string& spc)
{
    NvStore::Field f{};
    std::size_t at = 0;
    if (d.index != NvIndex::None)
        f[at++] = static_cast<std::uint8_t>(index);
    std::uint8_t* v = f.data() + at;
    const std::size_t room = kDataSize - at;
    const std::size_t size = std::min<std::size_t>(d.size, room);
    switch (d.value) {
    case NvValue::Number:
        for (std::size_t i = 0; i < size && i < 4; ++i)
            v[i] = static_cast<std::uint8_t>(d.number >> (8 * i));
        break;
    case NvValue::Table:
        FillTable(v, size, d.item, index);
        if (d.item == kItemMeid && cfg.meid != 0)
            for (std::size_t i = 0; i < size && i < 7; ++i)
                v[i] = static_cast<std::uint8_t>(cfg.meid >> (8 * i));
        break;
    case NvValue::Text:
        PutText(v, size, d.text);
        break;
    case NvValue::LengthText: {
        const std::string text = ProfileText(d.text, index);
        const std::size_t n = std::min({text.size(), size, room - 1});
        v[0] = static_cast<std::uint8_t>(n);
        PutText(v + 1, n, text);
        break;
    }
    case NvValue::Esn:
        for (std::size_t i = 0; i < 4; ++i)
            v[i] = static_cast<std::uint8_t>(cfg.esn >> (8 * i));
        break;
    case NvValue::Spc:
        PutText(v, 6, spc);
        break;
    case NvValue::Calibration:
        if (cfg.calibrated)
            PutText(v, size, "cal 2026-09-14 A");
        break;
    case NvValue::ProfileCount:
        v[0] = static_cast<std::uint8_t>(std::clamp(cfg.mipProfiles, 0, kNvProfiles));
        break;
    }
    return f;
}

NvStore::Items FactoryItems(const HandsetConfig& cfg, const std::string& spc)
{
    NvStore::Items items;
    const int profiles = std::clamp(cfg.mipProfiles, 0, kNvProfiles);
    for (const NvItemDef& d : NvItemDefs()) {
        if (std::find(cfg.absentNvItems.begin(), cfg.absentNvItems.end(), d.item) != cfg.absentNvItems.end())
            continue;
        switch (d.index) {
        case NvIndex::None:
            items[NvStore::Key(d.item, NvStore::kNoIndex)] = FactoryValue(d, NvStore::kNoIndex, cfg, spc);
            break;
        case NvIndex::Nam:
            for (int nam = 0; nam < kNvNams; ++nam)
                items[NvStore::Key(d.item, nam)] = FactoryValue(d, nam, cfg, spc);
            break;
        case NvIndex::Profile:
            for (int p = 0; p < profiles; ++p)
                items[NvStore::Key(d.item, p)] = FactoryValue(d, p, cfg, spc);
            break;
        }
    }
    return items;
}

// The index an item's request selects: kNoIndex for items without one; -2 when the index in
// the first data byte is out of range.
int RequestIndex(int item, const Reader& req)
{
    const std::uint8_t b = req.U8(kData);
    switch (IndexOf(item)) {
    case NvIndex::None:
        return NvStore::kNoIndex;
    case NvIndex::Nam:
        return b < kNvNams ? b : -2;
    case NvIndex::Profile:
        return b < kNvProfiles ? b : -2;
    }
    return -2;
}

// The fault configured for this request, if any.
const NvFault* FaultFor(const HandsetConfig& cfg, NvFault::Op op, int item)
{
    for (const NvFault& f : cfg.nvFaults)
        if (f.op == op && (f.item == -1 || f.item == item))
            return &f;
    return nullptr;
}

// The answer to a read or write: code, item, data field, status.
std::vector<std::uint8_t> Answer(std::uint8_t code, std::uint16_t item, const std::uint8_t* data, std::uint16_t status)
{
    Writer w;
    w.U8(code).U16(item).Bytes(data, kDataSize).U16(status);
    return w.Take();
}

void Log(HandsetState& s, std::uint8_t code, int item, int index, std::uint16_t status)
{
    s.nv.log.push_back(NvStore::Access{code, static_cast<std::uint16_t>(item), index, status});
}

Reply NvRead(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 2))
        return RejectReply(kRejectBadLength, req);
    auto& s = h.State();
    const std::uint16_t item = req.U16(1);
    const NvFault* fault = FaultFor(h.Config(), NvFault::Op::Read, item);
    if ((IsIn(kSecurityItems, item) && !Unlocked(s)) || (fault != nullptr && fault->badSpcMode)) {
        Log(s, kNvRead, item, NvStore::kNoIndex, 0xFFFF);
        return RejectReply(kRejectBadSpcMode, req);
    }
    NvStore::Field data{};
    const auto given = req.Bytes(kData, kDataSize);
    std::copy(given.begin(), given.end(), data.begin());
    const int index = RequestIndex(item, req);
    std::uint16_t status = kDone;
    if (fault != nullptr)
        status = fault->status;
    else if (item > kMaxItem)
        status = kBadItem;
    else if (index == -2)
        status = kBadParameter;
    else if (auto it = s.nv.items.find(NvStore::Key(item, index)); it == s.nv.items.end())
        status = kNotActive;
    else
        data = it->second;
    Log(s, kNvRead, item, index, status);
    return Answer(kNvRead, item, data.data(), status);
}

Reply NvWrite(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(kData, kDataSize))
        return RejectReply(kRejectBadLength, req);
    auto& s = h.State();
    const std::uint16_t item = req.U16(1);
    const NvFault* fault = FaultFor(h.Config(), NvFault::Op::Write, item);
    if (((IsIn(kSecurityItems, item) || IsIn(kIdentityItems, item)) && !Unlocked(s)) ||
        (fault != nullptr && fault->badSpcMode)) {
        Log(s, kNvWrite, item, NvStore::kNoIndex, 0xFFFF);
        return RejectReply(kRejectBadSpcMode, req);
    }
    NvStore::Field data{};
    const auto given = req.Bytes(kData, kDataSize);
    std::copy(given.begin(), given.end(), data.begin());
    const int index = RequestIndex(item, req);
    std::uint16_t status = kDone;
    if (fault != nullptr) {
        status = fault->status; // refused: the item keeps its value
    } else if (item > kMaxItem) {
        status = kBadItem;
    } else if (index == -2) {
        status = kBadParameter;
    } else {
        s.nv.items[NvStore::Key(item, index)] = data;
        // The phone control works with what the NV holds.
        if (item == kItemSecCode) {
            std::string code;
            for (std::size_t i = 0; i < 6 && data[i] != 0; ++i)
                code.push_back(static_cast<char>(data[i]));
            h.State().security.spc = code;
            // A handset given its code after an erase stays open for the rest of the session.
            if (h.State().security.open) {
                h.State().security.open = false;
                h.State().security.spcUnlocked = true;
            }
        } else if (item == kItemEsn) {
            h.Config().esn = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                             (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
        }
    }
    Log(s, kNvWrite, item, index, status);
    return Answer(kNvWrite, item, data.data(), status);
}

} // namespace

void InstallNv(VirtualHandset& h)
{
    // The code item holds the code in force (the phone control's); the ESN item the ESN that
    // the serial-number query reports.
    const HandsetConfig factory = h.Config();
    h.State().nv.items = FactoryItems(factory, h.State().security.spc);
    h.OnCommand(kNvRead, NvRead);
    h.OnCommand(kNvWrite, NvWrite);
    // The data-area erase brings back the factory values, with the code the phone control
    // takes back (its hook runs first) and the factory ESN.
    h.OnDataAreaErase([factory](VirtualHandset& hs) {
        hs.State().nv.items = FactoryItems(factory, hs.State().security.spc);
        hs.Config().esn = factory.esn;
    });
}

} // namespace tn6200::sim
