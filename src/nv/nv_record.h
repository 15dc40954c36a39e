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
// item the handset gives back is kept byte for byte; when the block is full, storing fails and
// says so instead of dropping or cutting a value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

namespace tn6200 {

inline constexpr std::size_t kNvRecordSize = 20864;
inline constexpr std::size_t kNvDataSize = 128; // the data field of the NV read/write packets
inline constexpr int kNvNoIndex = -1;           // an item read or written without NAM/profile
inline constexpr int kNvMaxIndex = 254;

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
    // Take a block read from a file. False, with the record left as it was, when the block
    // is not a well-formed record of this layout.
    bool Assign(std::span<const std::uint8_t> block);

    // Pack: the NV data field of (item, index) from its slot, for a write request. A slot the
    // record does not hold packs as zeros. Items that carry an index get it in the first byte.
    // False only for an item or index out of range (field zero-filled).
    bool Pack(int item, int index, NvDataField& field) const;
    // Unpack: keep an NV data field (from a read answer, or a value built by the script parser)
    // as the slot of (item, index). False, with the record unchanged, when the item or index is
    // out of range or the value does not fit in the block.
    bool Unpack(int item, int index, const NvDataField& field);

    bool Holds(int item, int index) const;
    std::size_t SlotCount() const { return offsets_.size(); }
    std::size_t FreeBytes() const;

    // Every slot in block order: item, index (kNvNoIndex for none), stored data bytes.
    void ForEachSlot(const std::function<void(int item, int index, std::span<const std::uint8_t> data)>& fn) const;

private:
    static constexpr std::size_t kHeader = 4;
    static constexpr std::size_t kSlotHeader = 4;
    static constexpr std::size_t kArea = kNvRecordSize - kHeader;

    std::size_t Used() const;
    void SetHeader(std::size_t used, std::size_t count);
    void RemoveAt(std::size_t offset);

    std::array<std::uint8_t, kNvRecordSize> bytes_{};
    // (item << 8 | index byte) -> offset of the slot in bytes_.
    std::unordered_map<std::uint32_t, std::uint16_t> offsets_;
};

} // namespace tn6200
