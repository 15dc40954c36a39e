#pragma once
// One serial port: its settings, the fixed line discipline, non-blocking reads of what is
// queued, bounded writes, DTR and purge, and the settings kept in the host's profile.
#include "tn6200/export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tn6200 {
namespace platform {
class SerialPort;
struct Environment;
struct PortFault;
enum class PortCondition : int;
} // namespace platform

struct COMM_SETTINGS {
    std::uint32_t dwBaudRate = 38400;
    std::uint8_t byDataBits = 8;
    std::uint8_t byParity = 0;
    int nPort = 0;
    int bRtsCts = 1;
    std::uint8_t byStopBits = 0;
    int bXonXoff = 1;
    int bDtrDsr = 1;
};

// The device control block: the line settings last applied.
struct COMM_DCB {
    enum : std::uint8_t { kDtrDisable = 0, kDtrEnable = 1, kDtrHandshake = 2 };
    enum : std::uint8_t { kRtsDisable = 0, kRtsEnable = 1, kRtsHandshake = 2, kRtsToggle = 3 };
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    std::uint8_t fDtrControl = kDtrEnable;
    std::uint8_t fRtsControl = kRtsEnable;
    bool fOutxDsrFlow = false;
    bool fOutxCtsFlow = false;
    bool fOutX = false;
    bool fInX = false;
    bool fBinary = true;
    bool fParity = true;
    char EvtChar = 0x7E;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
};

class TN6200_API CCommPort {
public:
    // The settings tables that the profile stores indices into.
    static constexpr int kBaudCount = 15;
    static const std::uint32_t kBaudTable[kBaudCount];
    static const std::uint8_t kDataBitsTable[5];
    static const std::uint8_t kParityTable[5];
    static const std::uint8_t kStopBitsTable[3];
    static constexpr int kPortCount = 256;
    // Reverse lookups: the index of a value, or -1.
    static int BaudIndex(std::uint32_t baud);
    static int DataBitsIndex(std::uint8_t bits);
    static int ParityIndex(std::uint8_t parity);
    static int StopBitsIndex(std::uint8_t stop);
    static int PortIndexOf(int port);
    // "COM1".."COM9", then "\\.\COM10".."\\.\COM256"; empty outside 0..255.
    static std::string PortName(int index);

    // env: the platform services; nullptr takes the process's default services.
    explicit CCommPort(platform::Environment* env = nullptr);
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    virtual int IsOpen() { return m_bOpen; }
    void SelectPort(int index);
    int Open();
    void Close();
    int ConfigureDcb(std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits, int flags);
    int SetDtr(int on);
    void Purge();
    int ReadAvailable(std::uint8_t* buffer, int max);
    int Write(const std::uint8_t* buffer, int count);
    void LoadSettings();
    void SaveSettings();

    // Why the last Open failed, in words (for the operator).
    const std::string& OpenError() const { return m_strOpenError; }
    platform::Environment& Env() const { return *m_pEnv; }

    // The line's condition: why the last open, read, write or setting failed, kept until the
    // port is opened again (or ClearLineCondition). A failed reopen of a device that went
    // away with its line keeps the loss as the cause.
    platform::PortCondition LineCondition() const { return m_lineCondition; }
    // The condition in words for the operator, e.g. "handset disconnected (/dev/ttyUSB0:
    // Input/output error)"; empty while nothing went wrong.
    const std::string& LineCause() const { return m_strLineCause; }
    // 1 once the line hung up or its device went away: reads and writes do nothing and every
    // exchange fails at once until the port is opened again.
    int LineLost() const { return m_bLineLost; }
    // Forget the condition (a new job begins).
    void ClearLineCondition();

    COMM_SETTINGS m_Settings;
    int m_nPort = 0;
    int m_bOpen = 0;
    COMM_DCB m_dcb;
    int m_bOpenFailed = 0;

protected:
    // Takes over the port's fault after a call failed; true when the line is gone.
    bool NoteLineFault();
    // Waits up to ms for input (on the clock when no port is open); false when the line is gone.
    bool WaitForInput(int ms);

    platform::Environment* m_pEnv;
    std::unique_ptr<platform::SerialPort> m_pPort;
    std::string m_strOpenError;

private:
    void SetLineFault(const platform::PortFault& fault);

    platform::PortCondition m_lineCondition{};
    std::string m_strLineCause;
    int m_bLineLost = 0;
};

} // namespace tn6200
