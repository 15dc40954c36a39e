#pragma once
// How a virtual handset behaves: its mode and speeds, what it reports, and the faults to play.
#include "sim/efs_config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tn6200::sim {

enum class Mode { Modem, Dm, Download };

// The service programming code of a handset fresh from the factory (and after its data area
// was erased).
inline constexpr const char* kFactorySpc = "000000";

// A fault played on requests: the rule matches requests with the given command code (-1: any
// request) and, when `param` is set, that byte 1 (a mode change's mode, for one), lets `skip` of
// them pass, then fires `times` times (-1: for ever).
struct FaultRule {
    enum class Action {
        Drop,        // ignore the request: do nothing, answer nothing
        CorruptFcs,  // carry it out, answer with a broken check sequence
        Nak,         // answer 0x03 with the reason (high byte first)
        BadCommand,  // answer 0x13 followed by the request
        AnswerLost,  // carry it out; the answer never reaches the PC
    };
    int command = -1;
    int skip = 0;
    int times = 1;
    Action action = Action::Drop;
    std::uint16_t nakReason = 0;
    int param = -1;
};

// An NV item the handset refuses: a read or a write of it (item -1: of every item) is answered
// with the status word (7 "read-only", 5 "not active", ...) or, with badSpcMode set, with the
// "bad SPC mode" rejection as while the code is locked.
struct NvFault {
    enum class Op { Read, Write };
    int item = -1;
    Op op = Op::Write;
    std::uint16_t status = 7;
    bool badSpcMode = false;
};

struct HandsetConfig {
    Mode startMode = Mode::Dm;
    std::uint32_t dmBaud = 38400;
    // Frames sent at another speed than the handset's DM speed go unanswered.
    bool strictBaud = false;
    // Software directory name reported by the version query (8 characters).
    std::string versionDir = "TN6200V1";
    std::uint32_t esn = 0x9F3A2C41;
    // The mobile equipment identifier (56 bits, NV item 1943); 0 keeps the factory table's value.
    std::uint64_t meid = 0;
    std::vector<FaultRule> faults;

    // The handset's own service programming code (six digit characters).
    std::string spc = "000000";
    // Keeps the code to itself: the read of the code's digits (0x11) is refused as a bad
    // parameter, so the PC has to send the code it was given.
    bool hideSpc = false;
    // A reset answers, then the handset is silent for restartMs and comes back in restartMode
    // (DM mode at 38400 bit/s, or modem mode).
    std::uint32_t restartMs = 8000;
    Mode restartMode = Mode::Dm;
    // After the reset that ends a download the handset does not come back on its own: its port
    // is gone (as a USB handset's is while it is off) until the operator restarts it, which
    // takes this long; then it answers as after any restart. 0: it restarts by itself.
    std::uint32_t rebootAfterFlashMs = 0;
    // Acknowledges the offline request but stays online.
    bool offlineIgnored = false;
    // Knows only the maker's DM switch AT$ZKDMGO; AT$QCDMR and AT$QCDMG answer ERROR.
    bool makerAtOnly = false;
    // Takes PRL blocks of at most 40 bytes: a larger first block is refused as a bad parameter.
    bool prlSmallBlocks = false;
    // The file system, the legacy file commands and the maker value query.
    EfsConfig efs;

    // Download mode: the NAND geometry the handset reports (blocks, pages per block, page size
    // in bytes) and the blocks that report bad.
    std::uint32_t nandBlocks = 4096;
    std::uint32_t nandPagesPerBlock = 32;
    std::uint32_t nandPageSize = 512;
    std::vector<std::uint32_t> nandBadBlocks;
    // Bytes of a flashed image kept for inspection; the rest is counted, not kept.
    std::size_t flashKeepBytes = 1u << 20;
    // NV: RF calibration done at the factory (the calibration version item holds "cal..."; else
    // zeros), the items the handset does not hold ("not active"), the data-service profiles.
    bool calibrated = true;
    std::vector<int> absentNvItems{1943};
    int mipProfiles = 2;
    std::vector<NvFault> nvFaults;
};

} // namespace tn6200::sim
