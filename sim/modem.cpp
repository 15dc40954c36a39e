// Modem mode: the handset's USB modem port answers AT commands.
#include "sim/virtual_handset.h"

namespace tn6200::sim {

void InstallModem(VirtualHandset& h)
{
    h.OnAt("AT", [](VirtualHandset&, const std::string&) { return std::string("OK\r\n"); });
}

} // namespace tn6200::sim
