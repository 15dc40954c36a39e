// The maker value query (0xFA): a 16-bit selector at 1; the reply echoes it, carries a status
// byte at 3 (0 = known selector) and the 32-bit value at 4.
#include "sim/efs.h"
#include "sim/virtual_handset.h"

#include <algorithm>

namespace tn6200::sim {

namespace {

constexpr std::uint8_t kMakerQuery = 0xFA;
constexpr std::uint8_t kBadLength = 0x15;

Reply MakerValue(VirtualHandset& h, const Reader& r)
{
    if (r.Size() < 3) {
        std::vector<std::uint8_t> v(r.Size() + 1);
        v[0] = kBadLength;
        std::copy(r.Data(), r.Data() + r.Size(), v.begin() + 1);
        return v;
    }
    const std::uint16_t selector = r.U16(1);
    const auto& values = h.Config().efs.makerValues;
    auto it = values.find(selector);
    Writer w;
    w.U8(kMakerQuery).U16(selector).U8(it == values.end() ? 1 : 0).U32(it == values.end() ? 0 : it->second);
    return w.Take();
}

} // namespace

void InstallMakerQuery(VirtualHandset& h) { h.OnCommand(kMakerQuery, MakerValue); }

} // namespace tn6200::sim
