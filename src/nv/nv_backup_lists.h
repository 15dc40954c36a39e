#pragma once
// The item lists of the NV backup, declared as data: which items a read all fetches and a write
// all puts back, in list order. The status bytes that go with them belong to the backup object.
#include <cstddef>
#include <iterator>
#include <span>

namespace tn6200 {

struct NvListEntry {
    int item;         // NV item number
    const char* name; // the chipset's NV name, used in messages
};

enum class NvList {
    A, // factory and RF calibration items: one status byte
    B, // settings items: one status byte
    C, // NAM items: status bytes for NAM 0 and NAM 1
    P, // data-service profile items: one status byte per profile index
    K, // keys and identity items: status bytes for NAM 0 and NAM 1
};

std::span<const NvListEntry> NvListEntries(NvList list);

inline constexpr std::size_t kNvListASize = 174;
inline constexpr std::size_t kNvListBSize = 216;
inline constexpr std::size_t kNvListCSize = 63;
inline constexpr std::size_t kNvListPSize = 5;
inline constexpr std::size_t kNvListKSize = 12;
// Profile indexes a status is kept for.
inline constexpr int kNvMaxProfiles = 8;

// The A-key entry (NAM 0 and NAM 1), read and written with the A-key switch.
inline constexpr NvListEntry kNvAKeyEntry{25, "NV_A_KEY_I"};
// The profile entry that list A's part of a read all and a write all take for every profile.
inline constexpr int kNvSharedSecretsItem = 466;
// The item whose value is the number of data-service profiles.
inline constexpr int kNvProfileCountItem = 463;

} // namespace tn6200
