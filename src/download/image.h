#pragma once
// Firmware image files: the optional check header at fixed offsets, the NOR/NAND decision by
// size, and a summary of a file for the operator.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tn6200::image {

// The check header.
inline constexpr std::size_t kTagOffset = 0x4C;
inline constexpr std::size_t kTagLength = 8;
inline constexpr char kTag[] = "ZKEFSCHK";
inline constexpr std::size_t kVersionOffset = 0x54;
inline constexpr std::uint8_t kHeaderVersion = 1;
inline constexpr std::size_t kEfsId1Offset = 0x56;
inline constexpr std::size_t kEfsId2Offset = 0x58;
// An image of this many bytes or more is a NAND image (a sequence of 528-byte page records).
inline constexpr std::uint64_t kNandThreshold = 33554432;
// The largest image the engine takes: its length travels in 32 bits.
inline constexpr std::uint64_t kMaxImageSize = 0xFFFFFFFFu;

struct CheckHeader {
    bool valid = false;          // the tag and version 1 are both there
    bool tagFound = false;       // the tag alone
    std::uint8_t version = 0;    // the version byte (when the image is long enough to hold it)
    std::uint16_t efsId1 = 0;    // 0 unless valid
    std::uint16_t efsId2 = 0;
};

// Reads the check header from the image's first bytes; an image too short to hold a field has
// no header.
CheckHeader ParseCheckHeader(std::span<const std::uint8_t> image);
inline bool IsNandSize(std::uint64_t size) { return size >= kNandThreshold; }

struct ImageInfo {
    std::uint64_t size = 0;
    bool nand = false;
    CheckHeader header;
};
// The summary of an image file; nullopt with the reason when it cannot be read.
std::optional<ImageInfo> InspectImage(const std::string& path, std::string& error);

} // namespace tn6200::image
