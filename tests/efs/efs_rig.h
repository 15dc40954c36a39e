#pragma once
// A library instance talking to the virtual handset's file system, a recording operator and a
// PC folder of its own that is removed afterwards.
#include "sim/efs.h"
#include "support/rig.h"
#include "ui/recording_operator.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tn6200::test {

using Bytes = std::vector<std::uint8_t>;

inline sim::HandsetConfig EmptyEfs()
{
    sim::HandsetConfig cfg;
    cfg.efs.defaultTree = false;
    return cfg;
}

struct EfsRig : ContextRig {
    RecordingOperator op;
    std::filesystem::path dir;

    explicit EfsRig(sim::HandsetConfig cfg = EmptyEfs(), std::uint16_t callerMode = 2) : ContextRig(std::move(cfg))
    {
        p.env.op = &op;
        std::string templ = (std::filesystem::temp_directory_path() / "tn6200-efs-XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        ctx.link.SetCallerInfo(callerMode, 0, 0, 0, 0);
        ctx.link.OpenPort(0);
    }
    ~EfsRig()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    sim::EfsFileSystem& Tree() { return sim::Efs(Handset()); }
    CEfsBasicFunction& Efs() { return ctx.efs; }
    CEfsDownload& Download() { return ctx.efsDownload; }
    // Requests of one file-system operation the handset served.
    int Ops(std::uint16_t code)
    {
        const auto& counts = Handset().State().efs.opCounts;
        auto it = counts.find(code);
        return it == counts.end() ? 0 : it->second;
    }
    // The files named by the requests of one operation, in order.
    std::vector<std::string> Named(std::uint16_t code)
    {
        std::vector<std::string> out;
        for (const auto& [op, path] : Handset().State().efs.opLog)
            if (op == code)
                out.push_back(path);
        return out;
    }
    std::string Pc(const std::string& rel) const { return (dir / rel).string(); }
    void WritePc(const std::string& rel, const Bytes& bytes)
    {
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream out(dir / rel, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes ReadPc(const std::string& rel) const
    {
        std::ifstream in(dir / rel, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<RecordingOperator::Call> MessageBoxes() const { return op.Of(RecordingOperator::Kind::MessageBox); }
};

// Every file of the handset's tree with its bytes (folders with a trailing "/").
inline std::map<std::string, Bytes> Snapshot(sim::EfsFileSystem& t, const std::string& dir = "")
{
    std::map<std::string, Bytes> out;
    for (const auto& name : t.ListNames(dir)) {
        const std::string path = dir.empty() ? name : dir + "/" + name;
        if (t.KindOf(path) == sim::NodeKind::Dir) {
            out[path + "/"] = {};
            out.merge(Snapshot(t, path));
        } else {
            out[path] = *t.GetFile(path);
        }
    }
    return out;
}

// Every path below a PC folder, relative to it (folders with a trailing "/"), links not followed.
inline std::vector<std::string> PcTree(const std::filesystem::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out.push_back(std::filesystem::relative(e.path(), root).string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// Bytes that differ from file to file.
inline Bytes Pattern(std::size_t n, std::uint8_t seed = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + seed * 7 + (i >> 8));
    return b;
}

} // namespace tn6200::test
