#pragma once
// The handset's own view of packets: a bounds-checked reader over a request and a writer that
// builds a reply. Written from the handset's end of the protocol; nothing here is shared with
// the PC side.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200::sim {

class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    explicit Reader(const std::vector<std::uint8_t>& v) : p_(v.data()), n_(v.size()) {}

    std::size_t Size() const { return n_; }
    bool Has(std::size_t off, std::size_t len) const { return off <= n_ && len <= n_ - off; }
    // Each getter gives def when the field lies past the end of the packet.
    std::uint8_t U8(std::size_t off, std::uint8_t def = 0) const { return Has(off, 1) ? p_[off] : def; }
    std::uint16_t U16(std::size_t off, std::uint16_t def = 0) const
    {
        return Has(off, 2) ? static_cast<std::uint16_t>(p_[off] | (p_[off + 1] << 8)) : def;
    }
    std::uint32_t U32(std::size_t off, std::uint32_t def = 0) const
    {
        if (!Has(off, 4))
            return def;
        return static_cast<std::uint32_t>(p_[off]) | (static_cast<std::uint32_t>(p_[off + 1]) << 8) |
               (static_cast<std::uint32_t>(p_[off + 2]) << 16) | (static_cast<std::uint32_t>(p_[off + 3]) << 24);
    }
    std::uint32_t U32Be(std::size_t off, std::uint32_t def = 0) const
    {
        if (!Has(off, 4))
            return def;
        return (static_cast<std::uint32_t>(p_[off]) << 24) | (static_cast<std::uint32_t>(p_[off + 1]) << 16) |
               (static_cast<std::uint32_t>(p_[off + 2]) << 8) | static_cast<std::uint32_t>(p_[off + 3]);
    }
    // Bytes [off, off+len) cut to what the packet holds.
    std::vector<std::uint8_t> Bytes(std::size_t off, std::size_t len) const
    {
        if (off >= n_)
            return {};
        len = std::min(len, n_ - off);
        return std::vector<std::uint8_t>(p_ + off, p_ + off + len);
    }
    // A zero-terminated text starting at off, within at most max bytes and the packet.
    std::string CString(std::size_t off, std::size_t max) const
    {
        std::string s;
        for (std::size_t i = off; i < n_ && i - off < max && p_[i] != 0; ++i)
            s.push_back(static_cast<char>(p_[i]));
        return s;
    }
    const std::uint8_t* Data() const { return p_; }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

class Writer {
public:
    Writer& U8(std::uint8_t v)
    {
        buf_.push_back(v);
        return *this;
    }
    Writer& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    Writer& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    Writer& U32Be(std::uint32_t v)
    {
        return U8(static_cast<std::uint8_t>(v >> 24)).U8(static_cast<std::uint8_t>(v >> 16))
            .U8(static_cast<std::uint8_t>(v >> 8)).U8(static_cast<std::uint8_t>(v));
    }
    Writer& Zeros(std::size_t n)
    {
        buf_.insert(buf_.end(), n, 0);
        return *this;
    }
    Writer& Bytes(const std::uint8_t* p, std::size_t n)
    {
        buf_.insert(buf_.end(), p, p + n);
        return *this;
    }
    Writer& Bytes(const std::vector<std::uint8_t>& v) { return Bytes(v.data(), v.size()); }
    // A text in a fixed-width field, cut or padded with pad.
    Writer& Text(std::string_view s, std::size_t width, char pad = '\0')
    {
        for (std::size_t i = 0; i < width; ++i)
            buf_.push_back(static_cast<std::uint8_t>(i < s.size() ? s[i] : pad));
        return *this;
    }
    // Overwrite a 16-bit value already written.
    void PatchU16(std::size_t off, std::uint16_t v)
    {
        if (off + 2 <= buf_.size()) {
            buf_[off] = static_cast<std::uint8_t>(v);
            buf_[off + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    std::size_t Size() const { return buf_.size(); }
    std::vector<std::uint8_t> Take() { return std::move(buf_); }

private:
    std::vector<std::uint8_t> buf_;
};

// The handset's rejection replies: the code followed by the request as received.
inline constexpr std::uint8_t kRejectBadCommand = 0x13;
inline constexpr std::uint8_t kRejectBadParameter = 0x14;
inline constexpr std::uint8_t kRejectBadLength = 0x15;
inline constexpr std::uint8_t kRejectBadMode = 0x18;
inline constexpr std::uint8_t kRejectBadSpcMode = 0x42;

inline std::vector<std::uint8_t> RejectReply(std::uint8_t code, const Reader& request)
{
    std::vector<std::uint8_t> r;
    r.reserve(request.Size() + 1);
    r.push_back(code);
    r.insert(r.end(), request.Data(), request.Data() + request.Size());
    return r;
}

} // namespace tn6200::sim
