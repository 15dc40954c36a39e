#pragma once
// The NV items that make a handset itself: its serial number and MEID, and the authentication
// keys the network derives from them (A-key and its checksum, the shared secret data). They
// belong to the handset that holds them: a backup file of another handset never brings its own.
#include <cstdint>
#include <optional>
#include <span>

namespace tn6200 {

struct IdentityItem {
    int item;
    const char* name;
};

inline constexpr int kEsnItem = 0;
inline constexpr int kMeidItem = 1943;

std::span<const IdentityItem> IdentityItems();
bool IsIdentityItem(int item);

// Whether a serial number stands for a handset that reports no identity of its own (none
// written yet, or erased).
bool IsNoEsn(std::uint32_t esn);

} // namespace tn6200
