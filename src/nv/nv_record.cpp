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

constexpr std::uint8_t kNoIndexByte = 0xFF;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Put16(std::uint8_t* p, std::size_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

bool ValidKey(int item, int index)
{
    return item >= 0 && item <= 0xFFFF && index >= kNvNoIndex && index <= kNvMaxIndex;
}

std::uint8_t IndexByte(int index) { return index == kNvNoIndex ? kNoIndexByte : static_cast<std::uint8_t>(index); }

std::uint32_t Key(int item, std::uint8_t indexByte) { return static_cast<std::uint32_t>(item) << 8 | indexByte; }

} // namespace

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
    bytes_.fill(0);
    offsets_.clear();
}

std::size_t NvRecord::Used() const { return Get16(bytes_.data()); }

std::size_t NvRecord::FreeBytes() const { return kArea - Used(); }

void NvRecord::SetHeader(std::size_t used, std::size_t count)
{
    Put16(bytes_.data(), used);
    Put16(bytes_.data() + 2, count);
}

bool NvRecord::Assign(std::span<const std::uint8_t> block)
{
    if (block.size() != kNvRecordSize)
        return false;
    const std::size_t used = Get16(block.data());
    const std::size_t count = Get16(block.data() + 2);
    if (used > kArea)
        return false;
    std::unordered_map<std::uint32_t, std::uint16_t> offsets;
    std::size_t off = kHeader;
    const std::size_t end = kHeader + used;
    while (off < end) {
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
    if (offsets.size() != count)
        return false;
    if (std::any_of(block.begin() + static_cast<std::ptrdiff_t>(end), block.end(), [](std::uint8_t b) { return b != 0; }))
        return false;
    std::copy(block.begin(), block.end(), bytes_.begin());
    offsets_ = std::move(offsets);
    return true;
}

bool NvRecord::Holds(int item, int index) const
{
    return ValidKey(item, index) && offsets_.count(Key(item, IndexByte(index))) != 0;
}

bool NvRecord::Pack(int item, int index, NvDataField& field) const
{
    field.fill(0);
    if (!ValidKey(item, index))
        return false;
    auto it = offsets_.find(Key(item, IndexByte(index)));
    if (it != offsets_.end()) {
        const std::uint8_t* slot = bytes_.data() + it->second;
        std::memcpy(field.data(), slot + kSlotHeader, slot[3]);
    }
    if (index != kNvNoIndex && NvItemIndexKind(item) != NvIndexKind::kNone)
        field[0] = static_cast<std::uint8_t>(index);
    return true;
}

void NvRecord::RemoveAt(std::size_t offset)
{
    const std::size_t used = Used();
    const std::size_t size = kSlotHeader + bytes_[offset + 3];
    const std::size_t end = kHeader + used;
    std::memmove(bytes_.data() + offset, bytes_.data() + offset + size, end - offset - size);
    std::memset(bytes_.data() + end - size, 0, size);
    for (auto& [key, off] : offsets_)
        if (off > offset)
            off = static_cast<std::uint16_t>(off - size);
    SetHeader(used - size, offsets_.size());
}

bool NvRecord::Unpack(int item, int index, const NvDataField& field)
{
    if (!ValidKey(item, index))
        return false;
    std::size_t len = kNvDataSize;
    while (len > 0 && field[len - 1] == 0)
        --len;
    const std::uint8_t indexByte = IndexByte(index);
    const std::uint32_t key = Key(item, indexByte);
    auto it = offsets_.find(key);
    std::size_t used = Used();
    if (it != offsets_.end()) {
        std::uint8_t* slot = bytes_.data() + it->second;
        const std::size_t oldLen = slot[3];
        if (oldLen == len) {
            std::memcpy(slot + kSlotHeader, field.data(), len);
            return true;
        }
        if (used - oldLen + len > kArea)
            return false;
        const std::size_t offset = it->second;
        offsets_.erase(it);
        RemoveAt(offset);
        used = Used();
    } else if (used + kSlotHeader + len > kArea) {
        return false;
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

void NvRecord::ForEachSlot(const std::function<void(int, int, std::span<const std::uint8_t>)>& fn) const
{
    const std::size_t end = kHeader + Used();
    for (std::size_t off = kHeader; off + kSlotHeader <= end;) {
        const std::uint8_t* slot = bytes_.data() + off;
        const int index = slot[2] == kNoIndexByte ? kNvNoIndex : slot[2];
        fn(Get16(slot), index, std::span<const std::uint8_t>(slot + kSlotHeader, slot[3]));
        off += kSlotHeader + slot[3];
    }
}

} // namespace tn6200
