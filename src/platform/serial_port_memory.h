#pragma once
// The in-memory backend: a cable between a PC-side port and an in-process peer (the virtual
// handset in unit tests). Everything the PC writes goes to the peer at once, with the PC side's
// line settings; what the peer sends arrives at a time on the shared clock, so a reply can come
// in pieces or late. A paced line (SetPacing) carries bytes as a serial line does instead: one
// after the other in each direction at its bit rate, each reaching the other end when its last
// bit has, and the PC's received bytes held back to the ticks of a USB adapter's latency timer.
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
    // Bytes for the PC, arriving delayMs from now on the shared clock (on a paced line: sent
    // delayMs from now, or once the bytes before them are out).
    void SendToPc(const std::uint8_t* data, std::size_t n, std::uint64_t delayMs = 0);
    // The time on the shared clock as the peer sees it: while it is handed bytes from the PC,
    // the time their last bit arrived (a paced line hands them over at the PC's next call).
    std::uint64_t PeerNowMs() const;

    // Pace the line: bitsPerSecond with 10 bits a byte (start, eight data bits, stop) in both
    // directions, whatever speed the PC side sets; received bytes reach the PC only at the
    // ticks of usbLatencyMs (0: as they arrive). bitsPerSecond 0: unpaced. Set before use.
    void SetPacing(std::uint32_t bitsPerSecond, std::uint32_t usbLatencyMs = 0)
    {
        bps_ = bitsPerSecond;
        usbLatencyMs_ = usbLatencyMs;
    }
    std::uint32_t LineRate() const { return bps_; }
    std::uint64_t BytesToPc() const { return bytesToPc_; }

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
        std::uint64_t at; // ms when its first byte can be read (unpaced: all of them)
        std::vector<std::uint8_t> bytes;
        std::uint64_t startNs = 0; // paced: when its first bit went on the line
        std::uint32_t bps = 0;     // paced: the line's rate; 0: every byte at `at`
    };
    // Bytes from the PC on their way to the peer (paced line).
    struct PeerChunk {
        std::uint64_t startNs;
        std::vector<std::uint8_t> bytes;
        LineSettings settings;
        std::size_t delivered = 0;
    };

    std::uint64_t NowNs() const;
    // Bytes of c the PC can read now.
    std::size_t Readable(const Chunk& c) const;
    // When byte k of c can be read (ms on the shared clock), and exactly (ns).
    std::uint64_t ReadableAtMs(const Chunk& c, std::size_t k) const;
    std::uint64_t ReadableAtNs(const Chunk& c, std::size_t k) const;
    // Hands the peer every byte that has arrived by now, in pieces that end at a frame's flag
    // or a command line's end, each at the time its last byte arrived.
    void DeliverToPeer();
    // When the next piece for the peer will have arrived (kNever: none on the way).
    std::uint64_t NextPeerPieceMs() const;
    void WriteToPeer(const std::uint8_t* buf, std::size_t n);

    Clock& clock_;
    PcWriteHandler onPcWrite_;
    std::deque<Chunk> toPc_;
    std::deque<PeerChunk> toPeer_;
    std::uint32_t bps_ = 0;
    std::uint32_t usbLatencyMs_ = 0;
    std::uint64_t toPcFreeNs_ = 0;
    std::uint64_t toPeerFreeNs_ = 0;
    static constexpr std::uint64_t kNoDelivery = ~std::uint64_t{0};
    std::uint64_t deliveringAtNs_ = kNoDelivery;
    // When the last byte the PC read reached it, and the clock's millisecond of that read: the
    // clock counts whole milliseconds, so a PC that answers at once starts its bytes then, not
    // at the next millisecond.
    std::uint64_t lastReadArrivalNs_ = 0;
    std::uint64_t lastReadAtMs_ = kNever;
    std::uint64_t bytesToPc_ = 0;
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
