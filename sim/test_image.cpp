/*
 * Produces deterministic NOR and NAND test images, as files or in-memory strings, and reads back
 * the marks they carry. Each byte starts as ImagePatternByte of the seed and its offset, so any
 * piece can be regenerated without the rest; NorChunk overlays the check header and the label, and
 * NandRecord stamps each record with its index and gives record 0 the label. WriteFile streams an
 * image in chunks through a fill function, which is why Put writes a byte only when it falls
 * inside the current chunk. ImageLabel and ImageCheckHeader parse those marks from an image's
 * first bytes.
 */
#include "sim/test_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace tn6200::sim {

namespace {
// 65,536 bytes per write, so a file image is never held whole.
constexpr std::size_t kChunk = 1u << 16;
// Check header layout: the tag at 0x4C to 0x53, the version at 0x54 and the two EFS ids at 0x56
// and 0x58.
constexpr std::size_t kTagOffset = 0x4C;
constexpr char kTag[] = "ZKEFSCHK";
constexpr std::size_t kTagLength = 8;
constexpr std::size_t kVersionOffset = 0x54;
constexpr std::size_t kEfsId1Offset = 0x56;
constexpr std::size_t kEfsId2Offset = 0x58;

// Put byte b at image offset off when the chunk [base, base + n) holds it.
void Put(std::uint8_t* chunk, std::uint64_t base, std::size_t n, std::uint64_t off, std::uint8_t b)
{
    // Offsets are whole-image positions: with base 65,536 and n 65,536, offset 0x4C is skipped and
    // 70,000 lands at chunk[4,464].
    if (off >= base && off < base + n)
        chunk[off - base] = b;
}

void PutLabel(std::uint8_t* chunk, std::uint64_t base, std::size_t n, const std::string& dir)
{
    // An empty directory name leaves no label at all, magic included.
    if (dir.empty())
        return;
    for (std::size_t i = 0; i < kLabelMagicLength; ++i)
        Put(chunk, base, n, kLabelOffset + i, static_cast<std::uint8_t>(kLabelMagic[i]));
    for (std::size_t i = 0; i < kLabelDirLength; ++i)
        Put(chunk, base, n, kLabelDirOffset + i, static_cast<std::uint8_t>(i < dir.size() ? dir[i] : ' '));
}

void NorChunk(const NorImageOptions& opts, std::uint64_t base, std::uint8_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = ImagePatternByte(opts.seed, base + i);
    // Header bytes overwrite the pattern after it is laid, so every other byte stays pattern.
    if (opts.checkHeader) {
        for (std::size_t i = 0; i < kTagLength; ++i)
            Put(out, base, n, kTagOffset + i, static_cast<std::uint8_t>(kTag[i]));
        Put(out, base, n, kVersionOffset, opts.headerVersion);
        Put(out, base, n, kEfsId1Offset, opts.efsId1);
        Put(out, base, n, kEfsId2Offset, opts.efsId2);
    }
    PutLabel(out, base, n, opts.versionDir);
}

void NandRecord(const NandImageOptions& opts, std::uint64_t r, std::uint8_t* out)
{
    for (std::size_t i = 0; i < kNandRecordBytes; ++i)
        out[i] = ImagePatternByte(opts.seed, r * kNandRecordBytes + i);
    // The first four bytes hold the record index, least significant first: record 258 starts 02 01
    // 00 00.
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(r >> (8 * i));
    if (r == 0)
        PutLabel(out, 0, kNandRecordBytes, opts.versionDir);
}

template <typename Fill>
bool WriteFile(const std::string& path, std::uint64_t size, Fill fill, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> chunk(kChunk);
    for (std::uint64_t base = 0; base < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - base));
        fill(base, chunk.data(), n);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        base += n;
    }
    // Write errors are checked once, after close has flushed the stream's buffered bytes.
    out.close();
    if (!out) {
        error = path + ": write failed";
        return false;
    }
    return true;
}
} // namespace

std::optional<std::string> ImageLabel(std::span<const std::uint8_t> head)
{
    // Needs the whole label region, kLabelEnd bytes; the directory comes back with its padding
    // spaces.
    if (head.size() < kLabelEnd || std::memcmp(head.data() + kLabelOffset, kLabelMagic, kLabelMagicLength) != 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(head.data() + kLabelDirOffset), kLabelDirLength);
}

std::optional<ImageEfsIds> ImageCheckHeader(std::span<const std::uint8_t> head)
{
    // The head must reach the last id byte at 0x58, and only header version 1 is accepted, so an
    // image built with another headerVersion reads as having no header.
    if (head.size() <= kEfsId2Offset || std::memcmp(head.data() + kTagOffset, kTag, kTagLength) != 0 ||
        head[kVersionOffset] != 1)
        return std::nullopt;
    return ImageEfsIds{head[kEfsId1Offset], head[kEfsId2Offset]};
}

std::uint8_t ImagePatternByte(std::uint32_t seed, std::uint64_t i)
{
    // A pure function of seed and offset, mixed by multiplication and an xor-shift with bits 17 to
    // 24 kept, so the same pair always yields the same byte.
    std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{seed} * 0xC2B2AE3D27D4EB4Full);
    x ^= x >> 29;
    return static_cast<std::uint8_t>(x >> 17);
}

std::string NorImageBytes(const NorImageOptions& opts)
{
    // The whole image is one chunk at base 0, so opts.size bytes are held in memory at once.
    std::string s(static_cast<std::size_t>(opts.size), '\0');
    NorChunk(opts, 0, reinterpret_cast<std::uint8_t*>(s.data()), s.size());
    return s;
}

std::string NandRecordBytes(const NandImageOptions& opts, std::uint64_t r)
{
    std::string s(kNandRecordBytes, '\0');
    NandRecord(opts, r, reinterpret_cast<std::uint8_t*>(s.data()));
    return s;
}

bool WriteNorImage(const std::string& path, const NorImageOptions& opts, std::string& error)
{
    return WriteFile(
        path, opts.size, [&](std::uint64_t base, std::uint8_t* out, std::size_t n) { NorChunk(opts, base, out, n); },
        error);
}

bool WriteNandImage(const std::string& path, const NandImageOptions& opts, std::string& error)
{
    std::uint8_t record[kNandRecordBytes];
    return WriteFile(
        path, opts.size,
        [&](std::uint64_t base, std::uint8_t* out, std::size_t n) {
            // A chunk boundary can fall inside a record: the record is regenerated whole and only
            // the part from within on is copied, so adjacent chunks join without a seam.
            for (std::size_t i = 0; i < n;) {
                const std::uint64_t at = base + i;
                const std::uint64_t r = at / kNandRecordBytes;
                const std::size_t within = static_cast<std::size_t>(at % kNandRecordBytes);
                NandRecord(opts, r, record);
                const std::size_t take = std::min(kNandRecordBytes - within, n - i);
                std::memcpy(out + i, record + within, take);
                i += take;
            }
        },
        error);
}

} // namespace tn6200::sim
