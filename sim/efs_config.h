#pragma once
// How the handset's file system behaves: where its tree lives, its limits, the values of the
// maker and legacy queries, and the faults it plays on chosen files.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tn6200::sim {

// A file-system fault: requests of operation `op` (the file-system operation code; -1 any) on
// the file `path` (written as the handset names it, with or without the leading "/"; a read,
// write or close counts for the file its descriptor was opened on; "*" every file) let `skip`
// pass, then fail `times` times (-1: for ever) with `error`, or go unanswered when `drop` is set,
// or are carried out with their answer lost on the way when `answerLost` is set.
// `openFlags` narrows a rule to the opens whose flags hold all of its bits (0100: the opens that
// may create a file, as a full file system refuses them with 28).
struct EfsFault {
    std::string path;
    int op = -1;
    int skip = 0;
    int times = 1;
    std::int32_t error = 5;
    bool drop = false;
    std::int32_t openFlags = 0;
    bool answerLost = false;
};

// A directory entry that the handset's listing of `folder` shows although no such file is
// there: a damaged directory record, as a worn flash may give. The name is sent as it stands.
struct EfsStrayEntry {
    std::string folder;
    std::string name;
    std::uint32_t type = 0; // 0 file, 1 directory
};

struct EfsConfig {
    // Folder that holds the tree on disk; empty keeps the tree in memory.
    std::string stateDir;
    // Start with the factory tree when the file system is empty (else an empty file system).
    bool defaultTree = true;
    // Longest name of one path component and of a whole path.
    std::uint32_t maxName = 128;
    std::uint32_t maxPath = 1024;
    // Most bytes that one read or write request moves.
    std::uint32_t maxTransfer = 2048;
    // The largest file the handset keeps, and the bytes of all its files together: a write
    // that would pass either (a gap before the written bytes counts) answers "no space".
    std::uint64_t maxFileSize = std::uint64_t{4} << 20;
    std::uint64_t maxTotalSize = std::uint64_t{32} << 20;
    // The two identification values of the legacy file-system query (0x59, 0x0E).
    std::uint16_t fsId1 = 0x0012;
    std::uint16_t fsId2 = 0x0034;
    // Values of the maker value query (0xFA) by selector; a selector not here is refused.
    // 0: the firmware revision (two digits); 20, 21: the installed content levels.
    std::map<std::uint16_t, std::uint32_t> makerValues{{0, 3}, {20, 120}, {21, 45}};
    std::vector<EfsFault> faults;
    std::vector<EfsStrayEntry> strayEntries;
    // Sizes the attribute replies give for chosen files in place of their real ones (the path
    // as the handset names it): a damaged attribute record.
    std::map<std::string, std::uint32_t> reportedSizes;
};

} // namespace tn6200::sim
