#pragma once
// Firmware images of our own for the virtual handset, and the label by which the handset knows
// what it was given.
//
// The label: a test image carries at byte 0x60 the four characters "TNSW" followed by the
// eight-character software directory name (0x64 to 0x6B). After a download, the handset
// reports that name in its version query: for a NOR image the label is read from the image as
// burnt (flash offset 0x60); for a NAND image from the first page record written after the
// NAND initialize (record offset 0x60). An image without the label leaves the name unchanged.
//
// NOR images: `size` bytes of a pattern, optionally with the check header at 0x4C ("ZKEFSCHK",
// the version byte at 0x54, the two EFS values at 0x56 and 0x58). NAND images: `size` bytes of
// 528-byte page records (the last one cut when size is not a multiple); record r begins with r
// as a 32-bit little-endian number, the rest is the pattern.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tn6200::sim {

inline constexpr std::size_t kLabelOffset = 0x60;
inline constexpr char kLabelMagic[] = "TNSW";
inline constexpr std::size_t kLabelMagicLength = 4;
inline constexpr std::size_t kLabelDirOffset = 0x64;
inline constexpr std::size_t kLabelDirLength = 8;
inline constexpr std::size_t kLabelEnd = kLabelDirOffset + kLabelDirLength;
inline constexpr std::size_t kNandRecordBytes = 528;

// The directory name of the label in bytes that begin an image or a page record.
std::optional<std::string> ImageLabel(std::span<const std::uint8_t> head);

// The two EFS identification values of the check header in bytes that begin a NOR image (tag
// "ZKEFSCHK" at 0x4C, version 1 at 0x54, the values at 0x56 and 0x58); nothing without one.
struct ImageEfsIds {
    std::uint16_t id1 = 0;
    std::uint16_t id2 = 0;
};
std::optional<ImageEfsIds> ImageCheckHeader(std::span<const std::uint8_t> head);

struct NorImageOptions {
    std::uint64_t size = 0;
    bool checkHeader = false;
    std::uint8_t headerVersion = 1;
    std::uint8_t efsId1 = 0;
    std::uint8_t efsId2 = 0;
    std::string versionDir; // empty: no label
    std::uint32_t seed = 1;
};

struct NandImageOptions {
    std::uint64_t size = 0;
    std::string versionDir; // empty: no label
    std::uint32_t seed = 1;
};

// Byte i of the pattern of a NOR test image (before the header and label are put in).
std::uint8_t ImagePatternByte(std::uint32_t seed, std::uint64_t i);
// The whole content of a NOR test image in memory (for small images in tests).
std::string NorImageBytes(const NorImageOptions& opts);
// Record r of a NAND test image (528 bytes; record 0 carries the label).
std::string NandRecordBytes(const NandImageOptions& opts, std::uint64_t r);

// Write the image file; false with the reason when it cannot be written. Written in pieces, so
// an image of any size costs little memory.
bool WriteNorImage(const std::string& path, const NorImageOptions& opts, std::string& error);
bool WriteNandImage(const std::string& path, const NandImageOptions& opts, std::string& error);

} // namespace tn6200::sim
