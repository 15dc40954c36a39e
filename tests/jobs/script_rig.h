#pragma once
// The script download on the in-process handset: a library instance with a recording
// operator, and a copy of the test carrier package that a test may change.
#include "download/flash_rig.h"

#include "jobs/script_process.h"
#include "sim/efs.h"
#include "sim/efs_fs.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tn6200::test {

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ScriptRig : FlashRig {
    std::string pkg;    // the carrier package
    std::string script; // its NV script

    explicit ScriptRig(sim::HandsetConfig cfg = {}, std::int16_t callerMode = 2)
        : FlashRig(std::move(cfg), callerMode)
    {
        pkg = dir.File("carrier");
        std::filesystem::copy(TN6200_CARRIER_DIR, pkg, std::filesystem::copy_options::recursive);
        script = pkg + "/carrier.scr";
        ctx.shared.flagA = false;
    }
    sim::EfsFileSystem& Fs() { return sim::Efs(Handset()); }
    std::optional<std::vector<std::uint8_t>> PhoneFile(const std::string& path) { return Fs().GetFile(path); }
    ScriptJob Job(std::int16_t mode)
    {
        ScriptJob job;
        job.caller.mode = mode;
        job.script = script;
        return job;
    }
    // A registered host: results into its cell, the step log kept.
    int cell = 0;
    int stepCount = 0;
    char stepNames[1000] = {};
    char stepTimes[1000] = {};
    void RegisterHost()
    {
        auto& h = ctx.shared.host;
        h.hostMode = 1;
        h.resultCell = &cell;
        h.stepCountCell = &stepCount;
        h.stepNames = stepNames;
        h.stepTimes = stepTimes;
    }
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < ctx.dl.m_nStepCount && i < 10; ++i)
            out.push_back(CDLCommon::StepEntry(ctx.dl.StepNames(), static_cast<std::size_t>(i)));
        return out;
    }
    // The handset's file-system requests of one operation (unlink 8, mkdir 9, rmdir 10), with
    // the path each named, in order.
    std::vector<std::string> Requests(std::uint16_t op)
    {
        std::vector<std::string> out;
        for (const auto& [code, path] : Handset().State().efs.opLog)
            if (code == op)
                out.push_back(path);
        return out;
    }
    // NV writes of an item the handset took.
    int NvWrites(int item)
    {
        int n = 0;
        for (const auto& a : Handset().State().nv.log)
            n += a.code == 0x27 && a.item == item && a.status == 0 ? 1 : 0;
        return n;
    }
};

} // namespace tn6200::test
