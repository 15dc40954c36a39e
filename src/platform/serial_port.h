#pragma once
// One open serial line. The transport above sees only this interface; the POSIX backend drives
// a real tty (or a pseudo-terminal), the memory backend joins the PC side directly to an
// in-process peer such as the virtual handset.
#include "platform/port_fault.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tn6200::platform {

struct LineSettings {
    std::uint32_t baud = 38400;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0; // 0 one, 1 one and a half, 2 two
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool Apply(const LineSettings& settings) = 0;
    // Raise or drop DTR; false when the device refuses (a pseudo-terminal has no DTR).
    virtual bool SetDtr(bool on) = 0;
    // Discard everything queued in both directions.
    virtual void Purge() = 0;
    // Bytes waiting to be read; negative when the line failed (Fault says why).
    virtual int Queued() = 0;
    // Read up to max of the queued bytes without waiting; negative when the line failed.
    virtual int Read(std::uint8_t* buf, int max) = 0;
    // Write all bytes, waiting at most timeoutMs for the driver to take them; the count
    // written (fewer when the line failed or the time ran out).
    virtual int Write(const std::uint8_t* buf, int count, int timeoutMs) = 0;
    // Wait up to ms for input to arrive (returns at once when some is there); false when the
    // line hung up or failed, which no later wait undoes.
    virtual bool WaitReadable(int ms) = 0;
    // The last failure of a call on this port (condition Ok while there was none); once the
    // line hung up or its device went away, that stays.
    virtual const PortFault& Fault() const = 0;
    // The device's name for messages.
    virtual std::string Name() const = 0;
};

// Opens the port with a given index (0 = COM1).
class SerialOpener {
public:
    virtual ~SerialOpener() = default;
    // nullptr on failure, with what went wrong in fault.
    virtual std::unique_ptr<SerialPort> Open(int portIndex, PortFault& fault) = 0;
    // The device behind a port index, for the operator to see, when it is not simply that COM
    // port; "" otherwise.
    virtual std::string DeviceName(int /*portIndex*/) const { return {}; }
};

class ProfileStore;

// The system's serial ports by index (serial_port_posix.cpp, serial_port_win.cpp): the profile's
// port map names the device of a COM number; on Windows a COM number without an entry is that
// COM port itself.
std::unique_ptr<SerialOpener> MakeSystemSerialOpener(ProfileStore* profile);

} // namespace tn6200::platform
