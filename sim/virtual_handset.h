#pragma once
// The virtual handset: consumes the bytes the PC writes and produces what a handset of this
// model sends back. Modem mode answers AT commands; DM mode answers diagnostic request frames
// at its own speed; download mode answers the flash-download protocol. Each subsystem of the
// handset registers its command handlers and keeps its state in HandsetState.
#include "sim/handset_config.h"
#include "sim/handset_state.h"
#include "sim/packet.h"
#include "transport/hdlc.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tn6200::sim {

class VirtualHandset;

// Answers one request; std::nullopt sends nothing back.
using Reply = std::optional<std::vector<std::uint8_t>>;
using CommandHandler = std::function<Reply(VirtualHandset&, const Reader&)>;
// Answers one AT command line (without its carriage return); the text to send back.
using AtHandler = std::function<std::string(VirtualHandset&, const std::string&)>;

class VirtualHandset {
public:
    using Output = std::function<void(const std::uint8_t*, std::size_t)>;
    using NowFn = std::function<std::uint64_t()>;

    explicit VirtualHandset(HandsetConfig config = {});

    // Where the handset's bytes go, and the clock it keeps time by (milliseconds).
    void SetOutput(Output out) { output_ = std::move(out); }
    void SetClock(NowFn now) { now_ = std::move(now); }
    std::uint64_t Now() const { return now_(); }

    // Bytes from the PC, sent at the PC side's speed.
    void Receive(const std::uint8_t* data, std::size_t n, std::uint32_t pcBaud);

    Mode CurrentMode() const { return mode_; }
    void SetMode(Mode m);
    std::uint32_t DmBaud() const { return dmBaud_; }
    void SetDmBaud(std::uint32_t baud) { dmBaud_ = baud; }
    // Silent until the given time (a restart); then back in mode m.
    void GoSilentUntil(std::uint64_t until, Mode then);
    // Its port gone from one time until another (a handset that switched itself off, waiting
    // for the operator to restart it).
    void PortGoneBetween(std::uint64_t from, std::uint64_t until)
    {
        portGoneFrom_ = from;
        portGoneUntil_ = until;
    }
    bool PortPresent() const { return Now() < portGoneFrom_ || Now() >= portGoneUntil_; }

    HandsetConfig& Config() { return config_; }
    HandsetState& State() { return state_; }

    // Handlers by command code, one table per mode (DM and download).
    void OnCommand(std::uint8_t code, CommandHandler h) { dm_[code] = std::move(h); }
    void OnDloadCommand(std::uint8_t code, CommandHandler h) { dload_[code] = std::move(h); }
    // AT handlers by command prefix (compared without regard to case, longest match first).
    void OnAt(const std::string& prefix, AtHandler h) { at_[prefix] = std::move(h); }
    // What each subsystem does when the data area is erased (its factory state comes back).
    void OnDataAreaErase(std::function<void(VirtualHandset&)> h) { dataErase_.push_back(std::move(h)); }
    void EraseDataArea()
    {
        for (auto& h : dataErase_)
            h(*this);
    }

    // Requests seen per command code, in the mode they came in.
    int RequestCount(std::uint8_t code) const;
    int TotalRequests() const { return totalRequests_; }
    // Frames that failed their check (and were dropped, or refused in download mode).
    int BadFrames() const { return badFrames_; }
    const std::vector<std::string>& AtLog() const { return atLog_; }
    // Told of every request that passed its check (the mode it came in, its bytes), and of
    // every AT command line (Mode::Modem, the line's text), before it is answered.
    using RequestObserver = std::function<void(Mode, const std::uint8_t*, std::size_t)>;
    void OnRequest(RequestObserver observer) { observer_ = std::move(observer); }

    // A serialising lock for servers that feed the handset from another thread.
    std::mutex& Mutex() { return mu_; }

private:
    void ReceiveModem(std::uint8_t b);
    void HandleFrame(const std::uint8_t* frame, std::size_t n);
    void SendFrame(const std::vector<std::uint8_t>& payload, bool corruptFcs);
    void SendText(const std::string& text);
    // The fault rule that fires for this request, if any.
    const FaultRule* FireFault(const std::vector<std::uint8_t>& request);

    HandsetConfig config_;
    HandsetState state_;
    Output output_;
    NowFn now_;
    Mode mode_;
    std::uint32_t dmBaud_;
    std::uint64_t silentUntil_ = 0;
    std::uint64_t portGoneFrom_ = 0;
    std::uint64_t portGoneUntil_ = 0;
    Mode afterSilence_ = Mode::Dm;
    hdlc::FrameSplitter splitter_{8192};
    std::string atLine_;
    std::map<std::uint8_t, CommandHandler> dm_;
    std::map<std::uint8_t, CommandHandler> dload_;
    std::map<std::string, AtHandler> at_;
    std::vector<std::function<void(VirtualHandset&)>> dataErase_;
    std::map<std::uint8_t, int> counts_;
    std::vector<int> faultSeen_;
    std::vector<int> faultFired_;
    std::vector<std::string> atLog_;
    RequestObserver observer_;
    int totalRequests_ = 0;
    int badFrames_ = 0;
    std::mutex mu_;
};

// Each subsystem of the handset adds its handlers here.
void InstallModem(VirtualHandset& h);
void InstallDmCore(VirtualHandset& h);
void InstallPhoneControl(VirtualHandset& h);
void InstallPrl(VirtualHandset& h);
void InstallEfs(VirtualHandset& h);
void InstallDload(VirtualHandset& h);

// A restart: what the handset forgets, the restart delay, then mode `then`.
void RestartHandset(VirtualHandset& h, Mode then);
void InstallNv(VirtualHandset& h);

} // namespace tn6200::sim
