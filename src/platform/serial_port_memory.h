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
    void SetOpenFails(bool fails) { openFails_ = fails; }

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
    bool openFails_ = false;
    int openCount_ = 0;
    std::uint64_t bytesFromPc_ = 0;
};

class MemorySerialOpener : public SerialOpener {
public:
    void Attach(int portIndex, MemoryLine* line) { lines_[portIndex] = line; }
    std::unique_ptr<SerialPort> Open(int portIndex, std::string& reason) override;

private:
    std::map<int, MemoryLine*> lines_;
};

} // namespace tn6200::platform
