// Arbitrary request sequences into a fresh virtual handset, as the PC would send them. The first
// byte picks the mode the handset starts in and a few of its settings; then each request is a
// length byte and its bytes. Bit 7 of the length byte: the bytes are sent as they stand, else
// framed; its low bits give the length, or 0x7E: a 16-bit length follows (low byte first), 0x7F:
// the rest of the input. Half a second passes between requests, so restarts end.
#include "sim/virtual_handset.h"
#include "transport/hdlc.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200;
    if (size == 0)
        return 0;
    const std::uint8_t setup = data[0];
    sim::HandsetConfig cfg;
    cfg.startMode = setup % 3 == 0 ? sim::Mode::Dm : setup % 3 == 1 ? sim::Mode::Modem : sim::Mode::Download;
    cfg.strictBaud = (setup & 0x04) != 0;
    cfg.makerAtOnly = (setup & 0x08) != 0;
    cfg.prlSmallBlocks = (setup & 0x10) != 0;
    cfg.calibrated = (setup & 0x20) == 0;
    cfg.offlineIgnored = (setup & 0x40) != 0;
    cfg.restartMode = (setup & 0x80) != 0 ? sim::Mode::Modem : sim::Mode::Dm;
    cfg.restartMs = 1000;
    cfg.efs.defaultTree = false;
    cfg.nandBlocks = 64;
    cfg.nandPagesPerBlock = 4;
    cfg.nandPageSize = 512;
    cfg.nandBadBlocks = {3, 7};
    cfg.flashKeepBytes = 1u << 16;

    sim::VirtualHandset handset(cfg);
    std::uint64_t now = 1;
    handset.SetClock([&now] { return now; });
    std::size_t answered = 0;
    handset.SetOutput([&answered](const std::uint8_t*, std::size_t n) { answered += n; });

    std::vector<std::uint8_t> frame;
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t head = data[at++];
        std::size_t want = head & 0x7Fu;
        if (want == 0x7E && size - at >= 2) {
            want = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
            at += 2;
        } else if (want >= 0x7E) {
            want = size - at;
        }
        const std::size_t n = want < size - at ? want : size - at;
        const std::uint8_t* request = data + at;
        at += n;
        if ((head & 0x80) != 0) {
            handset.Receive(request, n, 38400);
        } else {
            frame.resize(hdlc::MaxEncodedSize(n));
            frame.resize(hdlc::Encode(request, n, frame.data(), frame.size()));
            handset.Receive(frame.data(), frame.size(), handset.DmBaud());
        }
        now += 500;
    }
    return 0;
}
