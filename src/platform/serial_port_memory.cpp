#include "platform/serial_port_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tn6200::platform {

namespace {
constexpr std::uint64_t kNsPerMs = 1'000'000;
// Ten bits a byte, in nanoseconds times bits per second.
constexpr std::uint64_t kByteNsBps = 10'000'000'000ull;

// How long after a run's first bit went out byte k (from 0) of it has arrived.
std::uint64_t ByteEndNs(std::uint32_t bps, std::size_t k)
{
    return (static_cast<std::uint64_t>(k) + 1) * kByteNsBps / bps;
}
// Bytes of a run of n that have arrived `elapsed` after its first bit went out: those whose
// ByteEndNs is not after it (the same rounding, so a byte is there exactly when it is due).
std::size_t BytesArrived(std::uint32_t bps, std::uint64_t elapsedNs, std::size_t n)
{
    if (n == 0 || elapsedNs >= ByteEndNs(bps, n - 1))
        return n;
    return static_cast<std::size_t>(((elapsedNs + 1) * bps - 1) / kByteNsBps);
}
std::uint64_t CeilMs(std::uint64_t ns) { return (ns + kNsPerMs - 1) / kNsPerMs; }
} // namespace

std::uint64_t MemoryLine::NowNs() const { return clock_.NowMs() * kNsPerMs; }

std::uint64_t MemoryLine::PeerNowMs() const
{
    return deliveringAtNs_ != kNoDelivery ? deliveringAtNs_ / kNsPerMs : clock_.NowMs();
}

void MemoryLine::SendToPc(const std::uint8_t* data, std::size_t n, std::uint64_t delayMs)
{
    if (n == 0)
        return;
    bytesToPc_ += n;
    if (bps_ != 0) {
        // Sent once the bytes before them are out; the peer's time is that of the request
        // it answers.
        const std::uint64_t base = (deliveringAtNs_ != kNoDelivery ? deliveringAtNs_ : NowNs()) + delayMs * kNsPerMs;
        const std::uint64_t start = std::max(base, toPcFreeNs_);
        toPcFreeNs_ = start + ByteEndNs(bps_, n - 1);
        toPc_.push_back(Chunk{start / kNsPerMs, std::vector<std::uint8_t>(data, data + n), start, bps_});
        return;
    }
    Chunk c{clock_.NowMs() + delayMs, std::vector<std::uint8_t>(data, data + n)};
    // Keep arrival order by time; a later chunk never overtakes an earlier one.
    if (!toPc_.empty() && toPc_.back().at > c.at)
        c.at = toPc_.back().at;
    toPc_.push_back(std::move(c));
}

std::size_t MemoryLine::Readable(const Chunk& c) const
{
    if (c.bps == 0)
        return c.at <= clock_.NowMs() ? c.bytes.size() : 0;
    // The adapter hands over what it holds at each tick of its latency timer.
    std::uint64_t edge = NowNs();
    if (usbLatencyMs_ > 0) {
        const std::uint64_t tick = usbLatencyMs_ * kNsPerMs;
        edge = edge / tick * tick;
    }
    return edge < c.startNs ? 0 : BytesArrived(c.bps, edge - c.startNs, c.bytes.size());
}

std::uint64_t MemoryLine::ReadableAtNs(const Chunk& c, std::size_t k) const
{
    if (c.bps == 0)
        return c.at * kNsPerMs;
    std::uint64_t at = c.startNs + ByteEndNs(c.bps, k);
    if (usbLatencyMs_ > 0) {
        const std::uint64_t tick = usbLatencyMs_ * kNsPerMs;
        at = (at + tick - 1) / tick * tick;
    }
    return at;
}

std::uint64_t MemoryLine::ReadableAtMs(const Chunk& c, std::size_t k) const { return CeilMs(ReadableAtNs(c, k)); }

namespace {
// Where a piece for the peer ends: after a frame's flag or a command line's end.
bool EndsPiece(std::uint8_t b) { return b == 0x7E || b == '\r'; }
} // namespace

void MemoryLine::WriteToPeer(const std::uint8_t* buf, std::size_t n)
{
    // A write in the millisecond of the last read follows that read at once.
    const std::uint64_t now = clock_.NowMs() == lastReadAtMs_ ? std::min(NowNs(), lastReadArrivalNs_) : NowNs();
    const std::uint64_t start = std::max(now, toPeerFreeNs_);
    toPeerFreeNs_ = start + ByteEndNs(bps_, n - 1);
    toPeer_.push_back(PeerChunk{start, std::vector<std::uint8_t>(buf, buf + n), settings_});
    DeliverToPeer();
}

void MemoryLine::DeliverToPeer()
{
    const std::uint64_t now = NowNs();
    while (!toPeer_.empty()) {
        PeerChunk& c = toPeer_.front();
        const std::size_t arrived = now < c.startNs ? 0 : BytesArrived(bps_, now - c.startNs, c.bytes.size());
        while (c.delivered < arrived) {
            std::size_t end = c.delivered;
            while (end < arrived && !EndsPiece(c.bytes[end]))
                ++end;
            end = std::min(end + 1, arrived);
            // The peer takes the piece at the time its last byte arrived.
            deliveringAtNs_ = c.startNs + ByteEndNs(bps_, end - 1);
            const std::size_t from = c.delivered;
            c.delivered = end;
            if (onPcWrite_ && !HungUp())
                onPcWrite_(c.bytes.data() + from, end - from, c.settings);
            deliveringAtNs_ = kNoDelivery;
        }
        if (c.delivered < c.bytes.size())
            return;
        toPeer_.pop_front();
    }
}

