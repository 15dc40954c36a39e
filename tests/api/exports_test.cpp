// The exported job functions on the library's own instance, given the environment of a host
// that links the library in (as the command line does): host registration, the PRL family with
// its port conventions, NULL strings, the error number in the result cell, and the library's
// own windows when no host registered.
#include "api/context.h"
#include "sim/efs.h"
#include "support/rig.h"
#include "tn6200/tn6200.h"
#include "ui/recording_operator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tn6200::test {
namespace {

// One platform for the process: the library's instance lives until the process ends.
struct Host {
    TestPlatform p;
    HandsetLine h{p, {}, 3}; // COM4
    RecordingOperator op;
    TempDir dir;
    Host() { p.env.op = &op; }
};

Host& TheHost()
{
    static Host* host = [] {
        auto* h = new Host;
        EXPECT_TRUE(UseLibraryEnvironment(h->p.env));
        return h;
    }();
    return *host;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Exports, PrlJobsThroughTheLibrarysInstance)
{
    Host& host = TheHost();
    Context& lib = LibraryContext();
    EXPECT_EQ(&lib.env, &host.p.env);
    EXPECT_FALSE(UseLibraryEnvironment(host.p.env)) << "too late once the instance exists";

    // Without a host: a failure opens the library's own error window.
    const std::string prl = host.dir.File("carrier.prl");
    EXPECT_EQ(PRLWrite_Interface(2, nullptr, nullptr, prl.c_str(), 0, 0x0008), 0);
    auto windows = host.op.Of(RecordingOperator::Kind::ErrorWindow);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].error.numberText, "405041");
    EXPECT_EQ(windows[0].error.title, "Error Dialog - COM4");

    // Registered: results go to the cell, nothing is shown.
    int cell = 0;
    int steps = 0;
    char version[16] = {};
    char names[1000] = {};
    char times[1000] = {};
    ASSERT_EQ(fnPassPara_Interface(1, &cell, version, 0, 0, &steps, names, times, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, 0, 0),
              1);
    std::vector<std::uint8_t> bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 3);
    std::ofstream(prl, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 200);

    // The port mask names COM4; NULL strings are empty texts (the default code).
    ASSERT_EQ(PRLWrite_Interface(2, nullptr, nullptr, prl.c_str(), 1, 0x0008), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(host.h.handset.State().prl.nam[1], bytes);
    EXPECT_EQ(lib.link.Spc(), "000000") << "the handset's own digits replaced the default";
    EXPECT_EQ(lib.link.m_wCallerArg3, 0xFFFF);

    const std::string out = host.dir.File("read.prl");
    cell = 0;
    ASSERT_EQ(PRLReadUSB_Interface(2, "", "", out.c_str(), 1, 3, 4, 5, 6), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(ReadFile(out), bytes);
    EXPECT_EQ(lib.link.m_wCallerArg1, 4);
    EXPECT_EQ(lib.link.m_wCallerArg3, 6);

    // A failing read: its number reaches the host.
    EXPECT_EQ(PRLRead_Interface(2, nullptr, nullptr, host.dir.File("no/such/x.prl").c_str(), 0, 0x0008), 0);
    EXPECT_EQ(cell, 401034);
    EXPECT_EQ(PRLWriteUSB_Interface(2, nullptr, nullptr, host.dir.File("none.prl").c_str(), 0, 3, 0, 0, -1), 0);
    EXPECT_EQ(cell, 405041);
    // Wrong port: nothing answers on COM1.
    EXPECT_EQ(PRLReadUSB_Interface(2, nullptr, nullptr, out.c_str(), 0, 0, 0, 0, -1), 0);
    EXPECT_EQ(cell, 407002);
    // The NV editor where nothing answers: the opening's error reaches the host, no page is served.
    EXPECT_EQ(NVEditUSB_Interface(2, 0, nullptr, 0, 0, 0, -1), 0);
    EXPECT_EQ(cell / 1000, 701);
    EXPECT_EQ(host.op.Of(RecordingOperator::Kind::ErrorWindow).size(), 1u);

    // The operator still sees the message boxes: the read's completion, the unsupported jobs.
    EXPECT_EQ(PIMRead_Interface(0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(PIMWrite_Interface(0, nullptr, nullptr, nullptr, 0, 0, 0, -1), 1);
    const auto boxes = host.op.Of(RecordingOperator::Kind::MessageBox);
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[boxes.size() - 3].text, "Successfully Completed!");
    EXPECT_EQ(boxes.back().text, "Not Supported!");

    // ERI: written, read back; the handset had one from the factory.
    std::vector<std::uint8_t> eri(500, 0x5A);
    const std::string eriFile = host.dir.File("eri.bin");
    std::ofstream(eriFile, std::ios::binary).write(reinterpret_cast<const char*>(eri.data()), 500);
    cell = 0;
    ASSERT_EQ(ERIWrite_Interface(2, 0, nullptr, eriFile.c_str(), 0x0008), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(sim::Efs(host.h.handset).GetFile("eri/eri.bin"), eri);
    cell = 0;
    ASSERT_EQ(ERIReadUSB_Interface(2, 0, "", host.dir.File("eri_back.bin").c_str(), 3, 0, 0, -1), 1);
    EXPECT_EQ(ReadFile(host.dir.File("eri_back.bin")), eri);
    EXPECT_EQ(ERIRead_Interface(2, 0, "", eriFile.c_str(), 0x0001), 0);
    EXPECT_EQ(cell, 417002);
    EXPECT_FALSE(lib.shared.noProgress);

    // The silent family: no windows from then on, the result cell untouched.
    cell = -5;
    ASSERT_EQ(EriRead_UPST_Interface(2, nullptr, host.dir.File("eri_silent.bin").c_str(), 3), 1);
    EXPECT_EQ(ReadFile(host.dir.File("eri_silent.bin")), eri);
    EXPECT_TRUE(lib.shared.noProgress);
    const int resets = host.h.handset.State().resets;
    ASSERT_EQ(EriWrite_UPST_Interface(2, "ignored", eriFile.c_str(), 3), 1);
    EXPECT_EQ(host.h.handset.State().resets, resets) << "no reset after the silent write";
    EXPECT_EQ(EriWrite_UPST_Interface(2, nullptr, host.dir.File("none.bin").c_str(), 3), 0);
    EXPECT_EQ(lib.lastOutcome.result, 415000);
    EXPECT_EQ(cell, -5);

    // Provisioning: the folder's files for COM4 go into the handset.
    const std::string prov = host.dir.File("prov");
    std::filesystem::create_directories(prov + "/Efs_COM4/carrier");
    std::ofstream(prov + "/Efs_COM4/carrier/apn.cfg") << "apn=tn6200";
    ASSERT_EQ(ProvisionWrite_UPST_Interface(2, nullptr, prov.c_str(), 3), 1);
    const auto apn = sim::Efs(host.h.handset).GetFile("carrier/apn.cfg");
    ASSERT_TRUE(apn);
    EXPECT_EQ(std::string(apn->begin(), apn->end()), "apn=tn6200");
    EXPECT_EQ(ProvisionWrite_UPST_Interface(2, nullptr, prov.c_str(), 0), 0);
    EXPECT_EQ(lib.lastOutcome.result, 501002);
    EXPECT_EQ(cell, -5);
    // A later write clears the no-window flag again.
    EXPECT_EQ(PRLWriteUSB_Interface(2, nullptr, nullptr, "", 0, 3, 0, 0, -1), 1);
    EXPECT_FALSE(lib.shared.noProgress);
}

TEST(Exports, NvBackupFileAndDataBackup)
{
    Host& host = TheHost();
    Context& lib = LibraryContext();
    auto& store = host.h.handset.State().nv;
    int cell = 0;
    int steps = 0;
    char version[16] = {};
    char names[1000] = {};
    char times[1000] = {};
    ASSERT_EQ(fnPassPara_Interface(1, &cell, version, 0, 0, &steps, names, times, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, 0, 0),
              1);

    // A backup file written into the handset through the export; the path takes the place of
    // the open dialog, as the command line gives it.
    lib.link.SetCallerInfo(2, 3, 0, 0, 0xFFFF);
    lib.link.OpenPort(3);
    ASSERT_EQ(lib.nvBackup.ReadAll(true), 1);
    const auto items = store.items;
    lib.nvBackup.SetFileChoice(host.dir.File("handset.bak"));
    ASSERT_EQ(lib.nvBackup.SaveFullBackup(), 1);
    lib.link.ClosePort();
    host.h.handset.EraseDataArea();
    store.items.erase(sim::NvStore::Key(66, sim::NvStore::kNoIndex));
    ASSERT_EQ(BackupFileWrite_Interface(2, 0, nullptr, 0x0008), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(store.items, items);
    // A refused file: its message, nothing written, the job's 0 in the result cell.
    std::ofstream(host.dir.File("short.bak")) << "short";
    lib.nvBackup.SetFileChoice(host.dir.File("short.bak"));
    const std::size_t logged = store.log.size();
    EXPECT_EQ(BackupFileWriteUSB_Interface(2, 0, "", 3, 0, 0, -1), 0);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(store.log.size(), logged);
    EXPECT_EQ(host.op.Of(RecordingOperator::Kind::MessageBox).back().text, "Wrong size of bak file size.. !!");

    // Data backup: the items into the library's memory and the files into the folder, then both
    // back into an erased handset. Silent: no window, the result cell untouched.
    const std::string folder = host.dir.File("data");
    std::filesystem::create_directories(folder);
    cell = -5;
    ASSERT_EQ(DataBackupReadUSB_Interface(2, nullptr, folder.c_str(), 3, 0, 0, -1), 1);
    EXPECT_TRUE(lib.shared.noProgress);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Efs_COM4/pim/call_hist_nv.dat"));
    std::ofstream(folder + "/Efs_COM4/pim/call_hist_nv.dat", std::ios::trunc) << "abc";
    host.h.handset.EraseDataArea();
    store.items.erase(sim::NvStore::Key(66, sim::NvStore::kNoIndex));
    ASSERT_EQ(DataBackupWrite_Interface(2, "", folder.c_str(), 3), 1);
    EXPECT_EQ(store.items, items);
    EXPECT_EQ(sim::Efs(host.h.handset).GetFile("pim/call_hist_nv.dat"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(cell, -5);
    // No handset on COM1: the port does not open.
    EXPECT_EQ(DataBackupRead_Interface(2, nullptr, folder.c_str(), 0), 0);
    EXPECT_EQ(DataBackupWriteUSB_Interface(2, nullptr, folder.c_str(), 0, 0, 0, -1), 0);
}

} // namespace
} // namespace tn6200::test

namespace tn6200::test {
namespace {

TEST(Exports, ScriptDownloadFamilies)
{
    Host& host = TheHost();
    Context& lib = LibraryContext();
    const std::string pkg = host.dir.File("carrier");
    std::filesystem::copy(TN6200_CARRIER_DIR, pkg, std::filesystem::copy_options::recursive |
                                                      std::filesystem::copy_options::overwrite_existing);
    const std::string script = pkg + "/carrier.scr";
    int cell = 0;
    int steps = 0;
    char version[16] = {};
    char names[1000] = {};
    char times[1000] = {};
    // Option word bit 3 and mask bit 0x02: a stepped job needs its script text.
    ASSERT_EQ(fnPassPara_Interface(1, &cell, version, 0, 0, &steps, names, times, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0x08, 0, 0x02),
              1);
    EXPECT_TRUE(lib.shared.host.scriptOptionFlag);
    const int before = host.h.handset.TotalRequests();
    cell = -5;
    EXPECT_EQ(SCRDownloadUSB_Interface(0, 0, nullptr, nullptr, nullptr, 0, 3, nullptr, 0, 0, -1), 0);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(host.h.handset.TotalRequests(), before) << "nothing opened";

    // The serial twins take the port mask (COM4); NULL texts are empty ones.
    ASSERT_EQ(SCRDownload_Interface(2, 0, nullptr, script.c_str(), nullptr, 0, 0x0008), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_TRUE(lib.shared.scriptDownload);
    cell = 0;
    ASSERT_EQ(SCRDownloadNew_Interface(2, 0, "", script.c_str(), (pkg + "/carrier.prl").c_str(), 1, 0x0008,
                                       (pkg + "/carrier.eri").c_str()),
              1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(host.h.handset.State().prl.nam[1], ReadFile(pkg + "/carrier.prl"));
    EXPECT_EQ(sim::Efs(host.h.handset).GetFile("eri/eri.bin"), ReadFile(pkg + "/carrier.eri"));
    cell = 0;
    ASSERT_EQ(TestSCRDownload_Interface(2, 0, nullptr, script.c_str(), "", 0, 0x0008), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(TestSCRDownloadUSB_Interface(2, 0, nullptr, (pkg + "/none.scr").c_str(), nullptr, 0, 3, nullptr, 0, 0,
                                           -1),
              0);
    EXPECT_EQ(cell, 305046);

    // The silent family: no windows, the result cell untouched, no reset.
    cell = -5;
    const int resets = host.h.handset.State().resets;
    ASSERT_EQ(ScriptDown_UPST_Interface(2, nullptr, script.c_str(), 3), 1);
    EXPECT_TRUE(lib.shared.noProgress);
    EXPECT_EQ(host.h.handset.State().resets, resets);
    EXPECT_EQ(ScriptDownUSB_UPST_Interface(2, nullptr, (pkg + "/none.scr").c_str(), 3, 0, 0, -1), 0);
    EXPECT_EQ(lib.lastOutcome.result, 506046);
    EXPECT_EQ(cell, -5);
    // The script family clears the no-window flag again.
    ASSERT_EQ(SCRDownloadUSB_Interface(2, 0, nullptr, script.c_str(), nullptr, 0, 3, nullptr, 0, 0, -1), 1);
    EXPECT_FALSE(lib.shared.noProgress);
}

} // namespace
} // namespace tn6200::test
