// The ERI file and jobs on the in-process handset's file system: reading and writing
// "/eri/eri.bin" (also on a handset that has none yet), each job's success path and error
// numbers, the silent variants, and the success window that starts the write again.
#include "download/flash_rig.h"

#include "sim/efs.h"

#include <fstream>
#include <iterator>

namespace tn6200::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes derived from position and seed, truncated to 8 bits. With seed 3 they run 3, 14, 25, …; at
// i = 23, 23 × 11 + 3 = 256 wraps to 0.
Bytes Eri(std::size_t n, std::uint8_t seed)
{
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 11 + seed);
    return v;
}

// With no default tree, the handset has no "eri/eri.bin", so a read fails with 411000.
sim::HandsetConfig WithoutFiles()
{
    sim::HandsetConfig cfg;
    cfg.efs.defaultTree = false;
    return cfg;
}

// Each rig writes a 700-byte PC file at construction, and its caller uses mode 2.
struct EriRig : FlashRig {
    CallerInfo caller;
    std::string pcFile;
    explicit EriRig(sim::HandsetConfig cfg = {}) : FlashRig(std::move(cfg))
    {
        caller.mode = 2;
        pcFile = dir.File("carrier_eri.bin");
        Put(pcFile, Eri(700, 3));
    }
    static void Put(const std::string& path, const Bytes& bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any job reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads to end of file; a missing file gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Empty when the handset has no such file.
    std::optional<Bytes> HandsetEri() { return sim::Efs(Handset()).GetFile("eri/eri.bin"); }
};

TEST(EriFile, ReadAndWrite)
{
    EriRig rig;
    // The dl calls need Connect; the last block in Failures shows both of them failing without it.
    rig.Connect();
    const auto original = rig.HandsetEri();
    ASSERT_TRUE(original);
    ASSERT_EQ(rig.ctx.dl.ReadEri(rig.dir.File("read.bin")), 1);
    EXPECT_EQ(EriRig::Get(rig.dir.File("read.bin")), *original);

    // The progress window must be open for WriteEri's status, detail and position to be recorded.
    rig.ctx.progress.OpenProgress();
    ASSERT_EQ(rig.ctx.dl.WriteEri(rig.pcFile), 1);
    EXPECT_EQ(rig.HandsetEri(), Eri(700, 3));
    EXPECT_EQ(rig.ctx.progress.Window().Field(kFieldStatus), "ERI Download");
    EXPECT_EQ(rig.ctx.progress.Window().Field(kFieldDetail), "carrier_eri.bin");
    EXPECT_EQ(rig.ctx.progress.Window().position, 4);
}

TEST(EriFile, AHandsetWithoutAnEriGetsOne)
{
    EriRig rig(WithoutFiles());
    rig.Connect();
    EXPECT_EQ(rig.ctx.dl.ReadEri(rig.dir.File("read.bin")), 411000);
    // The write creates the file on a handset that had none.
    ASSERT_EQ(rig.ctx.dl.WriteEri(rig.pcFile), 1);
    EXPECT_EQ(rig.HandsetEri(), Eri(700, 3));
}

TEST(EriFile, Failures)
{
    {
        // The copy fails on the PC side: no pretended success.
        EriRig rig;
        rig.Connect();
        // The PC folder does not exist, so the read fails even though the handset answered.
        EXPECT_EQ(rig.ctx.dl.ReadEri(rig.dir.File("no/such/read.bin")), 411000);
        // A PC file that is not there.
        EXPECT_EQ(rig.ctx.dl.WriteEri(rig.dir.File("missing.bin")), 415000);
    }
    {
        // Something that cannot be removed stands in the file's place.
        EriRig rig(WithoutFiles());
        rig.Connect();
        // A directory with content occupies the file's path.
        ASSERT_TRUE(sim::Efs(rig.Handset()).MakeDirs("eri/eri.bin/x"));
        EXPECT_EQ(rig.ctx.dl.WriteEri(rig.pcFile), 415000);
    }
    {
        // "eri" is a file: the folder cannot be made.
        EriRig rig(WithoutFiles());
        rig.Connect();
        // A file named "eri" blocks the folder the write needs.
        ASSERT_TRUE(sim::Efs(rig.Handset()).PutFile("eri", {1}));
        EXPECT_EQ(rig.ctx.dl.WriteEri(rig.pcFile), 415000);
    }
    {
        // No answer at all.
        EriRig rig;
        EXPECT_EQ(rig.ctx.dl.ReadEri(rig.dir.File("read.bin")), 411000);
        EXPECT_EQ(rig.ctx.dl.WriteEri(rig.pcFile), 415000);
    }
}

TEST(EriRead, JobAndSilentVariant)
{
    for (bool silent : {false, true}) {
        EriRig rig;
        const std::string out = rig.dir.File("read.bin");
        const int r = silent ? rig.ctx.eri.EriReadUpst(rig.caller, "", out).result : rig.ctx.eri.EriRead(rig.caller, "", out).result;
        ASSERT_EQ(r, 1);
        EXPECT_EQ(EriRig::Get(out), *rig.HandsetEri());
        EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
        // Only the non-silent read shows a message; neither variant resets the handset or leaves
        // the port open.
        EXPECT_EQ(rig.op.Of(RecordingOperator::Kind::MessageBox).size(), silent ? 0u : 1u);
        EXPECT_EQ(rig.Handset().State().resets, 0);
    }
    sim::HandsetConfig silentHandset;
    // A rule with default fields and times = -1 leaves the handset unanswering, and the read job
    // then fails with 417002.
    sim::FaultRule drop;
    drop.times = -1;
    silentHandset.faults.push_back(drop);
    EriRig dead(silentHandset);
    EXPECT_EQ(dead.ctx.eri.EriRead(dead.caller, "", dead.dir.File("x.bin")).result, 417002);
    EriRig empty(WithoutFiles());
    // A handset without the file fails with 411000 and shows no message.
    EXPECT_EQ(empty.ctx.eri.EriRead(empty.caller, "", empty.dir.File("x.bin")).result, 411000);
    EXPECT_TRUE(empty.op.Of(RecordingOperator::Kind::MessageBox).empty());
}

TEST(EriWrite, HostModeOnePassAndReset)
{
    EriRig rig(WithoutFiles());
    // Host mode runs a single pass with one reset and no success window.
    rig.ctx.shared.host.hostMode = 1;
    ASSERT_EQ(rig.ctx.eri.EriWrite(rig.caller, "", rig.pcFile).result, 1);
    EXPECT_EQ(rig.HandsetEri(), Eri(700, 3));
    EXPECT_EQ(rig.Handset().State().resets, 1);
    EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::SuccessWindow).empty());
    EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
}

