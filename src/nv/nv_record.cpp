/*
 * Keeps the NV items of one record as packed slots in a fixed block, plus an overflow byte vector
 * for slots the block cannot hold, each with a hash map from key (item << 8 | index byte) to slot
 * offset that must stay in step with the bytes. Assign and AssignOverflow walk and check every
 * slot into local maps before taking anything. Unpack rewrites a slot in place when its length is
 * unchanged; otherwise it removes the slot and appends it at the end of the block, or in the
 * overflow area when the block lacks room. AssignOverflow checks keys against the block's map, so
 * it has to follow Assign, which also empties the overflow area.
 */
#include "nv/nv_record.h"

#include <algorithm>
#include <cstring>

namespace tn6200 {

namespace {

// Items kept per NAM: their first data byte is the NAM index.
constexpr std::uint16_t kNamItems[] = {
    10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  24,  25,  26,  27,  28,  29,
    30,  31,  32,  33,  34,  35,  36,  37,  39,  43,  52,  53,  54,  168, 169, 176, 177, 178,
    209, 214, 215, 231, 255, 256, 258, 259, 260, 261, 262, 263, 264, 265, 266, 285, 441, 442,
    945,
};

// Mobile IP profile items: their first data byte is the profile index.
constexpr std::uint16_t kProfileItems[] = {465, 466, 854, 889, 2825};

// Index byte stored for kNvNoIndex; kNvMaxIndex is 254, so no real index takes this value.
constexpr std::uint8_t kNoIndexByte = 0xFF;

// Little-endian 16-bit read and write, as the record layout stores its integers.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Only the low 16 bits are kept; callers pass used counts up to kArea (20860), slot counts or item
// numbers checked by ValidKey.
void Put16(std::uint8_t* p, std::size_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

bool ValidKey(int item, int index)
{
    return item >= 0 && item <= 0xFFFF && index >= kNvNoIndex && index <= kNvMaxIndex;
}

// Maps kNvNoIndex (-1) to 0xFF; indexes 0 to 254 are stored as they are.
std::uint8_t IndexByte(int index) { return index == kNvNoIndex ? kNoIndexByte : static_cast<std::uint8_t>(index); }

// Example: item 10 with NAM index 2 gives 0x0A02; items up to 0xFFFF keep the key within 24 bits.
std::uint32_t Key(int item, std::uint8_t indexByte) { return static_cast<std::uint32_t>(item) << 8 | indexByte; }

} // namespace

// std::binary_search in NvItemIndexKind needs both lists in ascending order.
static_assert(std::is_sorted(std::begin(kNamItems), std::end(kNamItems)));
static_assert(std::is_sorted(std::begin(kProfileItems), std::end(kProfileItems)));

NvIndexKind NvItemIndexKind(int item)
{
    if (std::binary_search(std::begin(kNamItems), std::end(kNamItems), item))
        return NvIndexKind::kNam;
    if (std::binary_search(std::begin(kProfileItems), std::end(kProfileItems), item))
        return NvIndexKind::kProfile;
    return NvIndexKind::kNone;
}

NvRecord::NvRecord() = default;

void NvRecord::Clear()
{
    // All zeros gives a header of used 0 and count 0, the empty record.
    bytes_.fill(0);
    offsets_.clear();
    overflow_.clear();
    overflowOffsets_.clear();
}

std::size_t NvRecord::Used() const { return Get16(bytes_.data()); }

std::size_t NvRecord::FreeBytes() const { return kArea - Used(); }

void NvRecord::SetHeader(std::size_t used, std::size_t count)
{
    Put16(bytes_.data(), used);
    Put16(bytes_.data() + 2, count);
}

// Works on a local map so a rejected block leaves bytes_, offsets_ and the overflow area
// untouched.
bool NvRecord::Assign(std::span<const std::uint8_t> block)
{
    if (block.size() != kNvRecordSize)
        return false;
    const std::size_t used = Get16(block.data());
    const std::size_t count = Get16(block.data() + 2);
    // A used count past kArea could not fit the slot area.
    if (used > kArea)
        return false;
    std::unordered_map<std::uint32_t, std::uint16_t> offsets;
    std::size_t off = kHeader;
    const std::size_t end = kHeader + used;
    while (off < end) {
        // Each step needs a full 4-byte slot header and then len data bytes inside the used span,
        // so a slot can never run past end.
        if (end - off < kSlotHeader)
            return false;
        const std::size_t len = block[off + 3];
        if (len > kNvDataSize || end - off - kSlotHeader < len)
            return false;
        const std::uint32_t key = Key(Get16(&block[off]), block[off + 2]);
        if (!offsets.emplace(key, static_cast<std::uint16_t>(off)).second)
            return false; // the same slot twice
        off += kSlotHeader + len;
    }
    // The header's slot count must match the slots walked; duplicates were already refused, so
    // each key is counted once.
    if (offsets.size() != count)
        return false;
    // Bytes after the last slot must be zero, the layout's rule for unused room.
    if (std::any_of(block.begin() + static_cast<std::ptrdiff_t>(end), block.end(), [](std::uint8_t b) { return b != 0; }))
        return false;
    // Copied only after every check has passed.
    std::copy(block.begin(), block.end(), bytes_.begin());
    offsets_ = std::move(offsets);
    overflow_.clear();
    overflowOffsets_.clear();
    return true;
}

// Overflow slots have no header: they start at offset 0 and end with the span.
bool NvRecord::AssignOverflow(std::span<const std::uint8_t> slots)
{
    if (slots.size() > kNvOverflowMax)
        return false;
    std::unordered_map<std::uint32_t, std::size_t> offsets;
    std::size_t off = 0;
    while (off < slots.size()) {
        if (slots.size() - off < kSlotHeader)
            return false;
        const std::size_t len = slots[off + 3];
        if (len > kNvDataSize || slots.size() - off - kSlotHeader < len)
            return false;
        const std::uint32_t key = Key(Get16(&slots[off]), slots[off + 2]);
        // A key already in the block is refused, so the same slot is never held in both places.
        if (offsets_.count(key) != 0 || !offsets.emplace(key, off).second)
            return false; // a slot the block or the area holds already
        off += kSlotHeader + len;
    }
    overflow_.assign(slots.begin(), slots.end());
    overflowOffsets_ = std::move(offsets);
    return true;
}

bool NvRecord::Holds(int item, int index) const
{
    if (!ValidKey(item, index))
        return false;
    const std::uint32_t key = Key(item, IndexByte(index));
    return offsets_.count(key) != 0 || overflowOffsets_.count(key) != 0;
}

// The zero fill restores the trailing zeros that Unpack trimmed from the stored data.
bool NvRecord::Pack(int item, int index, NvDataField& field) const
{
    field.fill(0);
    if (!ValidKey(item, index))
        return false;
    const std::uint32_t key = Key(item, IndexByte(index));
    const std::uint8_t* slot = nullptr;
    if (auto it = offsets_.find(key); it != offsets_.end())
        slot = bytes_.data() + it->second;
    else if (auto ov = overflowOffsets_.find(key); ov != overflowOffsets_.end())
        slot = overflow_.data() + ov->second;
    if (slot != nullptr)
        std::memcpy(field.data(), slot + kSlotHeader, slot[3]);
    // For NAM and profile items the requested index overrides the first stored byte; item 10 with
    // index 2 gets field[0] = 2.
    if (index != kNvNoIndex && NvItemIndexKind(item) != NvIndexKind::kNone)
        field[0] = static_cast<std::uint8_t>(index);
    return true;
}

// Caller must erase the slot's key from offsets_ first, since the header's slot count is taken
// from offsets_.size().
void NvRecord::RemoveAt(std::size_t offset)
{
    const std::size_t used = Used();
    const std::size_t size = kSlotHeader + bytes_[offset + 3];
    const std::size_t end = kHeader + used;
    std::memmove(bytes_.data() + offset, bytes_.data() + offset + size, end - offset - size);
    // Zeroes the tail the shift left behind, keeping the bytes after the last slot zero.
    std::memset(bytes_.data() + end - size, 0, size);
    for (auto& [key, off] : offsets_)
        if (off > offset)
            off = static_cast<std::uint16_t>(off - size);
    SetHeader(used - size, offsets_.size());
}

// As with RemoveAt, the caller erases the key from overflowOffsets_ before calling.
void NvRecord::RemoveOverflowAt(std::size_t offset)
{
    const std::size_t size = kSlotHeader + overflow_[offset + 3];
    overflow_.erase(overflow_.begin() + static_cast<std::ptrdiff_t>(offset),
                    overflow_.begin() + static_cast<std::ptrdiff_t>(offset + size));
    for (auto& [key, off] : overflowOffsets_)
        if (off > offset)
            off -= size;
}

bool NvRecord::AppendOverflow(std::uint32_t key, int item, std::uint8_t indexByte, const NvDataField& field,
                              std::size_t len)
{
    // Bound checked before any byte is pushed, so a refusal changes nothing.
    if (overflow_.size() + kSlotHeader + len > kNvOverflowMax)
        return false;
    const std::size_t offset = overflow_.size();
    overflow_.push_back(static_cast<std::uint8_t>(item & 0xFF));
    overflow_.push_back(static_cast<std::uint8_t>((item >> 8) & 0xFF));
    overflow_.push_back(indexByte);
    overflow_.push_back(static_cast<std::uint8_t>(len));
    overflow_.insert(overflow_.end(), field.begin(), field.begin() + static_cast<std::ptrdiff_t>(len));
    overflowOffsets_[key] = offset;
    return true;
}

// Trailing zero bytes are not stored: data 01 02 00 ... gives len 2; an all-zero field gives len
// 0, a header-only slot.
bool NvRecord::Unpack(int item, int index, const NvDataField& field)
{
    if (!ValidKey(item, index))
        return false;
    std::size_t len = kNvDataSize;
    while (len > 0 && field[len - 1] == 0)
        --len;
    const std::uint8_t indexByte = IndexByte(index);
    const std::uint32_t key = Key(item, indexByte);

    // A slot of the overflow area stays there: the block keeps its order and its room.
    if (auto ov = overflowOffsets_.find(key); ov != overflowOffsets_.end()) {
        std::uint8_t* slot = overflow_.data() + ov->second;
        if (slot[3] == len) {
            std::memcpy(slot + kSlotHeader, field.data(), len);
            return true;
        }
        // The header is removed and written again, so only the data length change counts; checked
        // before removal so a refusal leaves the slot in place.
        if (overflow_.size() - slot[3] + len > kNvOverflowMax)
            return false;
        const std::size_t offset = ov->second;
        overflowOffsets_.erase(ov);
        RemoveOverflowAt(offset);
        return AppendOverflow(key, item, indexByte, field, len);
    }

    auto it = offsets_.find(key);
    std::size_t used = Used();
    if (it != offsets_.end()) {
        std::uint8_t* slot = bytes_.data() + it->second;
        const std::size_t oldLen = slot[3];
        if (oldLen == len) {
            std::memcpy(slot + kSlotHeader, field.data(), len);
            return true;
        }
        // Room after dropping the old data: used 20858, oldLen 4, len 8 gives 20862, past kArea
        // 20860, so the slot moves to the overflow area.
        if (used - oldLen + len > kArea) {
            // The longer value no longer fits in the block: it moves to the overflow area.
            if (overflow_.size() + kSlotHeader + len > kNvOverflowMax)
                return false;
            const std::size_t offset = it->second;
            offsets_.erase(it);
            RemoveAt(offset);
            return AppendOverflow(key, item, indexByte, field, len);
        }
        const std::size_t offset = it->second;
        offsets_.erase(it);
        RemoveAt(offset);
        // Re-read after the removal; the rewritten slot is appended, so it moves to the end of
        // block order.
        used = Used();
    } else if (used + kSlotHeader + len > kArea) {
        return AppendOverflow(key, item, indexByte, field, len);
    }
    const std::size_t offset = kHeader + used;
    std::uint8_t* slot = bytes_.data() + offset;
    Put16(slot, static_cast<std::size_t>(item));
    slot[2] = indexByte;
    slot[3] = static_cast<std::uint8_t>(len);
    std::memcpy(slot + kSlotHeader, field.data(), len);
    offsets_.emplace(key, static_cast<std::uint16_t>(offset));
    SetHeader(used + kSlotHeader + len, offsets_.size());
    return true;
}

// Walks the block by the header's used count, then the whole overflow vector, stepping by each
// slot's length byte.
void NvRecord::ForEachSlot(const std::function<void(int, int, std::span<const std::uint8_t>)>& fn) const
{
    const std::size_t end = kHeader + Used();
    for (std::size_t off = kHeader; off + kSlotHeader <= end;) {
        const std::uint8_t* slot = bytes_.data() + off;
        // 0xFF turns back into kNvNoIndex for the callback.
        const int index = slot[2] == kNoIndexByte ? kNvNoIndex : slot[2];
        fn(Get16(slot), index, std::span<const std::uint8_t>(slot + kSlotHeader, slot[3]));
        off += kSlotHeader + slot[3];
    }
    for (std::size_t off = 0; off + kSlotHeader <= overflow_.size();) {
        const std::uint8_t* slot = overflow_.data() + off;
        const int index = slot[2] == kNoIndexByte ? kNvNoIndex : slot[2];
        fn(Get16(slot), index, std::span<const std::uint8_t>(slot + kSlotHeader, slot[3]));
        off += kSlotHeader + slot[3];
    }
}

} // namespace tn6200
