// SHA-256 against the published test vectors, fed whole and in uneven pieces.
#include "records/sha256.h"

#include <gtest/gtest.h>

namespace tn6200::records {
namespace {

TEST(Sha256, KnownDigests)
{
    struct Case {
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sha256Hex(c.data), c.digest) << c.data.size() << " bytes";
        // The same bytes in pieces of 1, 63, 64 and 65 bytes in turn (block edges inside and across).
        Sha256 pieces;
        std::size_t at = 0;
        const std::size_t steps[] = {1, 63, 64, 65};
        for (int i = 0; at < c.data.size(); ++i) {
            const std::size_t n = std::min(steps[i % 4], c.data.size() - at);
            pieces.Update(c.data.data() + at, n);
            at += n;
        }
        EXPECT_EQ(pieces.HexDigest(), c.digest) << c.data.size() << " bytes in pieces";
    }
}

} // namespace
} // namespace tn6200::records
