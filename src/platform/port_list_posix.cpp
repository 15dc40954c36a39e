/*
 * Lists serial ports through libserialport and converts each entry into a ListedPort with its
 * name, description and USB flag. The list is freed by a unique_ptr deleter, so a throw from
 * push_back still releases it. CanOpen opens the device the way the serial backend does.
 */
#include "platform/port_list.h"

#include "platform/serial_port_posix.h"

#include <cstdio>
#include <libserialport.h>
#include <memory>

namespace tn6200::platform {

namespace {
struct PortListFree {
    void operator()(sp_port** list) const { sp_free_port_list(list); }
};

std::string ErrText(const char* call, long code)
{
    char text[96];
    // The code is printed in hex, e.g. "sp_list_ports failed. (err=2)".
    std::snprintf(text, sizeof text, "%s failed. (err=%lx)", call, static_cast<unsigned long>(code));
    return text;
}
} // namespace

void SystemPortLister::List(std::vector<ListedPort>& out)
{
    sp_port** raw = nullptr;
    if (sp_list_ports(&raw) != SP_OK) {
        // A list handed back with the failure is freed before throwing.
        if (raw != nullptr)
            sp_free_port_list(raw);
        throw PortListError(ErrText("sp_list_ports", sp_last_error_code()));
    }
    // Released on every way out, the throwing ones included.
    std::unique_ptr<sp_port*, PortListFree> list(raw);
    for (sp_port** p = list.get(); *p != nullptr; ++p) {
        const char* name = sp_get_port_name(*p);
        // Entries without a name cannot be opened, so they are skipped rather than listed.
        if (name == nullptr || *name == '\0')
            continue;
        ListedPort rec;
        rec.devicePath = name;
        if (const char* d = sp_get_port_description(*p))
            rec.description = d;
        rec.usb = sp_get_port_transport(*p) == SP_TRANSPORT_USB;
        out.push_back(std::move(rec));
    }
}

bool SystemPortLister::CanOpen(const std::string& devicePath)
{
    PortFault fault;
    // The fault's reason is discarded; only whether the open succeeded matters.
    return OpenPosixSerial(devicePath, fault) != nullptr;
}

} // namespace tn6200::platform
