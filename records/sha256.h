#pragma once
// SHA-256 (FIPS 180-4), for the fingerprints of the files a job leaves: fed in pieces, the
// digest as 64 lower-case hex digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tn6200::records {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // The digest of everything fed so far; the object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> h_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0; // bytes fed
};

std::string Sha256Hex(std::string_view data);

} // namespace tn6200::records
