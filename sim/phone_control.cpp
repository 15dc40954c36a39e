// Phone control in DM mode: mode changes (offline, reset, online ...), the service programming
// code, the keypad lock and key presses, the switch to the download mode and the DM speed.
#include "sim/virtual_handset.h"

namespace tn6200::sim {

namespace {

// Modes of the mode change request (16-bit at 1).
enum : std::uint16_t {
    kOfflineAnalog = 0,
    kOfflineDigital = 1,
    kReset = 2,
    kTestMode = 3,
    kOnline = 4,
    kLowPower = 5,
};

// What the status query reports in each mode: the word at 8 and the state at 32.
void ShowMode(HandsetState& s, std::uint16_t word, std::uint16_t state)
{
    s.status.rfMode = word;
    s.status.rxState = state;
}

void ShowOnline(HandsetState& s) { ShowMode(s, 1, 4); }

const std::string& CurrentSpc(VirtualHandset& h) { return h.State().security.spc; }

} // namespace

// What a restart forgets.
void RestartHandset(VirtualHandset& h, Mode then)
{
    auto& s = h.State();
    ShowOnline(s);
    s.security.spcUnlocked = false;
    s.keypad.emulation = false;
    s.prl.incoming.clear();
    s.prl.incomingNam = -1;
    s.prl.expectedSeq = 0;
    ++s.resets;
    h.SetDmBaud(38400);
    h.GoSilentUntil(h.Now() + h.Config().restartMs, then);
}

namespace {

Reply ModeChange(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 2))
        return RejectReply(kRejectBadLength, req);
    const std::uint16_t mode = req.U16(1);
    auto& s = h.State();
    const bool ignore = h.Config().offlineIgnored;
    switch (mode) {
    case kOfflineAnalog:
        if (!ignore)
            ShowMode(s, 1, 2);
        break;
    case kOfflineDigital:
        if (!ignore)
            ShowMode(s, 0, 6);
        break;
    case kReset:
        RestartHandset(h, h.Config().restartMode); // the answer still goes out; then it is silent
        break;
    case kTestMode:
        ShowMode(s, 0, 5);
        break;
    case kOnline:
        ShowOnline(s);
        break;
    case kLowPower:
        ShowMode(s, 0, 8);
        break;
    default:
        return RejectReply(kRejectBadParameter, req);
    }
    Writer w;
    w.U8(0x29).U16(mode);
    return w.Take();
}

// 0x11: selector 23 reads the service programming code's digits (at 4 of the answer).
Reply SpcDigits(VirtualHandset& h, const Reader& req)
{
    constexpr std::uint16_t kSpcSelector = 23;
    if (!req.Has(1, 2))
        return RejectReply(kRejectBadLength, req);
    if (req.U16(1) != kSpcSelector || h.Config().hideSpc)
        return RejectReply(kRejectBadParameter, req);
    Writer w;
    w.U8(0x11).U16(kSpcSelector).U8(6).Text(CurrentSpc(h), 6, '0');
    return w.Take();
}

// 0x41: six code characters at 1; byte 1 of the answer is 1 when they are the handset's.
Reply SendSpc(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 6))
        return RejectReply(kRejectBadLength, req);
    std::string code(6, '0');
    for (std::size_t i = 0; i < 6; ++i)
        code[i] = i < CurrentSpc(h).size() ? CurrentSpc(h)[i] : '0';
    const auto got = req.Bytes(1, 6);
    const bool ok = std::equal(got.begin(), got.end(), code.begin());
    auto& sec = h.State().security;
    if (ok)
        sec.spcUnlocked = true;
    else
        ++sec.spcRefused;
    Writer w;
    w.U8(0x41).U8(ok ? 1 : 0);
    return w.Take();
}

// 0x21: 0 releases the keypad for emulated presses, 1 locks it again.
Reply HandsetLock(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 2))
        return RejectReply(kRejectBadLength, req);
    const std::uint16_t arg = req.U16(1);
    if (arg > 1)
        return RejectReply(kRejectBadParameter, req);
    h.State().keypad.emulation = arg == 0;
    Writer w;
    w.U8(0x21).U16(arg);
    return w.Take();
}

// 0x20: a key press, echoed; taken only while emulation is allowed.
Reply KeyPress(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(1, 2))
        return RejectReply(kRejectBadLength, req);
    auto& pad = h.State().keypad;
    if (pad.emulation)
        pad.pressed.push_back(req.U8(2));
    Writer w;
    w.U8(0x20).U8(req.U8(1)).U8(req.U8(2));
    return w.Take();
}

// 0x3A: answers, then talks the download protocol.
Reply DloadSwitch(VirtualHandset& h, const Reader&)
{
    h.SetMode(Mode::Download);
    return std::vector<std::uint8_t>{0x3A};
}

// 0x5C: answers at the old speed, then runs DM mode at the new one.
Reply DmBaud(VirtualHandset& h, const Reader& req)
{
    if (!req.Has(2, 4))
        return RejectReply(kRejectBadLength, req);
    const std::uint32_t baud = req.U32(2);
    if (baud != 38400 && baud != 57600 && baud != 115200)
        return RejectReply(kRejectBadParameter, req);
    h.SetDmBaud(baud);
    Writer w;
    w.U8(0x5C).U8(req.U8(1)).U32(baud);
    return w.Take();
}

} // namespace

void InstallPhoneControl(VirtualHandset& h)
{
    h.State().security.spc = h.Config().spc;
    // Erasing the data area brings back the factory code, locked.
    h.OnDataAreaErase([](VirtualHandset& handset) {
        handset.State().security.spc = kFactorySpc;
        handset.State().security.spcUnlocked = false;
        handset.State().security.open = true;
    });
    h.OnCommand(0x11, SpcDigits);
    h.OnCommand(0x20, KeyPress);
    h.OnCommand(0x21, HandsetLock);
    h.OnCommand(0x29, ModeChange);
    h.OnCommand(0x3A, DloadSwitch);
    h.OnCommand(0x41, SendSpc);
    h.OnCommand(0x5C, DmBaud);
}

} // namespace tn6200::sim