std::uint64_t MemoryLine::NextPeerPieceMs() const
{
    if (toPeer_.empty())
        return kNever;
    const PeerChunk& c = toPeer_.front();
    std::size_t end = c.delivered;
    while (end + 1 < c.bytes.size() && !EndsPiece(c.bytes[end]))
        ++end;
    return CeilMs(c.startNs + ByteEndNs(bps_, end));
}

class MemorySerialPort : public SerialPort {
public:
    explicit MemorySerialPort(MemoryLine& line) : line_(line) { line_.open_ = true; }
    ~MemorySerialPort() override { line_.open_ = false; }

    bool Apply(const LineSettings& s) override
    {
        line_.settings_ = s;
        return true;
    }
    bool SetDtr(bool on) override
    {
        line_.dtr_ = on;
        return true;
    }
    void Purge() override
    {
        line_.DeliverToPeer();
        // Only what has already arrived is discarded; bytes still on their way come later.
        while (!line_.toPc_.empty()) {
            auto& c = line_.toPc_.front();
            const std::size_t arrived = line_.Readable(c);
            if (arrived < c.bytes.size()) {
                line_.headOffset_ = std::max(line_.headOffset_, arrived);
                break;
            }
            line_.toPc_.pop_front();
            line_.headOffset_ = 0;
        }
    }
    int Queued() override
    {
        if (Gone())
            return -1;
        line_.DeliverToPeer();
        std::size_t n = 0;
        bool first = true;
        for (const auto& c : line_.toPc_) {
            const std::size_t arrived = line_.Readable(c);
            const std::size_t taken = first ? line_.headOffset_ : 0;
            n += arrived > taken ? arrived - taken : 0;
            first = false;
            if (arrived < c.bytes.size())
                break;
        }
        return static_cast<int>(std::min<std::size_t>(n, 1 << 30));
    }
    int Read(std::uint8_t* buf, int max) override
    {
        if (Gone())
            return -1;
        line_.DeliverToPeer();
        int got = 0;
        while (got < max && !line_.toPc_.empty()) {
            auto& c = line_.toPc_.front();
            const std::size_t arrived = line_.Readable(c);
            if (arrived <= line_.headOffset_)
                break;
            const std::size_t avail = arrived - line_.headOffset_;
            const std::size_t take = std::min<std::size_t>(avail, static_cast<std::size_t>(max - got));
            std::memcpy(buf + got, c.bytes.data() + line_.headOffset_, take);
            got += static_cast<int>(take);
            line_.headOffset_ += take;
            if (c.bps != 0) {
                line_.lastReadArrivalNs_ = line_.ReadableAtNs(c, line_.headOffset_ - 1);
                line_.lastReadAtMs_ = line_.clock_.NowMs();
            }
            if (line_.headOffset_ == c.bytes.size()) {
                line_.toPc_.pop_front();
                line_.headOffset_ = 0;
            }
        }
        return got;
    }
    int Write(const std::uint8_t* buf, int count, int) override
    {
        if (count <= 0)
            return 0;
        if (Gone())
            return 0;
        line_.bytesFromPc_ += static_cast<std::uint64_t>(count);
        if (line_.bps_ != 0)
            line_.WriteToPeer(buf, static_cast<std::size_t>(count));
        else if (line_.onPcWrite_)
            line_.onPcWrite_(buf, static_cast<std::size_t>(count), line_.settings_);
        return count;
    }
    bool WaitReadable(int ms) override
    {
        if (Gone())
            return false;
        if (Queued() > 0)
            return true;
        // As a wait on a real line: it ends when the next bytes arrive or the peer goes away;
        // on a paced line also when bytes reach the peer, which may answer.
        const auto now = line_.clock_.NowMs();
        std::uint64_t until = now + static_cast<std::uint64_t>(ms > 0 ? ms : 0);
        if (!line_.toPc_.empty())
            until = std::min(until, line_.ReadableAtMs(line_.toPc_.front(), line_.headOffset_));
        until = std::min(until, line_.NextPeerPieceMs());
        until = std::min(until, line_.hangUpAt_);
        if (until > now)
            line_.clock_.SleepMs(static_cast<int>(until - now));
        line_.DeliverToPeer();
        return true;
    }
    const PortFault& Fault() const override { return fault_; }
    std::string Name() const override { return "memory line"; }

private:
    // A hung-up peer fails every call as a hung-up terminal does (EIO).
    bool Gone()
    {
        const bool gone = line_.HungUp();
        if (gone && fault_.condition == PortCondition::Ok)
            fault_ = FaultOf(EIO, Name());
        return gone;
    }

    MemoryLine& line_;
    PortFault fault_;
};

std::unique_ptr<SerialPort> MemorySerialOpener::Open(int portIndex, PortFault& fault)
{
    fault = PortFault{};
    fault.device = "COM" + std::to_string(portIndex + 1);
    auto it = lines_.find(portIndex);
    if (it == lines_.end() || it->second == nullptr) {
        fault.condition = PortCondition::NotFound;
        fault.detail = "no such port";
        return nullptr;
    }
    MemoryLine& line = *it->second;
    if (line.openFault_.condition != PortCondition::Ok) {
        fault.condition = line.openFault_.condition;
        fault.error = line.openFault_.error;
        fault.detail = line.openFault_.detail.empty() && fault.error == 0 ? "the port cannot be opened"
                                                                          : line.openFault_.detail;
        return nullptr;
    }
    if (line.HungUp()) {
        fault.condition = PortCondition::NotFound;
        fault.error = ENOENT;
        return nullptr;
    }
    if (line.open_) {
        fault.condition = PortCondition::Busy;
        return nullptr;
    }
    ++line.openCount_;
    return std::make_unique<MemorySerialPort>(line);
}

} // namespace tn6200::platform
