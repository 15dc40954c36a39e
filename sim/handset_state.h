#pragma once
// What the handset holds and remembers, one part per subsystem.
#include "sim/efs_state.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tn6200::sim {

struct PhoneStatus {
    // Reported by the status query: the word at offset 8 and the state at offset 32.
    std::uint16_t rfMode = 1;
    std::uint16_t rxState = 4;
};

// The service programming lock.
struct Security {
    bool spcUnlocked = false;
    int spcRefused = 0; // wrong codes received
};

// Key emulation: allowed after the keypad lock is released (0x21 with 0).
struct Keypad {
    bool emulation = false;
    std::vector<std::uint8_t> pressed; // key codes taken while emulation was allowed
};

// One PRL block as it arrived: its header and whether the handset took it.
struct PrlBlockSeen {
    std::uint8_t seq = 0;
    std::uint8_t more = 0;
    std::uint8_t nam = 0;
    std::uint16_t bits = 0;
    bool taken = false;
};

// The roaming lists, one per NAM, and the list being written.
struct PrlStore {
    static constexpr std::size_t kNams = 4;
    std::array<std::vector<std::uint8_t>, kNams> nam;
    std::vector<std::uint8_t> incoming;
    int incomingNam = -1;
    int expectedSeq = 0;
    std::vector<PrlBlockSeen> writes;
};

struct HandsetState {
    PhoneStatus status;
    Security security;
    Keypad keypad;
    PrlStore prl;
    int resets = 0;
    EfsState efs;
};

} // namespace tn6200::sim
