// The Windows host that the Wine test runs: a registered host of TN6200.dll that calls one
// exported job per run, as a host application does, and reads an NV item back through the
// exported transport class DADAred.
//
//   wine_host names                          the model's names
//   wine_host prl-read PORT NAM FILE         the PRL of a NAM (0 = NAM 1) into FILE
//   wine_host prl-write PORT SLOT FILE       FILE into NAM 1 (0), NAM 2 (1) or both (2)
//   wine_host script PORT SCRIPT             an NV script (the silent script download)
//   wine_host nv-read PORT ITEM NAM          one NV item through DADAred: "data: 01 04 00 ..."
//   wine_host upgrade PORT IMAGE FOLDER      the full firmware upgrade, backups in FOLDER
//   wine_host nv-edit PORT                   the NV editor, served as a page until the page says Exit
//                                            (its address on the debug output, TN6200_DEBUG=1)
//   wine_host shown-prl-read PORT FILE       a PRL read of NAM 1 with the library's windows (caller
//                                            mode 0, a host that is not registered): progress, then
//                                            the success or error window
//   wine_host shown-upgrade PORT IMAGE FOLDER  the full upgrade with the library's windows (as
//                                            shown-prl-read; for the README's pictures)
//
// PORT is a port index (0 = COM1). Prints "result: R" (the job's return and the result cell);
// exits 0 on success.
#include <tn6200/dadared.h>
#include <tn6200/tn6200.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_result = 0;
int g_stepCount = 0;
char g_version[16];
char g_stepNames[1000];
char g_stepTimes[1000];

int Report(int returned)
{
    std::printf("returned: %d\nresult: %d\n", returned, g_result);
    return returned == 1 && g_result == 1 ? 0 : 1;
}

// NV read (command 0x26): item number, then the data field whose first byte is the NAM index.
int NvRead(short port, int item, int nam)
{
    tn6200::DADAred line;
    if (line.CommOpen(static_cast<tn6200::COMM_PORT>(port), 38400) != 1) {
        std::printf("the port did not open\n");
        return 1;
    }
    tn6200::diag_req_type request{};
    tn6200::diag_rsp_type response{};
    request.bytes[0] = 0x26;
    request.bytes[1] = static_cast<std::uint8_t>(item & 0xFF);
    request.bytes[2] = static_cast<std::uint8_t>(item >> 8);
    request.bytes[3] = static_cast<std::uint8_t>(nam);
    int r = 0;
    for (int attempt = 0; attempt < 5 && r != tn6200::DADAred::kRxOk; ++attempt) {
        // The request (command, item, data field, status), then its response.
        if (line.SendData(&request, 133, tn6200::DADAred::kModeDiag) == 1)
            r = line.AsyncTxRx(&request, &response, 2000, tn6200::DADAred::kModeDiag);
    }
    line.CommClose();
    if (r != tn6200::DADAred::kRxOk) {
        std::printf("no answer (%d)\n", r);
        return 1;
    }
    const int status = response.bytes[131] | (response.bytes[132] << 8);
    std::printf("status: %d\ndata:", status);
    for (int i = 3; i < 3 + 8; ++i)
        std::printf(" %02X", response.bytes[i]);
    std::printf("\n");
    return status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string cmd = argc > 1 ? argv[1] : "names";
    // A registered host takes the result through its cell; the library's own windows show it to
    // a host that is not registered.
    if (cmd.rfind("shown-", 0) != 0)
        fnPassPara_Interface(1, &g_result, g_version, 0, 0, &g_stepCount, g_stepNames, g_stepTimes, "", "", "", "", "",
                             0, 0, 0);
    if (cmd == "names") {
        std::printf("%s|%s|%s|%d|%d|%d\n", GetModelName_Interface(), GetModelKind_Interface(),
                    GetBINVersion_Interface(), GetSPCAddress_Interface(), GetPRLItemNum_Interface(),
                    GetERIItemNum_Interface());
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: wine_host names | prl-read|prl-write|script|nv-read|upgrade|nv-edit|shown-prl-read|"
                     "shown-upgrade PORT ...\n");
        return 2;
    }
    const short port = static_cast<short>(std::atoi(argv[2]));
    if (cmd == "prl-read" && argc == 5)
        return Report(PRLReadUSB_Interface(2, "", "", argv[4], std::atoi(argv[3]), port, 0, 0, -1));
    if (cmd == "prl-write" && argc == 5)
        return Report(PRLWriteUSB_Interface(2, "", "", argv[4], std::atoi(argv[3]), port, 0, 0, -1));
    if (cmd == "script" && argc == 4) {
        // A silent job leaves the result cell alone: its return is the result.
        g_result = ScriptDown_UPST_Interface(2, "", argv[3], port);
        return Report(g_result);
    }
    if (cmd == "nv-read" && argc == 5)
        return NvRead(port, std::atoi(argv[3]), std::atoi(argv[4]));
    if (cmd == "nv-edit" && argc == 3)
        return Report(NVEditUSB_Interface(2, 0, "", port, 0, 0, -1));
    if (cmd == "shown-prl-read" && argc == 4)
        return Report(PRLReadUSB_Interface(0, "", "", argv[3], 0, port, 0, 0, -1));
    if (cmd == "shown-upgrade" && argc == 5)
        return Report(UpgradeUSB_Interface(0, 0, "", argv[3], "", "", 0, argv[4], 0, port, "", 0, 0, -1));
    if (cmd == "upgrade" && argc == 5)
        return Report(UpgradeUSB_Interface(2, 0, "", argv[3], "", "", 0, argv[4], 0, port, "", 0, 0, -1));
    std::fprintf(stderr, "wine_host: unknown command or argument count\n");
    return 2;
}
