// Arbitrary bytes through the download engine's reply parsers and the image header, and as
// frames into the handset's download mode (NOR and NAND commands, small NAND geometry).
#include "download/dload_packets.h"
#include "download/image.h"
#include "sim/test_image.h"
#include "sim/virtual_handset.h"
#include "transport/hdlc.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200;
    const PacketReader rsp(data, size);
    (void)dload::ParseNandGeometry(rsp);
    (void)dload::IsBadBlockReply(rsp);
    (void)dload::ParseMakerValue(rsp);
    (void)image::ParseCheckHeader(std::span(data, size));
    (void)sim::ImageLabel(std::span(data, size));

    static sim::VirtualHandset* handset = [] {
        sim::HandsetConfig cfg;
        cfg.nandBlocks = 64;
        cfg.nandPagesPerBlock = 4;
        cfg.nandPageSize = 512;
        cfg.nandBadBlocks = {3, 7};
        cfg.restartMs = 0;
        cfg.flashKeepBytes = 1u << 16;
        auto* h = new sim::VirtualHandset(cfg);
        h->SetClock([] { return std::uint64_t{0}; });
        return h;
    }();
    handset->SetMode(sim::Mode::Download);
    std::vector<std::uint8_t> frame(hdlc::MaxEncodedSize(size) + 1);
    const std::size_t n = hdlc::Encode(data, size, frame.data(), frame.size());
    handset->Receive(frame.data(), n, 115200);
    return 0;
}
