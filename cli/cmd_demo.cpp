// tn6200 demo: a virtual handset on a pseudo-terminal, and the library talking to it: raw
// exchanges through the transport, a PRL written and read back with the library's PRL jobs, then
// a full firmware upgrade of a handset that holds NV items, files and two PRLs of its own, with
// the proof that it runs the new software and holds the same things byte for byte.
#include "api/context.h"
#include "cli/commands.h"
#include "cli/job_cli.h"
#include "cli/job_output.h"
#include "platform/environment.h"
#include "nv/nv_backup_lists.h"
#include "nv/secret_items.h"
#include "transport/service_code_mask.h"
#include "sim/holdings.h"
#include "sim/pty_server.h"
#include "sim/test_image.h"
#include "tn6200/dadared.h"
#include "api/host_registration.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace tn6200::cli {

namespace {
// The demo's default time scale: the jobs' waits (the restart after a reset is 25 s) shrink to
// a moment.
constexpr double kDemoTimeScale = 0.05;
constexpr std::size_t kDemoPrlBytes = 330;

// A roaming list of the demo's own: its size (big-endian, as the list format begins), a list
// identifier, then a deterministic body.
std::string DemoPrl()
{
    std::string prl(kDemoPrlBytes, '\0');
    prl[0] = static_cast<char>(kDemoPrlBytes >> 8);
    prl[1] = static_cast<char>(kDemoPrlBytes & 0xFF);
    prl[2] = 0x30;
    prl[3] = 0x39;
    for (std::size_t i = 4; i < prl.size(); ++i)
        prl[i] = static_cast<char>((i * 73 + 19) & 0xFF);
    return prl;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The transport alone: the version and serial number queries, as a host could send them.
bool RawExchanges(CliEnv& env, int index)
{
    DADAred link(&env.Env());
    if (!link.CommOpen(static_cast<COMM_PORT>(index), 38400)) {
        std::cerr << "tn6200 demo: cannot open " << env.PortLabel(index) << ": " << link.OpenError() << "\n";
        return false;
    }
    auto req = std::make_unique<diag_req_type>();
    auto rsp = std::make_unique<diag_rsp_type>();
    bool ok = true;

    req->bytes[0] = 0x00;
    int r = link.GetPacket(req.get(), rsp.get(), 1, 1000, DADAred::kModeDiag);
    std::cout << "Version query (0x00): result " << r;
    if (r == 1 && link.LastResponseLength() >= 47) {
        std::cout << ", software directory \"" << std::string(reinterpret_cast<char*>(rsp->bytes + 39), 8)
                  << "\", built " << std::string(reinterpret_cast<char*>(rsp->bytes + 1), 11);
    } else {
        ok = false;
    }
    std::cout << "\n";

    req->bytes[0] = 0x01;
    r = link.GetPacket(req.get(), rsp.get(), 1, 1000, DADAred::kModeDiag);
    std::cout << "Serial number query (0x01): result " << r;
    if (r == 1 && link.LastResponseLength() >= 5) {
        std::uint32_t esn = 0;
        std::memcpy(&esn, rsp->bytes + 1, 4);
        char text[16];
        std::snprintf(text, sizeof text, "%08X", esn);
        std::cout << ", ESN " << text;
    } else {
        ok = false;
    }
    std::cout << "\n";
    std::cout << "Last frames received:\n";
    for (const auto& line : link.m_PacketQue)
        std::cout << "  " << MaskSecrets(line, IsSecretItem) << "\n";
    link.CommClose();
    return ok;
}

// The jobs run as for a registered host, on the library's own instance.
JobTarget DemoTarget(int index)
{
    JobTarget target;
    target.mode = 2;
    target.port = static_cast<short>(index);
    return target;
}

// A job's result as the host reads it: 1, or its error number.
int ShownResult(const JobOutcome& outcome) { return outcome.exported == 1 ? 1 : outcome.result; }

void PrintFailure(const JobOutcome& outcome)
{
    ErrorDescription d;
    d.number = outcome.result;
    d.location = outcome.location;
    d.contents = outcome.contents;
    PrintJobFailure(std::cerr, "demo", d);
}

// As a registered host: write the PRL, read it back, compare.
bool PrlRoundTrip(int index, const std::filesystem::path& folder)
{
    HostRegistration host;
    host.hostMode = 1;
    RegisterHost(LibraryContext(), std::move(host));
    // The virtual handset holds no real keys: the placeholders may stand in for them.
    LibraryContext().shared.placeholderKeys = true;

    const std::string written = (folder / "demo.prl").string();
    const std::string readBack = (folder / "readback.prl").string();
    const std::string prl = DemoPrl();
    std::ofstream(written, std::ios::binary) << prl;

    const JobOutcome write = job::PrlWrite(LibraryContext(), DemoTarget(index), written, 0);
    std::cout << "PRL write (NAM 1, " << prl.size() << " bytes of " << written << "): result " << ShownResult(write)
              << "\n";
    if (write.exported != 1) {
        PrintFailure(write);
        return false;
    }
    const JobOutcome read = job::PrlRead(LibraryContext(), DemoTarget(index), readBack, 0);
    std::cout << "PRL read back (NAM 1 into " << readBack << "): result " << ShownResult(read) << "\n";
    if (read.exported != 1) {
        PrintFailure(read);
        return false;
    }
    const std::string back = ReadFile(readBack);
    const bool same = back == prl;
    if (same)
        std::cout << "The two files match (" << back.size() << " bytes).\n";
    else
        std::cout << "The two files differ (" << prl.size() << " bytes written, " << back.size() << " read).\n";
    return same;
}
// The version query through the transport: the software directory name the handset reports.
std::string ReportedSoftware(CliEnv& env, int index)
{
    DADAred link(&env.Env());
    if (!link.CommOpen(static_cast<COMM_PORT>(index), 38400))
        return {};
    auto req = std::make_unique<diag_req_type>();
    auto rsp = std::make_unique<diag_rsp_type>();
    req->bytes[0] = 0x00;
    std::string dir;
    if (link.GetPacket(req.get(), rsp.get(), 1, 1000, DADAred::kModeDiag) == 1 && link.LastResponseLength() >= 47)
        dir.assign(reinterpret_cast<char*>(rsp->bytes + 39), 8);
    link.CommClose();
    return dir;
}

// The whole upgrade: a used handset, a new image, the upgrade, and what the handset holds after.
bool UpgradeDemo(CliEnv& env, int index, sim::VirtualHandset& handset, const std::filesystem::path& folder)
{
    std::vector<int> userItems;
    for (const auto& e : NvListEntries(NvList::B))
        userItems.push_back(e.item);
    sim::HandsetHoldings before;
    {
        std::lock_guard<std::mutex> lock(handset.Mutex());
        sim::MakeUsed(handset, userItems);
        before = sim::Holdings(handset);
    }
    std::size_t fileCount = 0;
    for (const auto& [path, bytes] : before.files)
        fileCount += path.back() == '/' ? 0 : 1;
    std::cout << "\nThe handset holds " << before.nv.size() << " NV items, " << fileCount << " files and PRLs of "
              << before.prl[0].size() << " and " << before.prl[1].size() << " bytes; it runs "
              << ReportedSoftware(env, index) << ".\n";

    sim::NorImageOptions image;
    image.size = 256 * 1024;
    image.versionDir = "TN6200V2";
    const std::string imagePath = (folder / "TN6200V2.BIN").string();
    const std::string backup = (folder / "backup").string();
    std::string error;
    if (!sim::WriteNorImage(imagePath, image, error)) {
        std::cerr << "tn6200 demo: " << error << "\n";
        return false;
    }
    std::filesystem::create_directories(backup);
    std::cout << "Upgrading it with " << imagePath << " (" << image.size << " bytes, software TN6200V2) ...\n";
    ImageJobOptions upgrade;
    upgrade.image = imagePath;
    upgrade.backupFolder = backup;
    const JobOutcome outcome = job::Upgrade(LibraryContext(), DemoTarget(index), upgrade);
    std::cout << "Firmware upgrade: result " << ShownResult(outcome) << "\n";
    const std::string nvBackup = outcome.Made(file_role::kNvBackup);
    if (!nvBackup.empty())
        std::cout << "The NV items were saved before the flash in " << nvBackup << "\n";
    if (outcome.exported != 1) {
        PrintFailure(outcome);
        return false;
    }
    const std::string software = ReportedSoftware(env, index);
    sim::HandsetHoldings after;
    {
        std::lock_guard<std::mutex> lock(handset.Mutex());
        after = sim::Holdings(handset);
    }
    std::cout << "The handset reports software " << software << ".\n";
    const std::string diff = sim::Differences(before, after);
    if (diff.empty())
        std::cout << "It holds the same " << after.nv.size() << " NV items, " << fileCount
                  << " files and both PRLs as before, byte for byte.\n";
    else
        std::cout << "What it holds differs from before:\n" << diff;
    return diff.empty() && software == "TN6200V2";
}
} // namespace

void RegisterDemo(CLI::App& app, CommandContext& ctx)
{
    auto* cmd = app.add_subcommand(
        "demo", "Start a virtual handset on a pseudo-terminal and talk to it through the library: the version "
                "and serial number queries, a PRL written and read back with the library's PRL jobs, then a full "
                "firmware upgrade that leaves the handset's NV items, files and PRLs as they were.\n"
                "Runs at time scale 0.05 unless --time-scale (or TN6200_TIME_SCALE) says otherwise.");
    cmd->callback([&ctx] {
        if (ctx.global.timeScale <= 0 && platform::TimeScaleFromEnv() == 1.0)
            ctx.global.timeScale = kDemoTimeScale;
        sim::HandsetConfig cfg;
        sim::VirtualHandset handset(cfg);
        sim::PtyServer server(handset, ctx.global.timeScale > 0 ? ctx.global.timeScale : platform::TimeScaleFromEnv());
        std::string error;
        if (!server.Open(error)) {
            std::cerr << "tn6200 demo: " << error << "\n";
            ctx.status = kExitFailed;
            return;
        }
        server.Start();
        std::cout << "Virtual TN6200 handset on " << server.DevicePath() << " (DM mode, 38400 bit/s)\n";

        CliEnv& env = RunEnvironment(ctx.global);
        UseLibraryEnvironment(env.Env());
        int index = 0;
        env.ResolvePort(server.DevicePath(), 0, index, error);

        char folderName[] = "/tmp/tn6200-demo-XXXXXX";
        const char* made = ::mkdtemp(folderName);
        bool ok = RawExchanges(env, index);
        if (made == nullptr) {
            std::cerr << "tn6200 demo: no temporary folder for the PRL files\n";
            ok = false;
        } else {
            ok = PrlRoundTrip(index, made) && ok;
            ok = ok && UpgradeDemo(env, index, handset, made);
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        }
        server.Stop();
        std::cout << (ok ? "Demo finished: the handset was upgraded and kept everything it held.\n" : "Demo failed.\n");
        ctx.status = ok ? kExitOk : kExitFailed;
    });
}

} // namespace tn6200::cli
