#pragma once
// What the handset holds and remembers, one part per subsystem.
#include "sim/efs_state.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tn6200::sim {

struct PhoneStatus {
    // Reported by the status query: the word at offset 8 and the state at offset 32.
    std::uint16_t rfMode = 1;
    std::uint16_t rxState = 4;
};

// The service programming lock.
struct Security {
    std::string spc;          // the code in force (the configured one until the data area is erased)
    bool spcUnlocked = false;
    // The data area was erased: the handset holds the factory code and guards nothing with it
    // until it is given a code (NV item 85), after which it stays open for that session.
    bool open = false;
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

// The flash as the download mode writes it, and the firmware the handset runs.
struct FlashStore {
    int initializes = 0;
    int codeErases = 0;
    int dataErases = 0;
    int blocksBurned = 0;
    int finalizes = 0;
    std::uint32_t imageLength = 0;     // end of the furthest NOR block written
    std::vector<std::uint8_t> kept;    // the NOR image's first bytes as written
    // NAND: the blocks erased in order, the pages written, and the kept page records by
    // address.
    bool nandReady = false;
    std::vector<std::uint32_t> erasedBlocks;
    std::uint32_t pagesWritten = 0;
    std::vector<bool> pageUsed;        // per page since its block was erased
    std::vector<bool> blockErased;
    std::map<std::uint32_t, std::vector<std::uint8_t>> nandPages;
    std::size_t nandKeptBytes = 0;
    bool firstPageSeen = false;
    // The software directory name found in the image being written, and the one the handset
    // reports (empty: the configured name) once it restarted after a download.
    std::string labelDir;
    std::string runningDir;
    // The EFS identification values of the check header in the image being written: the file
    // system reports them once the handset runs that image.
    bool labelHasIds = false;
    std::uint16_t labelEfsId1 = 0;
    std::uint16_t labelEfsId2 = 0;
    // Download resets that ended with the handset off, waiting for the operator.
    int offAfterFlash = 0;
};

// The NV items: the 128-byte data field of each item (per NAM or profile for the items that
// carry one, the index then in the first byte), and every read and write as it was answered.
struct NvStore {
    static constexpr int kNoIndex = -1;
    using Field = std::array<std::uint8_t, 128>;
    using Items = std::map<std::uint32_t, Field>;
    static std::uint32_t Key(int item, int index)
    {
        return static_cast<std::uint32_t>(item) << 8 | (index == kNoIndex ? 0xFFu : static_cast<std::uint32_t>(index));
    }
    struct Access {
        std::uint8_t code;     // 0x26 read, 0x27 write
        std::uint16_t item;
        int index;             // kNoIndex for items without one (and for refused requests)
        std::uint16_t status;  // the answer's NV status; 0xFFFF when refused for the SPC lock
    };
    Items items;
    std::vector<Access> log;
};

struct HandsetState {
    PhoneStatus status;
    Security security;
    Keypad keypad;
    PrlStore prl;
    FlashStore flash;
    NvStore nv;
    int resets = 0;
    EfsState efs;
};

} // namespace tn6200::sim
