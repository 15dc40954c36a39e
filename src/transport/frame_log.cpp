/*
 * Renders received frame records as text and keeps the latest records in a fixed ring of kCapacity
 * slots. Add fills slots through Slot until the ring is full, then overwrites the slot at head_
 * and advances head_; Record, operator[] and Texts read positions below count_ through Slot.
 */
#include "tn6200/frame_log.h"

namespace tn6200 {

namespace {
constexpr int kPrefixLen = 5;
constexpr int kBytesPerLine = 15;
const std::vector<std::uint8_t> kNoRecord;
} // namespace

std::string FrameRecordText(const std::uint8_t* record, int length)
{
    std::string out;
    if (record == nullptr || length <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(length) * 3 + static_cast<std::size_t>(length) / kBytesPerLine * 2 + 8);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        // The first kPrefixLen bytes are copied as characters; every later byte becomes a space
        // and two hex digits.
        if (i < kPrefixLen) {
            out.push_back(static_cast<char>(record[i]));
            continue;
        }
        out.push_back(' ');
        out.push_back(kHex[record[i] >> 4]);
        out.push_back(kHex[record[i] & 0xF]);
        // Breaks fall after indexes 15, 30 and so on, so the first line holds only eleven hex
        // bytes.
        if (i % kBytesPerLine == 0)
            out += "\r\n";
    }
    return out;
}

std::string FrameLog::operator[](std::size_t i) const
{
    const auto& r = Record(i);
    return FrameRecordText(r.data(), static_cast<int>(r.size()));
}

const std::vector<std::uint8_t>& FrameLog::Record(std::size_t i) const
{
    // Out-of-range positions get a shared empty record, which renders as "".
    return i < count_ ? ring_[Slot(i)] : kNoRecord;
}

std::vector<std::string> FrameLog::Texts() const
{
    std::vector<std::string> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i)
        out.push_back((*this)[i]);
    return out;
}

void FrameLog::Add(const std::uint8_t* record, std::size_t length)
{
    // The ring is sized on the first Add.
    if (ring_.size() < kCapacity)
        ring_.resize(kCapacity);
    std::size_t slot;
    if (count_ < kCapacity) {
        slot = Slot(count_);
        ++count_;
    } else {
        slot = head_;
        head_ = (head_ + 1) % kCapacity;
    }
    if (record == nullptr)
        length = 0;
    ring_[slot].assign(record, record + length);
}

} // namespace tn6200
