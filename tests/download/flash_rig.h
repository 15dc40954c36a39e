#pragma once
// A library instance joined to the in-process handset, with a recording operator, a module
// folder of its own and named objects private to this test program; and test images in it.
#include "sim/test_image.h"
#include "support/rig.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace tn6200::test {

struct FlashRig : ContextRig {
    TempDir dir;
    RecordingOperator op;

    explicit FlashRig(sim::HandsetConfig cfg = {}, std::int16_t callerMode = 2) : ContextRig(std::move(cfg))
    {
        p.env.op = &op;
        p.env.modulePath = dir.File("TN6200.so");
        const std::string suffix = "-tn6200-test-" + std::to_string(::getpid());
        ctx.dl.m_Names = {"resetmutex" + suffix, "externalvariableofdll" + suffix, "binsizeofdll" + suffix};
        ctx.link.SetCallerInfo(static_cast<std::uint16_t>(callerMode), 0, 0, 0, 0xFFFF);
        ctx.dl.m_nCallerMode = callerMode;
    }
    ~FlashRig()
    {
        platform::RemoveNamedMutex(ctx.dl.m_Names.mutex);
        platform::RemoveSharedMemory(ctx.dl.m_Names.externalVariable);
        platform::RemoveSharedMemory(ctx.dl.m_Names.binSize);
    }

    // A NOR test image in the rig's folder, loaded into the engine.
    std::string LoadNor(const sim::NorImageOptions& opts, const std::string& name = "TN6200V2.bin")
    {
        const std::string path = dir.File(name);
        std::string error;
        EXPECT_TRUE(sim::WriteNorImage(path, opts, error)) << error;
        ctx.dl.m_strImagePath = path;
        ctx.dl.UnloadImage();
        EXPECT_EQ(ctx.dl.LoadImage(), 1);
        return path;
    }
    // A NAND image file: `records` records of the test pattern, then zeros up to `size`
    // (sparse), loaded into the engine.
    std::string LoadNand(std::uint64_t records, std::uint64_t size, const std::string& dirName = "TN6200N1")
    {
        const std::string path = dir.File("nand.bin");
        sim::NandImageOptions opts;
        opts.size = records * sim::kNandRecordBytes;
        opts.versionDir = dirName;
        std::string error;
        EXPECT_TRUE(sim::WriteNandImage(path, opts, error)) << error;
        if (size > opts.size) {
            EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        }
        ctx.dl.m_strImagePath = path;
        ctx.dl.UnloadImage();
        EXPECT_EQ(ctx.dl.LoadImage(), 1);
        return path;
    }
    // The handset answers in DM mode on an open port, as after DM-mode entry.
    void Connect() { ASSERT_EQ(ctx.link.OpenPort(0), 1); }
    sim::FlashStore& Flash() { return Handset().State().flash; }
    // Ask the handset for its software directory name once it has restarted.
    std::string RunningDir()
    {
        p.clock.Advance(Handset().Config().restartMs + 1);
        ctx.link.OpenPort(0);
        return ctx.dl.ReadVersionDir();
    }
};

inline sim::FaultRule Drop(int code, int times = 2)
{
    sim::FaultRule r;
    r.command = code;
    r.times = times;
    r.action = sim::FaultRule::Action::Drop;
    return r;
}

// The handset carries the request out and answers with a broken check sequence.
inline sim::FaultRule Corrupt(int code, int times = 2)
{
    sim::FaultRule r = Drop(code, times);
    r.action = sim::FaultRule::Action::CorruptFcs;
    return r;
}

// The handset carries the request out; its answer never arrives.
inline sim::FaultRule Lost(int code, int times = 1)
{
    sim::FaultRule r = Drop(code, times);
    r.action = sim::FaultRule::Action::AnswerLost;
    return r;
}

inline sim::FaultRule Nak(int code, std::uint16_t reason, int times = 2)
{
    sim::FaultRule r = Drop(code, times);
    r.action = sim::FaultRule::Action::Nak;
    r.nakReason = reason;
    return r;
}

} // namespace tn6200::test
