/*
 * Feeds the PC's bytes through the handset's current mode and writes its answers back through the
 * output callback. Receive sends each byte either to the AT line collector (modem mode) or to the
 * HDLC frame splitter (DM and download modes). A complete frame goes to HandleFrame, which
 * unstuffs and checks it, counts it, lets a fault rule step in, and looks its command code up in
 * the DM or download handler table. SendFrame appends the check value and escapes the reply;
 * SendText writes AT replies as they are. A handler that switches mode or starts a silent restart
 * governs the rest of the same write.
 */
#include "sim/virtual_handset.h"

#include <algorithm>
#include <chrono>
#include <strings.h>

namespace tn6200::sim {

namespace {
// AT line bytes past this length are dropped, but the line is still answered when its carriage
// return or line feed arrives.
constexpr std::size_t kMaxAtLine = 512;
constexpr std::uint8_t kBadCommand = 0x13;
// A download NAK reply is this code followed by a 16-bit reason, high byte first.
constexpr std::uint8_t kDloadNak = 0x03;
constexpr std::uint16_t kNakInvalidFcs = 0x0001;
constexpr std::uint16_t kNakInvalidCmd = 0x0006;

// The bad-command code followed by the request as received.
std::vector<std::uint8_t> BadCommandReply(const std::vector<std::uint8_t>& request)
{
    // The reply is one byte longer than the request; for example, request {0x4B, 0x12} gives
    // {0x13, 0x4B, 0x12}.
    std::vector<std::uint8_t> r(request.size() + 1);
    r[0] = kBadCommand;
    std::copy(request.begin(), request.end(), r.begin() + 1);
    return r;
}

// The default clock, in monotonic milliseconds; SetClock replaces it.
std::uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

// Each Install call registers handlers into the tables, and OnCommand and OnAt assign into maps. A
// later installer that registers the same code or prefix therefore replaces the earlier one's
// handler.
VirtualHandset::VirtualHandset(HandsetConfig config)
    : config_(std::move(config)), now_(SteadyMs), mode_(config_.startMode), dmBaud_(config_.dmBaud)
{
    // One counter of each kind per fault rule, indexed in parallel with config_.faults.
    faultSeen_.assign(config_.faults.size(), 0);
    faultFired_.assign(config_.faults.size(), 0);
    InstallModem(*this);
    InstallDmCore(*this);
    InstallPhoneControl(*this);
    InstallPrl(*this);
    InstallEfs(*this);
    InstallDload(*this);
    InstallNv(*this);
}

// Dropping the partial frame and AT line keeps bytes collected in the old mode from completing a
// request in the new one.
void VirtualHandset::SetMode(Mode m)
{
    mode_ = m;
    splitter_.Reset();
    atLine_.clear();
}

// Silence is checked at the next Receive. A silentUntil_ of 0 means not silent.
void VirtualHandset::GoSilentUntil(std::uint64_t until, Mode then)
{
    silentUntil_ = until;
    afterSilence_ = then;
    splitter_.Reset();
    atLine_.clear();
}

int VirtualHandset::RequestCount(std::uint8_t code) const
{
    auto it = counts_.find(code);
    return it == counts_.end() ? 0 : it->second;
}

void VirtualHandset::Receive(const std::uint8_t* data, std::size_t n, std::uint32_t pcBaud)
{
    // Silence is checked once per write. The first write at or after the deadline ends it,
    // switches to the saved mode, and is handled in that mode.
    if (silentUntil_ != 0) {
        if (Now() < silentUntil_)
            return; // restarting: whatever arrives is lost
        silentUntil_ = 0;
        SetMode(afterSilence_);
    }
    if (mode_ == Mode::Modem) {
        // Bytes are taken one at a time so that a mode switch in the middle of a write can be
        // honoured.
        for (std::size_t i = 0; i < n; ++i) {
            ReceiveModem(data[i]);
            // An AT command may have switched to DM mode: the rest belongs to the new mode.
            if (mode_ != Mode::Modem) {
                // The rest of the write is handled anew. For example, if a 10-byte write switches
                // mode at i = 3, the last 6 bytes go to the new mode.
                if (i + 1 < n)
                    Receive(data + i + 1, n - i - 1, pcBaud);
                return;
            }
        }
        return;
    }
    // A frame sent at another speed arrives as noise and is not understood.
    if (mode_ == Mode::Dm && config_.strictBaud && pcBaud != dmBaud_) {
        splitter_.Reset();
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        switch (splitter_.Push(data[i])) {
        case hdlc::FrameSplitter::Event::None:
            break;
        // A frame longer than the splitter's buffer (8192 bytes) is thrown away, and collection
        // starts over.
        case hdlc::FrameSplitter::Event::Overflow:
            splitter_.Reset();
            break;
        case hdlc::FrameSplitter::Event::Frame: {
            // The leading flag bytes the splitter counted and the last byte of its buffer are left
            // out of what HandleFrame unstuffs.
            const std::size_t lead = splitter_.LeadingFlags();
            HandleFrame(splitter_.Data() + lead, splitter_.Size() - lead - 1);
            splitter_.Reset();
            // A handler may have changed the mode (to modem, or silent for a restart): the
            // rest of this write belongs to the new state.
            if (mode_ == Mode::Modem || silentUntil_ != 0) {
                if (i + 1 < n)
                    Receive(data + i + 1, n - i - 1, pcBaud);
                return;
            }
            break;
        }
        }
    }
}

void VirtualHandset::ReceiveModem(std::uint8_t b)
{
    if (b == '\r' || b == '\n') {
        std::string line;
        line.swap(atLine_);
        // Lines shorter than two characters, or not starting with "AT" in any case, get no reply
        // and are not logged.
        if (line.size() < 2 || strncasecmp(line.c_str(), "AT", 2) != 0)
            return; // not a command (noise, or a frame sent in the wrong mode)
        atLog_.push_back(line);
        if (observer_)
            observer_(Mode::Modem, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
        // The longest registered prefix that matches answers; any other AT command is OK.
        const AtHandler* best = nullptr;
        std::size_t bestLen = 0;
        // The strictly longest match wins. For example, with prefixes "AT" and "AT+CGMR", the line
        // "at+cgmr?" goes to "AT+CGMR" (7 > 2). Among equally long matching keys, the one later in
        // map order wins because of >=.
        for (const auto& [prefix, h] : at_)
            if (prefix.size() >= bestLen && line.size() >= prefix.size() &&
                strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0) {
                best = &h;
                bestLen = prefix.size();
            }
        // A handler that returns an empty string sends nothing, since SendText skips empty text.
        SendText(best != nullptr ? (*best)(*this, line) : std::string("OK\r\n"));
        return;
    }
    if (atLine_.size() < kMaxAtLine)
        atLine_.push_back(static_cast<char>(b));
}

// Rules are tried in config order, and the first that fires wins. A negative command or param
// matches anything, and a negative times means unlimited. For example, skip 2 with times 1 fires
// on the third matching request only.
const FaultRule* VirtualHandset::FireFault(const std::vector<std::uint8_t>& request)
{
    // Rules may be added through Config() after construction: count for them too.
    faultSeen_.resize(config_.faults.size(), 0);
    faultFired_.resize(config_.faults.size(), 0);
    for (std::size_t i = 0; i < config_.faults.size(); ++i) {
        const FaultRule& r = config_.faults[i];
        if (r.command >= 0 && r.command != request[0])
            continue;
        if (r.param >= 0 && (request.size() < 2 || r.param != request[1]))
            continue;
        // A rule's seen count grows even when it then proves exhausted. Rules after the one that
        // fires do not see that request at all.
        if (++faultSeen_[i] <= r.skip)
            continue;
        if (r.times >= 0 && faultFired_[i] >= r.times)
            continue;
        ++faultFired_[i];
        return &r;
    }
    return nullptr;
}

void VirtualHandset::HandleFrame(const std::uint8_t* frame, std::size_t n)
{
    // Unstuffing never lengthens the data, so n bytes are enough.
    std::vector<std::uint8_t> raw(n);
    raw.resize(hdlc::Unstuff(frame, n, raw.data()));
    const bool dload = mode_ == Mode::Download;
    // Fewer than two bytes cannot hold the 16-bit check value.
    if (raw.size() < 2 || !hdlc::ResidueOk(raw.data(), raw.size())) {
        ++badFrames_;
        // Download mode tells the PC about a broken frame; DM mode ignores it.
        if (dload)
            SendFrame({kDloadNak, static_cast<std::uint8_t>(kNakInvalidFcs >> 8),
                       static_cast<std::uint8_t>(kNakInvalidFcs & 0xFF)}, false);
        return;
    }
    // The check value has been verified and is not part of the request.
    raw.resize(raw.size() - 2);
    // A frame holding only a check value is ignored, neither counted nor answered.
    if (raw.empty())
        return;
    const std::uint8_t code = raw[0];
    // Counted before fault rules run, so requests that a rule drops are still counted.
    ++counts_[code];
    ++totalRequests_;
    if (observer_)
        observer_(mode_, raw.data(), raw.size());

    bool corrupt = false;
    bool lost = false;
    // Drop, Nak and BadCommand replace the handler entirely, and Nak sends the download NAK code
    // even in DM mode. CorruptFcs and AnswerLost still run the handler, so its state changes
    // happen. The first flips a bit of the reply's check value; the second withholds the reply.
    if (const FaultRule* f = FireFault(raw)) {
        switch (f->action) {
        case FaultRule::Action::Drop:
            return;
        case FaultRule::Action::CorruptFcs:
            corrupt = true;
            break;
        case FaultRule::Action::AnswerLost:
            lost = true;
            break;
        case FaultRule::Action::Nak:
            SendFrame({kDloadNak, static_cast<std::uint8_t>(f->nakReason >> 8),
                       static_cast<std::uint8_t>(f->nakReason & 0xFF)}, false);
            return;
        case FaultRule::Action::BadCommand:
            SendFrame(BadCommandReply(raw), false);
            return;
        }
    }

    const Reader req(raw);
    // The table follows the mode the frame arrived in; a handler that changes the mode affects
    // only later frames.
    auto& table = dload ? dload_ : dm_;
    auto it = table.find(code);
    Reply reply;
    if (it != table.end()) {
        // A handler may return std::nullopt to answer nothing.
        reply = it->second(*this, req);
    } else if (dload) {
        reply = std::vector<std::uint8_t>{kDloadNak, static_cast<std::uint8_t>(kNakInvalidCmd >> 8),
                                          static_cast<std::uint8_t>(kNakInvalidCmd & 0xFF)};
    } else {
        reply = BadCommandReply(raw);
    }
    if (reply && !lost)
        SendFrame(*reply, corrupt);
}

void VirtualHandset::SendFrame(const std::vector<std::uint8_t>& payload, bool corruptFcs)
{
    std::vector<std::uint8_t> out;
    // The extra byte leaves room for the download mode's leading flag.
    out.reserve(hdlc::MaxEncodedSize(payload.size()) + 1);
    // In download mode every reply starts with a flag of its own.
    if (mode_ == Mode::Download)
        out.push_back(hdlc::kFlag);
    std::vector<std::uint8_t> body = payload;
    // The check value covers the unescaped payload, is appended low byte first, and is escaped
    // along with it. Flipping its lowest bit makes the receiver's check fail.
    std::uint16_t fcs = hdlc::Fcs(body.data(), body.size());
    if (corruptFcs)
        fcs ^= 0x0001;
    body.push_back(static_cast<std::uint8_t>(fcs & 0xFF));
    body.push_back(static_cast<std::uint8_t>(fcs >> 8));
    for (std::uint8_t b : body) {
        // A flag or escape byte in the body becomes the escape byte followed by that byte XOR
        // kEscapeXor.
        if (b == hdlc::kFlag || b == hdlc::kEscape) {
            out.push_back(hdlc::kEscape);
            out.push_back(static_cast<std::uint8_t>(b ^ hdlc::kEscapeXor));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(hdlc::kFlag);
    // With no output set, replies are discarded.
    if (output_)
        output_(out.data(), out.size());
}

void VirtualHandset::SendText(const std::string& text)
{
    if (output_ && !text.empty())
        output_(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace tn6200::sim
