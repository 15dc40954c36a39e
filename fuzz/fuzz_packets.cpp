// Arbitrary replies through every parser of the phone command layer.
#include "phone/packets.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tn6200;
    const PacketReader rsp(data, size);
    (void)packets::ParseVersionText(rsp);
    // IsOfflineState is only tried on a status that parsed.
    if (auto s = packets::ParseStatus(rsp))
        (void)packets::IsOfflineState(*s);
    (void)packets::ParseSpcDigits(rsp);
    (void)packets::IsSpcAccepted(rsp);
    (void)packets::ParseNvItem(rsp, packets::kNvRead);
    (void)packets::ParseNvItem(rsp, packets::kNvWrite);
    if (auto b = packets::ParsePrlRead(rsp)) {
        // XORing every byte into a volatile keeps the whole PRL block read, so the loop is not
        // dropped.
        volatile std::uint8_t sink = 0;
        for (std::uint8_t c : b->data)
            sink = sink ^ c;
    }
    // The reason name is looked up only from a reply that parsed as a NAK.
    if (auto n = packets::ParseNak(rsp))
        (void)packets::NakReasonName(n->lsb);
    (void)packets::RejectionName(packets::CheckRejection(rsp));
    return 0;
}
