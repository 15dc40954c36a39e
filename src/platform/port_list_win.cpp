/*
 * Lists the system's COM ports in two passes. ListInterfaces walks the present COM-port device
 * interfaces through SetupAPI and reads each device's PortName from its registry key, plus its
 * description and enumerator, which sets the USB flag. ListSerialMap then adds COM names from the
 * registry's serial map that the first pass did not list, with no description. The first pass must
 * run first, because the second skips duplicates by matching portName against what is already in
 * out. Both passes turn a COM name into a device path with DevicePathOf. CanOpen opens the port
 * with no sharing, so it succeeds only when nobody else holds it.
 */
#include "platform/port_list.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tn6200::platform {

namespace {

// The device interface class of COM ports.
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

std::string ErrText(const char* call, DWORD code)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed. (err=%lx)", call, static_cast<unsigned long>(code));
    return text;
}

struct DevInfoFree {
    // The set is kept as void* in the unique_ptr and cast back to HDEVINFO for release.
    void operator()(void* set) const { SetupDiDestroyDeviceInfoList(static_cast<HDEVINFO>(set)); }
};

std::string RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property)
{
    // The buffer is zeroed and one byte short of its size is passed, so the result stays
    // terminated. A missing property, or one that does not fit, gives an empty string.
    char buf[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &dev, property, &type, reinterpret_cast<BYTE*>(buf), sizeof buf - 1,
                                           nullptr))
        return {};
    return buf;
}

// A string value of an open key, bounded by the buffer.
std::string KeyString(HKEY key, const char* name)
{
    char buf[256] = {};
    DWORD type = 0;
    // One byte is held back for the terminator, and strnlen below stops at the buffer's end even
    // if the stored value lacks one.
    DWORD size = sizeof buf - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::string(buf, strnlen(buf, sizeof buf));
}

// For example, "COM5" becomes "\\.\COM5", the device-namespace form CreateFileA takes, which also
// reaches ports numbered 10 and up.
std::string DevicePathOf(const std::string& com) { return "\\\\.\\" + com; }

// The COM ports of the device interfaces that are present, with their descriptions.
void ListInterfaces(std::vector<ListedPort>& out)
{
    HDEVINFO raw = SetupDiGetClassDevsA(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (raw == INVALID_HANDLE_VALUE)
        throw PortListError(ErrText("SetupDiGetClassDevs", GetLastError()));
    std::unique_ptr<void, DevInfoFree> set(raw);
    // The index runs until the API reports ERROR_NO_MORE_ITEMS. Any other failure throws, and
    // records already appended stay in out.
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        if (!SetupDiEnumDeviceInterfaces(raw, nullptr, &kComPortInterface, i, &iface)) {
            const DWORD e = GetLastError();
            if (e == ERROR_NO_MORE_ITEMS)
                break;
            throw PortListError(ErrText("SetupDiEnumDeviceInterfaces", e));
        }
        SP_DEVINFO_DATA dev{};
        dev.cbSize = sizeof dev;
        DWORD needed = 0;
        // Called with no buffer only to fill dev, the device the interface belongs to; the
        // expected buffer-size failure is ignored.
        SetupDiGetDeviceInterfaceDetailA(raw, &iface, nullptr, 0, &needed, &dev);
        // A device whose registry key cannot be opened is skipped, not treated as a listing
        // failure.
        HKEY key = SetupDiOpenDevRegKey(raw, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const std::string com = KeyString(key, "PortName");
        RegCloseKey(key);
        // A name must be "COM" followed by at least one more character: "COM3" passes, "COM" and
        // "LPT1" do not.
        if (com.size() < 4 || com.compare(0, 3, "COM") != 0)
            continue; // a printer port or a device without a COM name
        ListedPort rec;
        rec.portName = com;
        rec.devicePath = DevicePathOf(com);
        rec.description = RegistryProperty(raw, dev, SPDRP_DEVICEDESC);
        const std::string enumerator = RegistryProperty(raw, dev, SPDRP_ENUMERATOR_NAME);
        // The enumerator is compared without regard to case; an empty one makes the port non-USB.
        rec.usb = _stricmp(enumerator.c_str(), "USB") == 0;
        out.push_back(std::move(rec));
    }
}

// The registry's serial map (HARDWARE\DEVICEMAP\SERIALCOMM): COM ports that no device interface
// names, such as those of older drivers, with no description.
void ListSerialMap(std::vector<ListedPort>& out)
{
    HKEY key = nullptr;
    // A missing or unopenable serial map adds nothing and raises no error.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        char name[256] = {};
        DWORD nameLen = sizeof name - 1;
        char value[64] = {};
        // The lengths are reset on each pass because RegEnumValueA overwrites them with what it
        // wrote.
        DWORD valueLen = sizeof value - 1;
        DWORD type = 0;
        const LONG r = RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(value), &valueLen);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        // Failing entries, for example a value too long for the buffers, and non-string values are
        // skipped while the walk goes on.
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string com(value, strnlen(value, sizeof value));
        if (com.size() < 4 || com.compare(0, 3, "COM") != 0)
            continue;
        // A COM name already listed by the interface pass, in any letter case, is not added twice.
        if (std::any_of(out.begin(), out.end(), [&](const ListedPort& p) { return _stricmp(p.portName.c_str(), com.c_str()) == 0; }))
            continue;
        ListedPort rec;
        rec.portName = com;
        rec.devicePath = DevicePathOf(com);
        out.push_back(std::move(rec));
    }
    RegCloseKey(key);
}

} // namespace

void SystemPortLister::List(std::vector<ListedPort>& out)
{
    // The interface pass runs first so its records, which carry descriptions, win over the map's
    // bare entries.
    ListInterfaces(out);
    ListSerialMap(out);
}

bool SystemPortLister::CanOpen(const std::string& devicePath)
{
    // A share mode of 0 asks for exclusive access, so a port another program has open fails here.
    HANDLE h = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

} // namespace tn6200::platform
