#pragma once
// The NV value record: the NV items of one handset (or of one script) in a 20864-byte block,
// stored unchanged in backup files.
//
// Layout (integers little-endian):
//   0  u16  bytes of the slot area in use
//   2  u16  number of slots
//   4  slots, packed one after the other:
//        u16 item number, u8 index (NAM or profile index, 0xFF for none), u8 data length,
//        then the item's data field without its trailing zero bytes
//   the bytes after the last slot are zero.
// A zero-filled block is an empty record. A slot is keyed by item number and index, so any
// item the handset gives back is kept byte for byte. Slots that no longer fit in the block go to
// an overflow area of the same slot layout, kept in memory with the block (a write-back gets
// every item back) and stored in a backup file's extension; only past that area's own bound
// does storing fail, and it says so instead of dropping or cutting a value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace tn6200 {

inline constexpr std::size_t kNvRecordSize = 20864;
// The most bytes of slots kept beyond the block (far more than every item of every list).
inline constexpr std::size_t kNvOverflowMax = 256 * 1024;
inline constexpr std::size_t kNvDataSize = 128; // the data field of the NV read/write packets
inline constexpr int kNvNoIndex = -1;           // an item read or written without NAM/profile
inline constexpr int kNvMaxIndex = 254;
inline constexpr int kNvNamCount = 4;           // items kept per NAM: NAM 0 to 3

using NvDataField = std::array<std::uint8_t, kNvDataSize>;

// What the first data byte of an item carries.
enum class NvIndexKind : std::uint8_t {
    kNone,    // nothing: the first byte is part of the value
    kNam,     // the NAM index (0 to 3)
    kProfile, // the data-service profile index
};
NvIndexKind NvItemIndexKind(int item);

class NvRecord {
public:
    NvRecord();

    // Empty record (all bytes zero).
    void Clear();

    // The block as it is stored in a backup file.
    std::span<const std::uint8_t, kNvRecordSize> Bytes() const { return bytes_; }
    // The slots that did not fit in the block, in the block's slot layout (empty when all fit).
    std::span<const std::uint8_t> Overflow() const { return overflow_; }
    // Take a block read from a file (the overflow area emptied). False, with the record left as
    // it was, when the block is not a well-formed record of this layout.
    bool Assign(std::span<const std::uint8_t> block);
    // Take the overflow slots read from a file, after Assign. False, with the record left as it
    // was, when they are not well-formed slots, repeat a slot, or pass the area's bound.
    bool AssignOverflow(std::span<const std::uint8_t> slots);

    // Pack: the NV data field of (item, index) from its slot, for a write request. A slot the
    // record does not hold packs as zeros. Items that carry an index get it in the first byte.
    // False only for an item or index out of range (field zero-filled).
    bool Pack(int item, int index, NvDataField& field) const;
    // Unpack: keep an NV data field (from a read answer, or a value built by the script parser)
    // as the slot of (item, index), in the block while it has room, else in the overflow area.
    // False, with the record unchanged, when the item or index is out of range or the overflow
    // area is at its bound.
    bool Unpack(int item, int index, const NvDataField& field);

    bool Holds(int item, int index) const;
    std::size_t SlotCount() const { return offsets_.size() + overflowOffsets_.size(); }
    // Room left in the block (the overflow area not counted).
    std::size_t FreeBytes() const;

    // Every slot, the block's in block order, then the overflow area's: item, index (kNvNoIndex
    // for none), stored data bytes.
    void ForEachSlot(const std::function<void(int item, int index, std::span<const std::uint8_t> data)>& fn) const;

private:
    static constexpr std::size_t kHeader = 4;
    static constexpr std::size_t kSlotHeader = 4;
    static constexpr std::size_t kArea = kNvRecordSize - kHeader;

    std::size_t Used() const;
    void SetHeader(std::size_t used, std::size_t count);
    void RemoveAt(std::size_t offset);
    void RemoveOverflowAt(std::size_t offset);
    bool AppendOverflow(std::uint32_t key, int item, std::uint8_t indexByte, const NvDataField& field,
                        std::size_t len);

    std::array<std::uint8_t, kNvRecordSize> bytes_{};
    // (item << 8 | index byte) -> offset of the slot in bytes_.
    std::unordered_map<std::uint32_t, std::uint16_t> offsets_;
    std::vector<std::uint8_t> overflow_;
    // (item << 8 | index byte) -> offset of the slot in overflow_.
    std::unordered_map<std::uint32_t, std::size_t> overflowOffsets_;
};

} // namespace tn6200
