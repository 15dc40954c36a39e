#pragma once
// What the handset's file-system subsystem remembers between requests.
#include "sim/efs_fs.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tn6200::sim {

struct EfsState {
    // The file tree with its open descriptors and directory handles (made at power-on).
    std::shared_ptr<EfsFileSystem> fs;
    // The factory tree is laid out on first use, so that handsets that never see a file
    // request cost nothing to build.
    bool factoryChecked = false;
    // Per fault rule of the configuration: matching requests seen and faults played.
    std::vector<int> faultSeen;
    std::vector<int> faultFired;
    // Requests served, by operation code; and the latest ones with the file each names (its
    // path as sent, or "a/b" for the file of a descriptor; empty when none), oldest first.
    static constexpr std::size_t kLogLength = 4096;
    std::map<std::uint16_t, int> opCounts;
    std::deque<std::pair<std::uint16_t, std::string>> opLog;
};

} // namespace tn6200::sim
