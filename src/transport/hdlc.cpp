#include "transport/hdlc.h"

#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tn6200::hdlc {

namespace {

// Sixteen tables for the reflected CCITT polynomial (0x8408): table k advances a byte k further
// positions, so sixteen input bytes fold into the value in one step.
constexpr int kSlices = 16;
struct CrcTables {
    std::array<std::array<std::uint16_t, 256>, kSlices> t{};
    constexpr CrcTables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t c = static_cast<std::uint16_t>(i);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0x8408) : static_cast<std::uint16_t>(c >> 1);
            t[0][i] = c;
        }
        for (unsigned i = 0; i < 256; ++i)
            for (int k = 1; k < kSlices; ++k)
                t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
};
constexpr CrcTables kTables;
static_assert(kTables.t[0][1] == 0x1189 && kTables.t[0][2] == 0x2312 && kTables.t[0][3] == 0x329B);

inline std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // little-endian host
}

#if !defined(__SSE2__)
// True when any byte of v is 0x7D or 0x7E.
inline bool HasSpecial(std::uint64_t v)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t a = v ^ (kOnes * kFlag);
    const std::uint64_t b = v ^ (kOnes * kEscape);
    return (((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh;
}
#endif

// True when any of the 16 bytes at p is 0x7D or 0x7E.
inline bool HasSpecial16(const std::uint8_t* p)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7E)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7D)));
    return _mm_movemask_epi8(hit) != 0;
#else
    return HasSpecial(Load64(p)) || HasSpecial(Load64(p + 8));
#endif
}

} // namespace

std::uint16_t CrcUpdate(std::uint16_t crc, std::uint8_t b)
{
    return static_cast<std::uint16_t>((crc >> 8) ^ kTables.t[0][(crc ^ b) & 0xFF]);
}

std::uint16_t CrcRun(const std::uint8_t* p, std::size_t n, std::uint16_t crc)
{
    const auto& t = kTables.t;
    while (n >= 16) {
        const std::uint64_t v = Load64(p) ^ crc;
        const std::uint64_t w = Load64(p + 8);
        crc = static_cast<std::uint16_t>(
            t[15][v & 0xFF] ^ t[14][(v >> 8) & 0xFF] ^ t[13][(v >> 16) & 0xFF] ^ t[12][(v >> 24) & 0xFF] ^
            t[11][(v >> 32) & 0xFF] ^ t[10][(v >> 40) & 0xFF] ^ t[9][(v >> 48) & 0xFF] ^ t[8][v >> 56] ^
            t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
            t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56]);
        p += 16;
        n -= 16;
    }
    while (n-- > 0)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF]);
    return crc;
}

std::size_t Encode(const std::uint8_t* payload, std::size_t n, std::uint8_t* out, std::size_t cap)
{
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < n) {
        // Copy runs without special bytes sixteen at a time.
        if (i + 16 <= n && o + 16 <= cap && !HasSpecial16(payload + i)) {
            std::memcpy(out + o, payload + i, 16);
            i += 16;
            o += 16;
            continue;
        }
        const std::uint8_t b = payload[i++];
        if (b == kFlag || b == kEscape) {
            if (o + 2 > cap)
                return 0;
            out[o++] = kEscape;
            out[o++] = static_cast<std::uint8_t>(b ^ kEscapeXor);
        } else {
            if (o + 1 > cap)
                return 0;
            out[o++] = b;
        }
    }
    const std::uint16_t fcs = Fcs(payload, n);
    const std::uint8_t tail[2] = {static_cast<std::uint8_t>(fcs & 0xFF), static_cast<std::uint8_t>(fcs >> 8)};
    for (std::uint8_t b : tail) {
        if (b == kFlag || b == kEscape) {
            if (o + 2 > cap)
                return 0;
            out[o++] = kEscape;
            out[o++] = static_cast<std::uint8_t>(b ^ kEscapeXor);
        } else {
            if (o + 1 > cap)
                return 0;
            out[o++] = b;
        }
    }
    if (o + 1 > cap)
        return 0;
    out[o++] = kFlag;
    return o;
}

std::size_t Unstuff(const std::uint8_t* in, std::size_t n, std::uint8_t* out)
{
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < n) {
        if (i + 16 <= n && !HasSpecial16(in + i)) {
            std::memcpy(out + o, in + i, 16);
            i += 16;
            o += 16;
            continue;
        }
        const std::uint8_t b = in[i++];
        if (b == kEscape) {
            // A lone escape just before the closing flag takes the flag as its partner, as the
            // walk over the received bytes would; nothing past the frame is read.
            if (i >= n) {
                out[o++] = static_cast<std::uint8_t>(kFlag ^ kEscapeXor);
                break;
            }
            out[o++] = static_cast<std::uint8_t>(in[i++] ^ kEscapeXor);
        } else {
            out[o++] = b;
        }
    }
    return o;
}

FrameSplitter::Event FrameSplitter::Take(const std::uint8_t* p, std::size_t n, std::size_t& used)
{
    std::size_t i = 0;
    while (i < n) {
        if (!seenData_) {
            // Flags before any data: kept up to the idle limit, the rest dropped.
            for (; i < n && p[i] == kFlag; ++i) {
                if (size_ >= maxIdleFlags_)
                    continue;
                if (size_ == buf_.size()) {
                    used = i;
                    return Event::Overflow;
                }
                buf_[size_++] = kFlag;
            }
            if (i == n)
                break;
            seenData_ = true;
        }
        // Data up to and including the next flag (which closes the frame), or to the end.
        const auto* flag = static_cast<const std::uint8_t*>(std::memchr(p + i, kFlag, n - i));
        const std::size_t end = flag != nullptr ? static_cast<std::size_t>(flag - p) + 1 : n;
        const std::size_t room = buf_.size() - size_;
        if (end - i > room) {
            // What fits is stored; the byte that would pass the capacity is not.
            std::memcpy(buf_.data() + size_, p + i, room);
            size_ += room;
            used = i + room;
            return Event::Overflow;
        }
        std::memcpy(buf_.data() + size_, p + i, end - i);
        size_ += end - i;
        i = end;
        if (flag != nullptr) {
            used = i;
            return Event::Frame;
        }
    }
    used = n;
    return Event::None;
}

bool FrameSplitter::IsDloadBadCheckNak() const
{
    static constexpr std::uint8_t kNak[] = {0x7E, 0x03, 0x00, 0x01, 0x21, 0x38, 0x7E};
    return size_ == sizeof(kNak) && std::memcmp(buf_.data(), kNak, sizeof(kNak)) == 0;
}

} // namespace tn6200::hdlc
