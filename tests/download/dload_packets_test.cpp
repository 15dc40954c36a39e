// The download-mode packets: each builder's layout byte by byte, the parsers on short and
// foreign replies, and the NAND address arithmetic.
#include "download/dload_packets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tn6200::dload {
namespace {

// Copies the first length bytes of the request, so a packet's sent prefix can be compared with a
// literal.
std::vector<std::uint8_t> Sent(const diag_req_type& req, int length)
{
    return std::vector<std::uint8_t>(req.bytes, req.bytes + length);
}

// The buffer is pre-filled with 0xEE so any byte a builder should zero but does not shows up.
// Code-only packets are one byte long, the code itself. The reset packet is 0x0A followed by four
// zeros, and the long erase is 548 bytes: 0x25 followed by 547 zeros.
TEST(DloadPackets, CodeOnlyResetAndLongErase)
{
    auto req = std::make_unique<diag_req_type>();
    std::fill(std::begin(req->bytes), std::end(req->bytes), 0xEE);
    for (std::uint8_t code : {kInitialize, kEraseCode, kFinalize, kEraseData}) {
        EXPECT_EQ(BuildCodeOnly(*req, code), 1);
        EXPECT_EQ(req->bytes[0], code);
    }
    ASSERT_EQ(BuildReset(*req), 5);
    EXPECT_EQ(Sent(*req, 5), (std::vector<std::uint8_t>{0x0A, 0, 0, 0, 0}));
    ASSERT_EQ(BuildEraseDataLong(*req), 548);
    auto erase = Sent(*req, 548);
    EXPECT_EQ(erase[0], 0x25);
    EXPECT_TRUE(std::all_of(erase.begin() + 1, erase.end(), [](std::uint8_t b) { return b == 0; }));
}

// Each burn packet is 2054 bytes: code 0x23, a big-endian offset in bytes 1 to 4, a count byte,
// and 2048 data bytes padded with 0x1A. The count is the data length in 256-byte units, rounded
// up: 1 and 256 give 1, 257 gives 2, and 1000 gives 4.
TEST(DloadPackets, BurnBlockOffsetIsBigEndianAndTailIsPadded)
{
    struct Case {
        std::uint32_t offset;
        std::size_t length;
        std::uint8_t units;
    };
    const Case cases[] = {
        {0, 2048, 8}, {0x12345678, 2048, 8}, {0x800, 1, 1}, {0x1000, 256, 1}, {0x1800, 257, 2}, {0, 1000, 4},
    };
    auto req = std::make_unique<diag_req_type>();
    for (const auto& c : cases) {
        std::fill(std::begin(req->bytes), std::end(req->bytes), 0xEE);
        std::vector<std::uint8_t> block(c.length);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(i * 7 + 3);
        ASSERT_EQ(BuildBurn(*req, c.offset, block), 2054);
        EXPECT_EQ(req->bytes[0], 0x23);
        EXPECT_EQ(req->bytes[1], static_cast<std::uint8_t>(c.offset >> 24));
        EXPECT_EQ(req->bytes[2], static_cast<std::uint8_t>(c.offset >> 16));
        EXPECT_EQ(req->bytes[3], static_cast<std::uint8_t>(c.offset >> 8));
        EXPECT_EQ(req->bytes[4], static_cast<std::uint8_t>(c.offset));
        EXPECT_EQ(req->bytes[5], c.units) << c.length;
        for (std::size_t i = 0; i < 2048; ++i)
            ASSERT_EQ(req->bytes[6 + i], i < c.length ? block[i] : 0x1A) << c.length << " at " << i;
    }
    // A block longer than the data area is cut to it.
    std::vector<std::uint8_t> big(3000, 0x55);
    // 3000 bytes are cut to the 2048-byte data area, so the count is 8.
    EXPECT_EQ(BuildBurn(*req, 0, big), 2054);
    EXPECT_EQ(req->bytes[5], 8);
}

// The header is 20 bytes: the code, the address in little-endian order (0x01020304 goes out as 04
// 03 02 01), then blocks, pages per block and page size as little-endian words at bytes 7, 11 and
// 15.
TEST(DloadPackets, NandHeaderIsLittleEndian)
{
    auto req = std::make_unique<diag_req_type>();
    const NandGeometry g{4096, 32, 512};
    ASSERT_EQ(BuildNand(*req, kNandBlockCheck, 0x01020304, 1, g), 20);
    EXPECT_EQ(Sent(*req, 20), (std::vector<std::uint8_t>{0x34, 0x04, 0x03, 0x02, 0x01, 1, 0, 0x00, 0x10, 0, 0, 32, 0,
                                                         0, 0, 0x00, 0x02, 0, 0, 1}));
    // An empty geometry leaves those three words zero.
    ASSERT_EQ(BuildNand(*req, kNandInitialize, 0, 1, NandGeometry{}), 20);
    EXPECT_EQ(Sent(*req, 20), (std::vector<std::uint8_t>{0x30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    std::vector<std::uint8_t> record(528);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(i);
    // A page write is the 20-byte header followed by the 528-byte record, 548 bytes in all.
    // Address 0x4200 appears as 00 42 in bytes 1 and 2.
    ASSERT_EQ(BuildNandPageWrite(*req, 0x4200, 1, g, record), 548);
    EXPECT_EQ(req->bytes[0], 0x32);
    EXPECT_EQ(req->bytes[1], 0x00);
    EXPECT_EQ(req->bytes[2], 0x42);
    EXPECT_EQ(Sent(*req, 548).back(), static_cast<std::uint8_t>(527));
    EXPECT_TRUE(std::equal(record.begin(), record.end(), req->bytes + 20));
    // The last record of an image that ends inside it: the rest reads as erased flash.
    ASSERT_EQ(BuildNandPageWrite(*req, 0, 1, g, std::span(record).first(100)), 548);
    EXPECT_EQ(req->bytes[20 + 99], 99);
    EXPECT_EQ(req->bytes[20 + 100], 0xFF);
    EXPECT_EQ(req->bytes[547], 0xFF);
}

// The maker query is 0xFA followed by four zeros. The folder command is 0x59, 0x0D, a length byte
// and then the name: "mi_musica" gives 3 + 9 = 12 bytes, while a 300-character name is cut to 255,
// giving 258.
TEST(DloadPackets, HelperRequests)
{
    auto req = std::make_unique<diag_req_type>();
    std::fill(std::begin(req->bytes), std::end(req->bytes), 0xEE);
    ASSERT_EQ(BuildMakerQuery(*req, 0), 5);
    EXPECT_EQ(Sent(*req, 5), (std::vector<std::uint8_t>{0xFA, 0, 0, 0, 0}));
    ASSERT_EQ(BuildFolderCommand(*req, "mi_musica"), 12);
    EXPECT_EQ(Sent(*req, 12), (std::vector<std::uint8_t>{0x59, 0x0D, 9, 'm', 'i', '_', 'm', 'u', 's', 'i', 'c', 'a'}));
    const std::string longName(300, 'x');
    ASSERT_EQ(BuildFolderCommand(*req, longName), 258);
    EXPECT_EQ(req->bytes[2], 255);
}

// A 20-byte geometry reply yields 4096 blocks, 64 pages per block (byte 11) and 2048-byte pages
// (00 08 at bytes 15 and 16), but 18 bytes yield nothing. A bad-block reply needs byte 6 equal to
// 1. The maker parser rejects a reply cut to 6 bytes and one whose code is not 0xFA.
TEST(DloadPackets, Parsers)
{
    std::vector<std::uint8_t> geometry{0x30, 0, 0, 0, 0, 1, 0, 0x00, 0x10, 0, 0, 64, 0, 0, 0, 0x00, 0x08, 0, 0, 1};
    auto g = ParseNandGeometry(PacketReader(geometry.data(), geometry.size()));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->blocks, 4096u);
    EXPECT_EQ(g->pagesPerBlock, 64u);
    EXPECT_EQ(g->pageSize, 2048u);
    EXPECT_FALSE(ParseNandGeometry(PacketReader(geometry.data(), 18)));

    std::vector<std::uint8_t> check{0x34, 0, 0, 0, 0, 1, 1};
    EXPECT_TRUE(IsBadBlockReply(PacketReader(check.data(), check.size())));
    EXPECT_FALSE(IsBadBlockReply(PacketReader(check.data(), 6)));
    check[6] = 2;
    EXPECT_FALSE(IsBadBlockReply(PacketReader(check.data(), check.size())));

    std::vector<std::uint8_t> maker{0xFA, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(ParseMakerValue(PacketReader(maker.data(), maker.size())), 7u);
    EXPECT_FALSE(ParseMakerValue(PacketReader(maker.data(), 6)));
    maker[0] = 0x13;
    EXPECT_FALSE(ParseMakerValue(PacketReader(maker.data(), maker.size())));
}

// A block address is block × pagesPerBlock × pageSize, and a page adds page × pageSize: for block
// 3, page 5, that is 3·32·512 + 5·512 = 51712.
TEST(DloadPackets, NandAddressesAndUsableGeometry)
{
    const NandGeometry g{4096, 32, 512};
    EXPECT_EQ(NandBlockAddress(0, g), 0u);
    EXPECT_EQ(NandBlockAddress(2048, g), 2048u * 32 * 512);
    EXPECT_EQ(NandPageAddress(3, 5, g), 3u * 32 * 512 + 5 * 512);

    struct Case {
        NandGeometry g;
        bool usable;
    };
    // Any zero field is rejected, and so are 65537 blocks and 5000 pages per block. 65536 blocks
    // of 1024 pages of 64 bytes (2^32 bytes) pass, but the same geometry with 128-byte pages (2^33
    // bytes) does not.
    const Case cases[] = {
        {{4096, 32, 512}, true},     {{4096, 64, 2048}, true},   {{0, 32, 512}, false},
        {{4096, 0, 512}, false},     {{4096, 32, 0}, false},     {{65537, 1, 1}, false},
        {{4096, 5000, 512}, false},  {{65536, 1024, 64}, true},  {{65536, 1024, 128}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUsableGeometry(c.g), c.usable) << c.g.blocks << "/" << c.g.pagesPerBlock << "/" << c.g.pageSize;
}

} // namespace
} // namespace tn6200::dload