TEST(EriWrite, RepeatsWhileTheOperatorGoesOn)
{
    EriRig rig;
    // "Continue" and then "End" give two passes, each with its own reset.
    rig.op.answers = {kSuccessButtonContinue, kSuccessButtonEnd};
    ASSERT_EQ(rig.ctx.eri.EriWrite(rig.caller, "", rig.pcFile).result, 1);
    EXPECT_EQ(rig.op.Of(RecordingOperator::Kind::SuccessWindow).size(), 2u);
    EXPECT_EQ(rig.Handset().State().resets, 2);
}

TEST(EriWrite, SilentVariantDoesNotReset)
{
    EriRig rig;
    rig.ctx.link.SetSpc("123456"); // an earlier job's code stays in the link
    ASSERT_EQ(rig.ctx.eri.EriWriteUpst(rig.caller, rig.pcFile).result, 1);
    EXPECT_EQ(rig.HandsetEri(), Eri(700, 3));
    EXPECT_EQ(rig.Handset().State().resets, 0);
    EXPECT_FALSE(rig.ctx.link.m_Comm.IsOpen());
    EXPECT_TRUE(rig.op.Of(RecordingOperator::Kind::SuccessWindow).empty());
}

TEST(EriWrite, ErrorNumbers)
{
    using A = sim::FaultRule::Action;
    auto rule = [](int code, A action, int skip = 0) {
        sim::FaultRule r;
        r.command = code;
        r.skip = skip;
        // With times = -1 the rule has no limit, matching the handset with no answers that gives
        // 417002 above.
        r.times = -1;
        r.action = action;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        bool missingFile;
        int result;
    };
    // The same code 0x29 with a skip of 1 or 3 fails a different step, as each case's name says.
    const Case cases[] = {
        {"no DM mode", {rule(-1, A::Drop)}, false, 412002},
        {"offline not answered", {rule(0x29, A::Drop, 1)}, false, 413036},
        {"code not answered", {rule(0x41, A::Drop)}, false, 414039},
        {"PC file missing", {}, true, 415000},
        {"reset not answered", {rule(0x29, A::Drop, 3)}, false, 416000},
    };
    for (const auto& c : cases) {
        for (bool silent : {false, true}) {
            sim::HandsetConfig cfg;
            cfg.faults = c.faults;
            EriRig rig(cfg);
            const std::string path = c.missingFile ? rig.dir.File("missing.bin") : rig.pcFile;
            const int r = silent ? rig.ctx.eri.EriWriteUpst(rig.caller, path).result
                                 : rig.ctx.eri.EriWrite(rig.caller, "", path).result;
            // The silent variant does not reset: its last step is the write.
            EXPECT_EQ(r, silent && c.result == 416000 ? 1 : c.result) << c.what << (silent ? " (silent)" : "");
        }
    }
}

} // namespace
} // namespace tn6200::test
