#pragma once
// The handset's NV item definitions: what each item it carries from the factory holds, how
// large it is, and whether its first data byte selects a NAM or a data-service profile.
#include <cstdint>
#include <span>

namespace tn6200::sim {

enum class NvIndex : std::uint8_t {
    None,    // one value; the first data byte is part of it
    Nam,     // one value per NAM (0 to 3), the NAM in the first data byte
    Profile, // one value per data-service profile (0 to 7), the profile in the first byte
};

// How the factory value is made (after the NAM or profile byte, when there is one).
enum class NvValue : std::uint8_t {
    Number,       // `number`, little-endian, in `size` bytes
    Table,        // `size` bytes of calibration or settings data (deterministic per item and index)
    Text,         // `text` in a zero-filled field of `size` bytes
    LengthText,   // a length byte, then `text` ("{p}" becomes the profile index) in `size` bytes
    Esn,          // the configured ESN (4 bytes)
    Spc,          // the configured service programming code (6 characters)
    Calibration,  // the RF calibration version: a "cal..." text when calibrated, else zeros
    ProfileCount, // the configured number of data-service profiles (1 byte)
};

struct NvItemDef {
    std::uint16_t item;
    NvIndex index;
    NvValue value;
    std::uint8_t size;
    std::uint32_t number;
    const char* text;
};

inline constexpr int kNvNams = 4;
inline constexpr int kNvProfiles = 8;

std::span<const NvItemDef> NvItemDefs();
const NvItemDef* FindNvItemDef(int item);

} // namespace tn6200::sim
