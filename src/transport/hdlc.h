#pragma once
// Asynchronous HDLC-like framing shared by both ends of the line: byte stuffing of 0x7D and
// 0x7E, the RFC 1662 frame check sequence, and the splitter that cuts a byte stream into frames.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tn6200::hdlc {

inline constexpr std::uint8_t kFlag = 0x7E;
inline constexpr std::uint8_t kEscape = 0x7D;
inline constexpr std::uint8_t kEscapeXor = 0x20;
inline constexpr std::uint16_t kCrcInit = 0xFFFF;
inline constexpr std::uint16_t kGoodResidue = 0xF0B8;

// One table step: crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF].
std::uint16_t CrcUpdate(std::uint16_t crc, std::uint8_t b);
// The running value over n bytes (no complement), sixteen bytes a step.
std::uint16_t CrcRun(const std::uint8_t* p, std::size_t n, std::uint16_t crc = kCrcInit);
// The check sequence sent after a payload: the complement of the running value.
inline std::uint16_t Fcs(const std::uint8_t* p, std::size_t n) { return static_cast<std::uint16_t>(~CrcRun(p, n)); }

inline constexpr std::size_t MaxEncodedSize(std::size_t payload) { return 2 * payload + 5; }

// Frame n payload bytes into out: stuffed payload, stuffed check bytes, closing flag. Returns
// the frame's length, or 0 when it does not fit in cap (nothing past cap is ever written).
std::size_t Encode(const std::uint8_t* payload, std::size_t n, std::uint8_t* out, std::size_t cap);
inline std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> out(MaxEncodedSize(payload.size()));
    out.resize(Encode(payload.data(), payload.size(), out.data(), out.size()));
    return out;
}

// Undo the stuffing of n received bytes into out (which holds at least n bytes): a 0x7D is
// dropped and the byte after it stored XOR 0x20; a lone 0x7D at the end pairs with the closing
// flag (stores 0x5E). Returns
// the number of bytes stored.
std::size_t Unstuff(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// True when the unstuffed bytes (payload and its two check bytes) pass the residue test.
inline bool ResidueOk(const std::uint8_t* p, std::size_t n) { return CrcRun(p, n) == kGoodResidue; }

// Cuts a received byte stream into frames. A frame is complete at a flag once any other byte
// has been seen; leading flags stay in the accumulation (up to an optional limit: more flags
// before any data are an idle line and are not stored).
class FrameSplitter {
public:
    enum class Event { None, Frame, Overflow };
    static constexpr std::size_t kNoIdleLimit = static_cast<std::size_t>(-1);

    explicit FrameSplitter(std::size_t capacity = 4096, std::size_t maxIdleFlags = kNoIdleLimit)
        : buf_(capacity), maxIdleFlags_(maxIdleFlags)
    {
    }

    // One byte. Overflow: the byte would pass the capacity before a closing flag; it is not
    // stored and the caller discards the accumulation (Reset).
    Event Push(std::uint8_t b)
    {
        if (b == kFlag && !seenData_ && size_ >= maxIdleFlags_)
            return Event::None;
        if (size_ == buf_.size())
            return Event::Overflow;
        buf_[size_++] = b;
        if (b != kFlag) {
            seenData_ = true;
            return Event::None;
        }
        return seenData_ ? Event::Frame : Event::None;
    }
    // The bytes p[0, n) as they came from one read: taken up to the end of the first frame
    // among them (its closing flag), or all of them; `used` says how many. The same events as
    // byte by byte through Push, found with a search for the flag and copied as whole runs.
    Event Take(const std::uint8_t* p, std::size_t n, std::size_t& used);
    void Reset()
    {
        size_ = 0;
        seenData_ = false;
    }
    // The whole accumulation, leading and closing flags included.
    const std::uint8_t* Data() const { return buf_.data(); }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return buf_.size(); }
    std::size_t LeadingFlags() const
    {
        std::size_t i = 0;
        while (i < size_ && buf_[i] == kFlag) ++i;
        return i;
    }
    // The download protocol's bad-check negative acknowledgement after one flag:
    // 7E 03 00 01 21 38 7E, exactly.
    bool IsDloadBadCheckNak() const;

private:
    std::vector<std::uint8_t> buf_;
    std::size_t maxIdleFlags_;
    std::size_t size_ = 0;
    bool seenData_ = false;
};

} // namespace tn6200::hdlc
