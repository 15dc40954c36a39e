#include "platform/serial_port_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tn6200::platform {

void MemoryLine::SendToPc(const std::uint8_t* data, std::size_t n, std::uint64_t delayMs)
{
    if (n == 0)
        return;
    Chunk c{clock_.NowMs() + delayMs, std::vector<std::uint8_t>(data, data + n)};
    // Keep arrival order by time; a later chunk never overtakes an earlier one.
    if (!toPc_.empty() && toPc_.back().at > c.at)
        c.at = toPc_.back().at;
    toPc_.push_back(std::move(c));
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
        // Only what has already arrived is discarded; bytes still on their way come later.
        const auto now = line_.clock_.NowMs();
        while (!line_.toPc_.empty() && line_.toPc_.front().at <= now) {
            line_.toPc_.pop_front();
            line_.headOffset_ = 0;
        }
    }
    int Queued() override
    {
        if (Gone())
            return -1;
        const auto now = line_.clock_.NowMs();
        std::size_t n = 0;
        bool first = true;
        for (const auto& c : line_.toPc_) {
            if (c.at > now)
                break;
            n += c.bytes.size() - (first ? line_.headOffset_ : 0);
            first = false;
        }
        return static_cast<int>(std::min<std::size_t>(n, 1 << 30));
    }
    int Read(std::uint8_t* buf, int max) override
    {
        if (Gone())
            return -1;
        const auto now = line_.clock_.NowMs();
        int got = 0;
        while (got < max && !line_.toPc_.empty() && line_.toPc_.front().at <= now) {
            auto& c = line_.toPc_.front();
            const std::size_t avail = c.bytes.size() - line_.headOffset_;
            const std::size_t take = std::min<std::size_t>(avail, static_cast<std::size_t>(max - got));
            std::memcpy(buf + got, c.bytes.data() + line_.headOffset_, take);
            got += static_cast<int>(take);
            line_.headOffset_ += take;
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
        if (line_.onPcWrite_)
            line_.onPcWrite_(buf, static_cast<std::size_t>(count), line_.settings_);
        return count;
    }
    bool WaitReadable(int ms) override
    {
        if (Gone())
            return false;
        if (Queued() > 0)
            return true;
        // As a wait on a real line: it ends when the next bytes arrive or the peer goes away.
        const auto now = line_.clock_.NowMs();
        std::uint64_t until = now + static_cast<std::uint64_t>(ms > 0 ? ms : 0);
        if (!line_.toPc_.empty())
            until = std::min(until, line_.toPc_.front().at);
        until = std::min(until, line_.hangUpAt_);
        if (until > now)
            line_.clock_.SleepMs(static_cast<int>(until - now));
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
