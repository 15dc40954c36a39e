#pragma once
// The in-memory backend: a cable between a PC-side port and an in-process peer (the virtual
// handset in unit tests). Everything the PC writes goes to the peer at once, with the PC side's
// line settings; what the peer sends arrives at a time on the shared clock, so a reply can come
// in pieces or late.
#include "platform/clock.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tn6200::platform {

class MemoryLine {
public:
    explicit MemoryLine(Clock& clock) : clock_(clock) {}

    // Peer side.
    using PcWriteHandler = std::function<void(const std::uint8_t*, std::size_t, const LineSettings&)>;
    void OnPcWrite(PcWriteHandler h) { onPcWrite_ = std::move(h); }
    // Bytes for the PC, arriving delayMs from now on the shared clock.
    void SendToPc(const std::uint8_t* data, std::size_t n, std::uint64_t delayMs = 0);

    // What the PC side has done to the line.
    const LineSettings& PcSettings() const { return settings_; }
    bool Dtr() const { return dtr_; }
    bool IsOpen() const { return open_; }
    int OpenCount() const { return openCount_; }
    std::uint64_t BytesFromPc() const { return bytesFromPc_; }

    // Make the next opens fail (a port that cannot be opened).
    void SetOpenFails(bool fails) { SetOpenFault(fails ? PortCondition::SystemError : PortCondition::Ok); }
    // Make the next opens fail in this way (Ok: opens succeed again).
    void SetOpenFault(PortCondition condition, int error = 0, std::string detail = {})
    {
        openFault_ = PortFault{condition, error, "memory line", std::move(detail)};
    }

    // The peer goes away afterMs from now, as a handset pulled out of its socket does: from
    // then on the open port's reads and writes fail as hung up, and the port cannot be opened
    // again until Reconnect.
    void HangUp(std::uint64_t afterMs = 0) { hangUpAt_ = clock_.NowMs() + afterMs; }
    void Reconnect() { hangUpAt_ = kNever; }
    // The peer says whether it is there (a handset that is off has no port): while it is not,
    // the line is hung up as above.
    void SetPresence(std::function<bool()> present) { present_ = std::move(present); }
    bool HungUp() const { return clock_.NowMs() >= hangUpAt_ || (present_ && !present_()); }

private:
    friend class MemorySerialPort;
    friend class MemorySerialOpener;
    struct Chunk {
        std::uint64_t at;
        std::vector<std::uint8_t> bytes;
    };

    Clock& clock_;
    PcWriteHandler onPcWrite_;
    std::deque<Chunk> toPc_;
    std::size_t headOffset_ = 0; // bytes of toPc_.front() already read
    LineSettings settings_{};
    bool dtr_ = false;
    bool open_ = false;
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};
    std::uint64_t hangUpAt_ = kNever;
    std::function<bool()> present_;
    PortFault openFault_;
    int openCount_ = 0;
    std::uint64_t bytesFromPc_ = 0;
};

class MemorySerialOpener : public SerialOpener {
public:
    void Attach(int portIndex, MemoryLine* line) { lines_[portIndex] = line; }
    std::unique_ptr<SerialPort> Open(int portIndex, PortFault& fault) override;

private:
    std::map<int, MemoryLine*> lines_;
};

} // namespace tn6200::platform
