#pragma once
// A handset with something to lose, and what it holds taken as a whole: the NV items, the file
// tree and the PRLs of the in-process handset, for the image jobs' tests to compare before and
// after a job (or with the copies the job left on the PC).
#include "download/flash_rig.h"
#include "nv/nv_backup_lists.h"
#include "sim/efs.h"
#include "sim/holdings.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tn6200::test {

struct UpgradeRig : FlashRig {
    TempDir backup;

    explicit UpgradeRig(sim::HandsetConfig cfg = {}) : FlashRig(std::move(cfg)) {}

    // The handset's own things, different from what a factory-fresh handset holds: its user
    // NV items changed, files of the user's, two PRLs.
    void GiveHandsetItsOwnThings()
    {
        std::vector<int> items;
        for (const auto& e : NvListEntries(NvList::B))
            items.push_back(e.item);
        sim::MakeUsed(Handset(), items);
    }

    // A NOR image file in the rig's folder (not loaded: the job loads it).
    std::string NorImage(const std::string& name, sim::NorImageOptions opts = {})
    {
        if (opts.size == 0)
            opts.size = 6000;
        if (opts.versionDir.empty())
            opts.versionDir = "TN6200V2";
        const std::string path = dir.File(name);
        std::string error;
        EXPECT_TRUE(sim::WriteNorImage(path, opts, error)) << error;
        return path;
    }

    UpgradeArgs Args(std::int16_t mode, const std::string& image)
    {
        UpgradeArgs a;
        a.caller.mode = mode;
        a.caller.portIndex = 0;
        a.imagePath = image;
        a.backupFolder = backup.path;
        return a;
    }

    // Registers as a host: results, version tag and step log go to these.
    int resultCell = 0;
    char version[16] = {};
    int stepCount = 0;
    char stepNames[1000] = {};
    char stepTimes[1000] = {};
    void BecomeHost()
    {
        auto& h = ctx.shared.host;
        h.hostMode = 1;
        h.resultCell = &resultCell;
        h.versionText = version;
        h.stepCountCell = &stepCount;
        h.stepNames = stepNames;
        h.stepTimes = stepTimes;
    }
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < std::min(stepCount, 10); ++i)
            out.emplace_back(stepNames + i * 100);
        return out;
    }
    // Files left in the backup folder (names relative to it).
    std::vector<std::string> BackupFolderEntries() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(backup.path, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace tn6200::test
