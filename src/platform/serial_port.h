#pragma once
// One open serial line. The transport above sees only this interface; the POSIX backend drives
// a real tty (or a pseudo-terminal), the memory backend joins the PC side directly to an
// in-process peer such as the virtual handset.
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

// What went wrong on the line, classified once where the system call failed.
enum class PortCondition {
    Ok,
    DeviceLost,   // the device went away (unplugged handset)
    Disconnected, // the other end hung up
    SystemError,  // anything else; the errno is kept in the description
};

const char* ConditionName(PortCondition c);

class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool Apply(const LineSettings& settings) = 0;
    // Raise or drop DTR; false when the device refuses (a pseudo-terminal has no DTR).
    virtual bool SetDtr(bool on) = 0;
    // Discard everything queued in both directions.
    virtual void Purge() = 0;
    // Bytes waiting to be read; negative when the line failed.
    virtual int Queued() = 0;
    // Read up to max of the queued bytes without waiting; negative when the line failed.
    virtual int Read(std::uint8_t* buf, int max) = 0;
    // Write all bytes, waiting at most timeoutMs for the driver to take them; the count written.
    virtual int Write(const std::uint8_t* buf, int count, int timeoutMs) = 0;
    // Wait up to ms for input to arrive (returns at once when some is there).
    virtual void WaitReadable(int ms) = 0;
    virtual PortCondition Condition() const = 0;
    virtual std::string Describe() const = 0;
};

// Opens the port with a given index (0 = COM1).
class SerialOpener {
public:
    virtual ~SerialOpener() = default;
    // nullptr on failure, with the reason in words.
    virtual std::unique_ptr<SerialPort> Open(int portIndex, std::string& reason) = 0;
};

} // namespace tn6200::platform
