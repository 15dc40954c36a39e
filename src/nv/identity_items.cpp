/*
 * Keeps a fixed table of the identity NV items with their display names, hands it out as a span,
 * and answers whether an item number belongs to it.
 */
#include "nv/identity_items.h"

#include <algorithm>

namespace tn6200 {

namespace {

constexpr IdentityItem kIdentityItems[] = {
    {kEsnItem, "ESN"},
    {1, "ESN_CHKSUM"},
    {kMeidItem, "MEID"},
    {25, "A_KEY"},
    {26, "A_KEY_CHKSUM"},
    {27, "SSD_A"},
    {28, "SSD_A_CHKSUM"},
    {29, "SSD_B"},
    {30, "SSD_B_CHKSUM"},
};

} // namespace

std::span<const IdentityItem> IdentityItems() { return kIdentityItems; }

bool IsIdentityItem(int item)
{
    // Matching is by item number alone, across all nine entries of the table.
    return std::any_of(std::begin(kIdentityItems), std::end(kIdentityItems),
                       [item](const IdentityItem& i) { return i.item == item; });
}

bool IsNoEsn(std::uint32_t esn) { return esn == 0 || esn == 0xFFFFFFFFu; }

} // namespace tn6200
