// Modem mode: the handset's USB modem port answers AT commands, among them the two ways into
// DM mode: the chipset's AT$QCDMR (DM speed) and AT$QCDMG, and the maker's AT$ZKDMGO.
#include "sim/virtual_handset.h"

#include <cstdlib>

namespace tn6200::sim {

namespace {
const std::string kOk = "OK\r\n";
const std::string kError = "ERROR\r\n";

// AT$QCDMR=<speed>: the speed DM mode will run at.
std::string SetDmRate(VirtualHandset& h, const std::string& line)
{
    if (h.Config().makerAtOnly)
        return kError;
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return kError;
    char* end = nullptr;
    const unsigned long baud = std::strtoul(line.c_str() + eq + 1, &end, 10);
    if (end == line.c_str() + eq + 1 || *end != '\0' || (baud != 38400 && baud != 57600 && baud != 115200))
        return kError;
    h.SetDmBaud(static_cast<std::uint32_t>(baud));
    return kOk;
}

// AT$QCDMG: DM mode at the DM speed.
std::string EnterDm(VirtualHandset& h, const std::string&)
{
    if (h.Config().makerAtOnly)
        return kError;
    h.SetMode(Mode::Dm);
    return kOk;
}

// AT$ZKDMGO: DM mode at 38400 bit/s.
std::string MakerEnterDm(VirtualHandset& h, const std::string&)
{
    h.SetDmBaud(38400);
    h.SetMode(Mode::Dm);
    return kOk;
}
} // namespace

void InstallModem(VirtualHandset& h)
{
    h.OnAt("AT", [](VirtualHandset&, const std::string&) { return kOk; });
    h.OnAt("AT$QCDMR", SetDmRate);
    h.OnAt("AT$QCDMG", EnterDm);
    h.OnAt("AT$ZKDMGO", MakerEnterDm);
}

} // namespace tn6200::sim
