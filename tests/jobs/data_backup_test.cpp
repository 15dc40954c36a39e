// The data backup jobs against the virtual handset: the NV items and the file tree into a PC
// folder and back, and each half failing the job with its message.
#include "jobs/data_backup.h"
#include "nv/nv_backup.h"
#include "sim/efs.h"
#include "sim/efs_fs.h"
#include "support/rig.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tn6200 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each rig owns a recording operator and a temporary folder, and its constructor points the
// context's environment at both. It then opens port 0, so every job here talks to the virtual
// handset through a link that is already open.
struct NvRig : test::ContextRig {
    RecordingOperator op;
    test::TempDir folder;

    NvRig()
    {
        // Message boxes raised by a job are recorded in op, so Shown() and the loops below can
        // read them back.
        p.env.op = &op;
        p.env.modulePath = folder.File("TN6200.so");
        // These are the same values Caller(0) builds, so the link's caller matches what the jobs
        // are handed.
        Link().SetCallerInfo(2, 0, 0, 0, 0xFFFF);
        Link().OpenPort(0);
    }
    DataBackupJobs& Jobs() { return ctx.dataBackup; }
    CNVBackup& Nv() { return ctx.nvBackup; }
    sim::NvStore& Store() { return Handset().State().nv; }
    // Returns the texts of the message boxes in the order they were raised; an empty list means
    // the job showed nothing.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const auto& c : op.Of(RecordingOperator::Kind::MessageBox))
            texts.push_back(c.text);
        return texts;
    }
};

// The port index is the second field, so Caller(5) names a port the rig does not have.
CallerInfo Caller(int port) { return CallerInfo{2, port, 0, 0, 0xFFFF}; }

TEST(DataBackup, ReadThenWriteBringsBackItemsAndFiles)
{
    NvRig r;
    test::UseHandset(r.Store());
    // A snapshot of the NV items before the round trip; the restore must bring back exactly these.
    const auto used = r.Store().items;
    auto& files = sim::Efs(r.Handset());
    ASSERT_TRUE(files.PutFile("pim/pb_extra.dat", Bytes{1, 2, 3}));
    const std::string folder = r.folder.File("data");
    // create_directories returns true only if it made the folder, so this also checks that the
    // folder was new.
    ASSERT_TRUE(std::filesystem::create_directories(folder));

    ASSERT_EQ(r.Jobs().Read(Caller(0), "", folder).result, 1);
    // For port 0, the tree copy lands under "Efs_COM1" inside the chosen folder.
    EXPECT_TRUE(std::filesystem::exists(r.folder.File("data/Efs_COM1/pim/pb_extra.dat")));

    // Erasing removes the file, as the next line checks, so the later equality can only come from
    // the restore.
    r.Handset().EraseDataArea();
    ASSERT_FALSE(files.GetFile("pim/pb_extra.dat"));
    ASSERT_EQ(r.Jobs().Write(Caller(0), "", folder).result, 1);
    EXPECT_EQ(r.Store().items, used);
    EXPECT_EQ(files.GetFile("pim/pb_extra.dat"), (Bytes{1, 2, 3}));
    // A successful read and write raise no message box.
    EXPECT_TRUE(r.Shown().empty());
}

TEST(DataBackup, EachHalfFailingFailsTheJob)
{
    std::vector<std::string> copies;
    // Makes a fake tree copier that records "read <folder>" or "write <folder>" and returns a
    // fixed result. A result of 1 succeeds; any other number, such as 25, comes back as "Read EFS
    // Error #25".
    auto tree = [&copies](const char* what, int result) {
        return [&copies, what, result](const std::string& folder) {
            copies.push_back(std::string(what) + " " + folder);
            return result;
        };
    };
    // Read: the NV items, then the tree; either failing shows its number and ends the job with 0
    // (a backup missing items or files is not one to restore from).
    struct ReadCase {
        const char* what;
        std::vector<sim::FaultRule> faults;
        int efs; // the tree read's result
        int result;
        std::vector<std::string> shown;
        // The number of tree calls. It is 0 when the NV half fails, because the tree step only
        // runs after the items.
        std::size_t copies;
    };
    const ReadCase reads[] = {
        {"both read", {}, 1, 1, {}, 1},
        {"isolated items unanswered", {sim::FaultRule{0x26, 0, 10, sim::FaultRule::Action::Drop, 0}}, 1, 0, {"Read Nv Error #50"}, 0},
        {"the handset goes away", {{-1, 220, -1, sim::FaultRule::Action::Drop, 0}}, 1, 0, {"Read Nv Error #51"}, 0},
        {"the tree read fails", {}, 25, 0, {"Read EFS Error #25"}, 1},
    };
    // A fresh rig for each case, so faults, messages and port state never carry over.
    for (const auto& c : reads) {
        NvRig r;
        copies.clear();
        r.Jobs().SetEfsTree(tree("read", c.efs), tree("write", 1));
        r.Handset().Config().faults = c.faults;
        const JobOutcome outcome = r.Jobs().Read(Caller(0), "", "/pc/folder");
        EXPECT_EQ(outcome.result, c.result) << c.what;
        // The outcome's reason is the first message shown, or empty on success.
        EXPECT_EQ(outcome.reason, c.shown.empty() ? "" : c.shown[0]) << c.what;
        std::vector<std::string> shown;
        for (const auto& m : r.op.Of(RecordingOperator::Kind::MessageBox))
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(copies.size(), c.copies) << c.what;
        // The port is closed after every outcome, whether it succeeded or failed.
        EXPECT_FALSE(r.Link().m_Comm.IsOpen()) << c.what;
    }
    {
        NvRig r;
        // With no port 5, the job fails with 0.
        EXPECT_EQ(r.Jobs().Read(Caller(5), "", "/pc/folder").result, 0); // no port 5
    }
    // Write: the NV items, then the tree; either failing shows its number and ends the job.
    struct Case {
        const char* what;
        int dropWrites; // unanswered write requests
        int efs;        // the tree write's result
        int result;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"both written", 0, 1, 1, {}},
        {"the NV write fails", 40 * 100, 1, 0, {"Write Nv Error #52"}},
        {"the tree write fails", 0, 28, 0, {"Write EFS Error #28"}},
    };
    for (const auto& c : cases) {
        NvRig r;
        copies.clear();
        // Loads the items first so Write has something to send; this must return 1.
        ASSERT_EQ(r.Nv().ReadAll(true), 1) << c.what;
        r.Jobs().SetEfsTree(tree("read", 1), tree("write", c.efs));
        if (c.dropWrites)
            r.Handset().Config().faults.push_back({0x27, 175, c.dropWrites, sim::FaultRule::Action::Drop, 0});
        EXPECT_EQ(r.Jobs().Write(Caller(0), "", "/pc/folder").result, c.result) << c.what;
        std::vector<std::string> shown;
        for (const auto& m : r.op.Of(RecordingOperator::Kind::MessageBox))
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.shown) << c.what;
        // When the NV write fails, the tree write is never called; otherwise it is called exactly
        // once.
        EXPECT_EQ(copies.size(), c.dropWrites ? 0u : 1u) << c.what;
        EXPECT_FALSE(r.Link().m_Comm.IsOpen()) << c.what;
    }
}

} // namespace
} // namespace tn6200
