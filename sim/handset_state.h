#pragma once
// What the handset holds and remembers, one part per subsystem.
#include <cstdint>

namespace tn6200::sim {

struct PhoneStatus {
    // Reported by the status query: the word at offset 8 and the state at offset 32.
    std::uint16_t rfMode = 1;
    std::uint16_t rxState = 4;
};

struct HandsetState {
    PhoneStatus status;
};

} // namespace tn6200::sim
