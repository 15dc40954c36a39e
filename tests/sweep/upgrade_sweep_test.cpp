// A fault at every exchange of a firmware upgrade: for each exchange index k, one run with the
// k-th reply lost and one with the handset gone from exchange k on. Whatever happens, the job
// must end (no crash, no hang), report success only when it was survived, and leave what the
// handset held either on the handset or byte for byte on the PC where the job says it is.
//
// The default run takes every 37th exchange; TN6200_SWEEP=full takes every exchange (the
// upgrade_sweep target, run by CI).
#include "jobs/upgrade_download.h"
#include "jobs/upgrade_rig.h"
#include "nv/nv_backup.h"
#include "sim/efs.h"
#include "sim/efs_fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

namespace tn6200 {
namespace {

using test::UpgradeRig;

bool FullSweep()
{
    const char* v = std::getenv("TN6200_SWEEP");
    return v != nullptr && std::string(v) == "full";
}

sim::HandsetConfig SmallHandset()
{
    sim::HandsetConfig cfg;
    cfg.efs.defaultTree = false; // only the user's few files
    return cfg;
}

void Prepare(UpgradeRig& r)
{
    r.GiveHandsetItsOwnThings();
}

// The NV values of a backup file equal what the handset held, slot by slot.
bool NvFileHolds(test::TestPlatform& p, const std::string& path, const sim::HandsetHoldings& before)
{
    if (path.empty())
        return false;
    SharedState shared;
    CCommonProcess progress(p.env, shared);
    CDiagLink link(p.env, shared, progress);
    CPacketProcess packets(link, progress);
    CNVBackup nv(p.env, shared, progress, link, packets);
    if (nv.LoadBackupFile(path) != BackupFileCheck::Ok)
        return false;
    bool same = true;
    int slots = 0;
    nv.Record().ForEachSlot([&](int item, int index, std::span<const std::uint8_t>) {
        NvDataField f;
        nv.Record().Pack(item, index, f);
        auto it = before.nv.find(sim::NvStore::Key(item, index));
        if (it == before.nv.end())
            it = before.nv.find(sim::NvStore::Key(item, sim::NvStore::kNoIndex));
        if (it == before.nv.end() || !std::equal(f.begin(), f.end(), it->second.begin()))
            same = false;
        ++slots;
    });
    return same && slots > 0;
}

// The handset's files are in the PC copy, byte for byte.
bool TreeCopyHolds(const std::string& root, const sim::HandsetHoldings& before)
{
    if (root.empty())
        return false;
    for (const auto& [path, bytes] : before.files) {
        if (path.back() == '/')
            continue;
        const std::string pc = root + (path.find('/', 1) == std::string::npos ? "/Root" + path : path);
        const std::string text = test::ReadFileText(pc);
        if (text != std::string(bytes.begin(), bytes.end())) {
            std::cerr << "not in the copy: " << path << " (" << pc << ")\n";
            return false;
        }
    }
    return true;
}

struct Outcome {
    int result = 0;
    bool handsetKept = false;
    bool pcKept = false;
    std::string why; // what the PC did not hold
};

Outcome RunOnce(std::int16_t mode, const sim::FaultRule& fault)
{
    sim::HandsetConfig cfg = SmallHandset();
    cfg.faults.push_back(fault);
    UpgradeRig r(cfg);
    Prepare(r);
    const auto before = sim::Holdings(r.Handset());
    Outcome o;
    const JobOutcome up = r.ctx.upgrade.Upgrade(r.Args(mode, r.NorImage("TN6200V2.BIN")));
    o.result = up.result;
    r.Handset().Config().faults.clear(); // look at what it holds without the fault
    const auto after = sim::Holdings(r.Handset());
    o.handsetKept = sim::Differences(before, after).empty();
    if (!o.handsetKept) {
        const std::string keptTree = up.Kept(file_role::kKeptEfsTree);
        bool prlKept = true;
        for (int i = 0; i < 2; ++i) {
            if (before.prl[i] == after.prl[i] || before.prl[i].empty())
                continue;
            bool found = false;
            for (const auto& f : up.AllKept(file_role::kKeptPrl))
                if (f.ends_with("prl" + std::to_string(i) + ".prl"))
                    found = test::ReadFileText(f) == std::string(before.prl[i].begin(), before.prl[i].end());
            prlKept = prlKept && found;
        }
        bool nvSame = true;
        for (const auto& [k, v] : before.nv)
            if (auto it = after.nv.find(k); it == after.nv.end() || it->second != v)
                nvSame = false;
        const bool nvKept = nvSame || NvFileHolds(r.p, up.Made(file_role::kNvBackup), before);
        const bool treeSame = before.files == after.files;
        const bool treeKept = treeSame || TreeCopyHolds(keptTree, before);
        // The stepped upgrade keeps only the NV items it writes back (no tree, no PRLs).
        o.pcKept = mode == 0 ? nvKept : nvKept && treeKept && prlKept;
        o.why = std::string(nvKept ? "" : " NV items") + (treeKept ? "" : " files (" + keptTree + ")") +
                (prlKept ? "" : " PRLs");
    }
    return o;
}

void Sweep(std::int16_t mode)
{
    // A clean run: how many exchanges there are.
    // The exchanges after the final reset only watch the handset come back: the work was confirmed
    // by the reset's answer, so a handset gone from there on may still have finished the job.
    int total = 0;
    int finalReset = -1;
    {
        UpgradeRig r(SmallHandset());
        Prepare(r);
        r.Handset().OnRequest([&](sim::Mode mode, const std::uint8_t* bytes, std::size_t size) {
            constexpr std::uint8_t kModeChange = 0x29, kReset = 2;
            if (mode == sim::Mode::Dm && size >= 2 && bytes[0] == kModeChange && bytes[1] == kReset)
                finalReset = r.Handset().TotalRequests() - 1;
        });
        ASSERT_EQ(r.ctx.upgrade.Upgrade(r.Args(mode, r.NorImage("TN6200V2.BIN"))).result, 1);
        r.Handset().OnRequest(nullptr);
        total = r.Handset().TotalRequests();
    }
    ASSERT_GE(finalReset, 0);
    const bool full = FullSweep();
    const int stride = full ? 1 : 37;
    std::set<int> numbers;
    int runs = 0;
    std::vector<int> lost;
    for (int k = 0; k < total; ++k) {
        if (!full && k % stride != 0)
            continue;
        for (const auto action : {sim::FaultRule::Action::AnswerLost, sim::FaultRule::Action::Drop}) {
            sim::FaultRule fault{-1, k, action == sim::FaultRule::Action::Drop ? -1 : 1, action};
            const Outcome o = RunOnce(mode, fault);
            ++runs;
            numbers.insert(o.result);
            if (!o.handsetKept && !o.pcKept)
                lost.push_back(k);
            EXPECT_TRUE(o.handsetKept || o.pcKept)
                << "k " << k << (action == sim::FaultRule::Action::Drop ? " gone" : " lost") << ": result "
                << o.result << "; not kept:" << o.why;
            if (action == sim::FaultRule::Action::Drop && k <= finalReset) {
                EXPECT_NE(o.result, 1) << "k " << k << ": a handset gone cannot have finished the job";
            }
        }
    }
    std::cout << "mode " << mode << ": " << total << " exchanges (the final reset at " << finalReset << "), " << runs
              << " runs, " << numbers.size()
              << " distinct results:";
    for (int n : numbers)
        std::cout << " " << n;
    std::cout << "; data lost at " << lost.size() << " k\n";
}

TEST(UpgradeSweep, FullUpgrade) { Sweep(2); }

} // namespace
} // namespace tn6200
