#pragma once
// What a handset holds that an upgrade must give back, taken as a whole: its NV items, its file
// tree (files with their bytes, folders) and the PRLs of NAM 1 and NAM 2; and where two such
// accounts differ, in words.
#include "sim/virtual_handset.h"

#include <map>
#include <string>
#include <vector>

namespace tn6200::sim {

struct HandsetHoldings {
    std::map<std::uint32_t, NvStore::Field> nv;
    std::map<std::string, std::vector<std::uint8_t>> files; // a folder's path ends with "/"
    std::vector<std::uint8_t> prl[2];
    bool operator==(const HandsetHoldings&) const = default;
};

// Lays out the factory tree first when the file system has not been used yet.
HandsetHoldings Holdings(VirtualHandset& h);
// One line per difference ("nv ITEM/INDEX", "missing PATH", "changed PATH", "new PATH",
// "prl N"); empty when there is none.
std::string Differences(const HandsetHoldings& before, const HandsetHoldings& after);

// A handset that has been in use: the NV items given (those it holds) changed, files of its
// user's (a note and a photo), and its own PRLs in NAM 1 (330 bytes) and NAM 2 (200 bytes).
void MakeUsed(VirtualHandset& h, const std::vector<int>& changedItems);
// A roaming list of n bytes: its size first (big-endian), then a body that depends on seed.
std::vector<std::uint8_t> UsedPrl(std::size_t n, std::uint8_t seed);

} // namespace tn6200::sim
