// DM mode core: version, serial number and status queries.
#include "sim/virtual_handset.h"

namespace tn6200::sim {

namespace {

// Version query reply: code, compile date (11) and time (8), release date (11) and time (8),
// the software directory name (8, at offset 39; after a download the flashed image's, see
// sim/test_image.h), then station class, protocol revision,
// model, firmware revision (16 bits), slot cycle index and hardware versions.
Reply Version(VirtualHandset& h, const Reader&)
{
    Writer w;
    w.U8(0x00)
        .Text("Nov 03 2026", 11)
        .Text("10:42:17", 8)
        .Text("Nov 03 2026", 11)
        .Text("10:42:17", 8)
        .Text(h.State().flash.runningDir.empty() ? h.Config().versionDir : h.State().flash.runningDir, 8, ' ')
        .U8(0x2A)  // station class mark
        .U8(6)     // protocol revision
        .U8(0x5C)  // model
        .U16(0x0103)
        .U8(2)     // slot cycle index
        .U8(1)
        .U8(0);
    return w.Take();
}

Reply Esn(VirtualHandset& h, const Reader&)
{
    Writer w;
    w.U8(0x01).U32(h.Config().esn);
    return w.Take();
}

// Status query reply: the RF mode word at offset 8 and the receive state at offset 32.
Reply Status(VirtualHandset& h, const Reader&)
{
    const auto& s = h.State().status;
    Writer w;
    w.U8(0x0C).U8(0).U8(0).U8(0).U32(h.Config().esn);
    w.U16(s.rfMode); // offset 8
    w.Zeros(22);     // offsets 10..31
    w.U16(s.rxState); // offset 32
    w.Zeros(24);
    return w.Take();
}

} // namespace

void InstallDmCore(VirtualHandset& h)
{
    h.OnCommand(0x00, Version);
    h.OnCommand(0x01, Esn);
    h.OnCommand(0x0C, Status);
}

} // namespace tn6200::sim
