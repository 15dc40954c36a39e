// The exported C functions of libTN6200.so: each takes the host's arguments, converts the port
// and strings by the family's conventions, and runs its flow on the library's own instance
// under the family's wrapper rule.
#include "tn6200/tn6200.h"

#include "api/context.h"
#include "api/host_registration.h"
#include "api/job_interface.h"
#include "api/job_wrappers.h"

namespace {

using namespace tn6200;

// The text of the notice that unsupported functions show.
constexpr const char* kNotSupported = "Not Supported!";
constexpr const char* kCaption = "TN6200";
// Returned unchanged by GetPRLItemNum_Interface and GetERIItemNum_Interface.
constexpr int kPrlItem = 5181;
constexpr int kEriItem = 5182;

// Shows the notice only when progress display is not suppressed and an operator exists. It returns
// 1 whether or not the notice appeared.
int NotSupported()
{
    // The try also covers building the library instance on a first call, so nothing thrown leaves
    // here.
    try {
        Context& ctx = LibraryContext();
        if (!ctx.shared.noProgress && ctx.env.op != nullptr)
            ctx.env.op->MessageBox(kNotSupported, kCaption, platform::kMbOk);
    } catch (...) {
    }
    return 1;
}

// Runs one job on the library's own instance: 1 or 0 as the exported function returns it.
int Exported(const std::function<JobOutcome(Context&)>& job) noexcept
{
    // Any exception, including one from building the library instance, becomes 0; otherwise the
    // outcome's exported value is returned.
    try {
        return job(LibraryContext()).exported;
    } catch (...) {
        return 0;
    }
}

// Applies a wrapper rule around the flow through RunJob. Here only the two UPST ERI functions use
// it; the others call job functions that take the instance directly.
int Run(const WrapperRule& rule, const std::function<JobOutcome(Context&)>& flow) noexcept
{
    return Exported([&](Context& ctx) { return RunJob(ctx, rule, flow); });
}

// Combines the caller with the unlock code converted by HostText; with no code given, HostText
// receives a null pointer.
JobTarget Target(const CallerInfo& caller, const char* code = nullptr) { return TargetOf(caller, HostText(code)); }

int PrlWrite(const CallerInfo& caller, const char* code, const char* path, int slot)
{
    // The host strings are converted inside the lambda, so a conversion that throws also ends as
    // 0.
    return Exported([&](Context& ctx) { return job::PrlWrite(ctx, Target(caller, code), HostText(path), slot); });
}

int PrlRead(const CallerInfo& caller, const char* code, const char* path, int nam)
{
    return Exported([&](Context& ctx) { return job::PrlRead(ctx, Target(caller, code), HostText(path), nam); });
}

int EriWrite(const CallerInfo& caller, const char* code, const char* path)
{
    return Exported([&](Context& ctx) { return job::EriWrite(ctx, Target(caller, code), HostText(path)); });
}

int EriRead(const CallerInfo& caller, const char* code, const char* path)
{
    return Exported([&](Context& ctx) { return job::EriRead(ctx, Target(caller, code), HostText(path)); });
}

int NvEdit(const CallerInfo& caller, const char* code)
{
    return Exported([&](Context& ctx) { return job::NvEdit(ctx, Target(caller, code)); });
}

// The upgrade family's options as the C functions give them.
ImageJobOptions ImageOptions(const char* image, const char* script, const char* prl, int slot, const char* backup,
                             char flag, const char* eri)
{
    // Slot and flag are copied unchanged. Functions without an ERI path pass "" for eri.
    ImageJobOptions o;
    o.image = HostText(image);
    o.script = HostText(script);
    o.prl = HostText(prl);
    o.prlSlot = slot;
    o.backupFolder = HostText(backup);
    o.flag = flag;
    o.eri = HostText(eri);
    return o;
}

int Upgrade(const CallerInfo& caller, const char* code, const ImageJobOptions& options)
{
    return Exported([&](Context& ctx) { return job::Upgrade(ctx, Target(caller, code), options); });
}

int BoardDownload(const WrapperRule& rule, const CallerInfo& caller, const char* code,
                  const ImageJobOptions& options)
{
    // Only the serial board download comes through here with a rule; BoardDownloadUSB_Interface
    // calls job::BoardDownload directly, without one.
    return Exported([&](Context& ctx) { return job::BoardDownload(ctx, rule, Target(caller, code), options); });
}

int BinDownload(const CallerInfo& caller, const char* code, const char* image, char flag)
{
    // Only the image and flag are set; every other option keeps its default.
    ImageJobOptions o;
    o.image = HostText(image);
    o.flag = flag;
    return Exported([&](Context& ctx) { return job::BinDownload(ctx, Target(caller, code), o); });
}

int BackupFileWrite(const CallerInfo& caller, const char* code)
{
    return Exported([&](Context& ctx) { return job::BackupFileWrite(ctx, Target(caller, code)); });
}

int DataBackupRead(const CallerInfo& caller, const char* code, const char* folder)
{
    return Exported([&](Context& ctx) { return job::DataBackupRead(ctx, Target(caller, code), HostText(folder)); });
}

int DataBackupWrite(const CallerInfo& caller, const char* code, const char* folder)
{
    return Exported([&](Context& ctx) { return job::DataBackupWrite(ctx, Target(caller, code), HostText(folder)); });
}

int Refurbish(bool silent, const CallerInfo& caller, const char* code, const char* scriptPath)
{
    // silent is true only for the UPST entry points.
    return Exported(
        [&](Context& ctx) { return job::Refurbish(ctx, Target(caller, code), HostText(scriptPath), silent); });
}

// A failed emergency download is reported as one: its number reaches the host's result cell or
// the error window, and the function returns 0.
int Emergency(const CallerInfo& caller, const char* imagePath, char flag)
{
    // The emergency target carries no unlock code.
    return Exported([&](Context& ctx) { return job::Emergency(ctx, Target(caller), HostText(imagePath), flag); });
}

// The EFS copy functions: the port index stands for caller word 2 as well.
int EfsCopy(bool read, short callerMode, const char* folder, short word1, short portIndex, short word3)
{
    EfsCopyOptions o;
    // read copies from the handset to the PC folder; otherwise the folder goes to the handset.
    o.direction = read ? CopyDirection::FromHandset : CopyDirection::ToHandset;
    o.folder = HostText(folder);
    return Exported([&](Context& ctx) {
        return job::EfsCopy(ctx, Target(IndexCaller(callerMode, portIndex, word1, portIndex, word3)), o);
    });
}

} // namespace

extern "C" {

TN6200_API int fnPassPara_Interface(short hostMode, int* resultCell, char* versionText, int reserved1,
                                    int reserved2, int* stepCountCell, char* stepNames, char* stepTimes,
                                    const char* text1, const char* text2, const char* text3,
                                    const char* scriptFileText, const char* modulePathText, int optionWord,
                                    int scriptValue, int scriptPartMask)
{
    try {
        // The host's pointer cells are stored in the registration as given, and its strings are
        // converted by HostText.
        HostRegistration r;
        r.hostMode = hostMode;
        r.resultCell = resultCell;
        r.versionText = versionText;
        r.reserved1 = reserved1;
        r.reserved2 = reserved2;
        r.stepCountCell = stepCountCell;
        r.stepNames = stepNames;
        r.stepTimes = stepTimes;
        r.text1 = HostText(text1);
        r.text2 = HostText(text2);
        r.text3 = HostText(text3);
        r.scriptFileText = HostText(scriptFileText);
        r.modulePathText = HostText(modulePathText);
        r.optionWord = optionWord;
        r.scriptValue = scriptValue;
        r.scriptPartMask = scriptPartMask;
        return RegisterHost(LibraryContext(), std::move(r));
    } catch (...) {
        // Unlike the job functions, a failure here returns 1.
        return 1;
    }
}

// Fixed string literals, so the returned pointers stay valid for the host as long as the library
// is loaded.
TN6200_API const char* GetModelName_Interface(void) { return "TN6200"; }
TN6200_API const char* GetModelKind_Interface(void) { return "Tri Mode"; }
TN6200_API const char* GetBINVersion_Interface(void) { return "TN62,TN6200"; }
TN6200_API short GetSPCAddress_Interface(void) { return 0; }
TN6200_API int GetPRLItemNum_Interface(void) { return kPrlItem; }
TN6200_API int GetERIItemNum_Interface(void) { return kEriItem; }

// All arguments are ignored; the host only sees the notice and 1.
TN6200_API int PIMRead_Interface(short, int, const char*, const char*) { return NotSupported(); }

TN6200_API int Upgrade_Interface(short callerMode, int, const char* code, const char* imagePath,
                                 const char* scriptPath, const char* prlPath, int prlSlot, const char* backupFolder,
                                 char flag, short portMask)
{
    // The unnamed int argument is ignored. This entry point has no ERI path and passes "" for it.
    return Upgrade(SerialCaller(callerMode, portMask), code,
                   ImageOptions(imagePath, scriptPath, prlPath, prlSlot, backupFolder, flag, ""));
}

TN6200_API int UpgradeNew_Interface(short callerMode, int, const char* code, const char* imagePath,
                                    const char* scriptPath, const char* prlPath, int prlSlot,
                                    const char* backupFolder, char flag, short portMask, const char* eriPath)
{
    CallerInfo caller = SerialCaller(callerMode, portMask);
    // Apart from the ERI path, this word is the only difference from Upgrade_Interface.
    caller.word1 = 0xFFFF;
    return Upgrade(caller, code, ImageOptions(imagePath, scriptPath, prlPath, prlSlot, backupFolder, flag, eriPath));
}

TN6200_API int UpgradeUSB_Interface(short callerMode, int, const char* code, const char* imagePath,
                                    const char* scriptPath, const char* prlPath, int prlSlot,
                                    const char* backupFolder, char flag, short portIndex, const char* eriPath,
                                    short word1, short word2, short word3)
{
    // USB entry points build the caller from a port index and three words with IndexCaller; serial
    // ones use SerialCaller with a port mask.
    return Upgrade(IndexCaller(callerMode, portIndex, word1, word2, word3), code,
                   ImageOptions(imagePath, scriptPath, prlPath, prlSlot, backupFolder, flag, eriPath));
}

TN6200_API int BoardDownload_Interface(short callerMode, int, const char* code, const char* imagePath,
                                       const char* scriptPath, const char* prlPath, int prlSlot,
                                       const char* backupFolder, char flag, short portMask)
{
    // The serial board download runs under the upgrade family's wrapper rule.
    return BoardDownload(kUpgradeRule, SerialCaller(callerMode, portMask), code,
                         ImageOptions(imagePath, scriptPath, prlPath, prlSlot, backupFolder, flag, ""));
}

TN6200_API int BoardDownloadUSB_Interface(short callerMode, int, const char* code, const char* imagePath,
                                          const char* scriptPath, const char* prlPath, int prlSlot,
                                          const char* backupFolder, char flag, short portIndex,
                                          const char* eriPath, short word1, short word2, short word3)
{
    return Exported([&](Context& ctx) {
        // Calls the job without a wrapper rule, unlike the serial entry point.
        return job::BoardDownload(ctx, Target(IndexCaller(callerMode, portIndex, word1, word2, word3), code),
                                  ImageOptions(imagePath, scriptPath, prlPath, prlSlot, backupFolder, flag, eriPath));
    });
}

TN6200_API int BINDownload_Interface(short callerMode, const char*, const char* code, const char* imagePath,
                                     char flag, short portMask)
{
    // The unnamed string argument is ignored.
    return BinDownload(SerialCaller(callerMode, portMask), code, imagePath, flag);
}

TN6200_API int BINDownloadUSB_Interface(short callerMode, const char*, const char* code, const char* imagePath,
                                        char flag, short portIndex, short word1, short word2, short word3)
{
    return BinDownload(IndexCaller(callerMode, portIndex, word1, word2, word3), code, imagePath, flag);
}

TN6200_API int PRLWrite_Interface(short callerMode, const char*, const char* code, const char* prlPath, int slot,
                                  short portMask)
{
    return PrlWrite(SerialCaller(callerMode, portMask), code, prlPath, slot);
}

TN6200_API int PRLWriteUSB_Interface(short callerMode, const char*, const char* code, const char* prlPath, int slot,
                                     short portIndex, short word1, short word2, short word3)
{
    return PrlWrite(IndexCaller(callerMode, portIndex, word1, word2, word3), code, prlPath, slot);
}

TN6200_API int PRLRead_Interface(short callerMode, const char*, const char* code, const char* prlPath, int nam,
                                 short portMask)
{
    return PrlRead(SerialCaller(callerMode, portMask), code, prlPath, nam);
}

TN6200_API int PRLReadUSB_Interface(short callerMode, const char*, const char* code, const char* prlPath, int nam,
                                    short portIndex, short word1, short word2, short word3)
{
    return PrlRead(IndexCaller(callerMode, portIndex, word1, word2, word3), code, prlPath, nam);
}

TN6200_API int ERIWrite_Interface(short callerMode, int, const char* code, const char* eriPath, short portMask)
{
    return EriWrite(SerialCaller(callerMode, portMask), code, eriPath);
}

TN6200_API int ERIWriteUSB_Interface(short callerMode, int, const char* code, const char* eriPath, short portIndex,
                                     short word1, short word2, short word3)
{
    return EriWrite(IndexCaller(callerMode, portIndex, word1, word2, word3), code, eriPath);
}

TN6200_API int NVEdit_Interface(short callerMode, int, const char* code, short portMask)
{
    return NvEdit(SerialCaller(callerMode, portMask), code);
}

TN6200_API int NVEditUSB_Interface(short callerMode, int, const char* code, short portIndex, short word1, short word2,
                                   short word3)
{
    return NvEdit(IndexCaller(callerMode, portIndex, word1, word2, word3), code);
}

TN6200_API int ERIRead_Interface(short callerMode, int, const char* code, const char* eriPath, short portMask)
{
    return EriRead(SerialCaller(callerMode, portMask), code, eriPath);
}

TN6200_API int ERIReadUSB_Interface(short callerMode, int, const char* code, const char* eriPath, short portIndex,
                                    short word1, short word2, short word3)
{
    return EriRead(IndexCaller(callerMode, portIndex, word1, word2, word3), code, eriPath);
}

TN6200_API int EriRead_UPST_Interface(short callerMode, const char* code, const char* eriPath, short portIndex)
{
    const CallerInfo caller = IndexCaller(callerMode, portIndex);
    const std::string c = HostText(code);
    const std::string p = HostText(eriPath);
    // Runs the ERI object's UPST read directly under kSilentRule, with a caller built from the
    // port index alone.
    return Run(kSilentRule, [&](Context& ctx) { return ctx.eri.EriReadUpst(caller, c, p); });
}

TN6200_API int EriWrite_UPST_Interface(short callerMode, const char*, const char* eriPath, short portIndex)
{
    const CallerInfo caller = IndexCaller(callerMode, portIndex);
    const std::string p = HostText(eriPath);
    // The code argument is ignored.
    return Run(kSilentRule, [&](Context& ctx) { return ctx.eri.EriWriteUpst(caller, p); });
}

TN6200_API int ProvisionWrite_UPST_Interface(short callerMode, const char* code, const char* folder, short portIndex)
{
    // The caller is built from the port index alone, with no extra words.
    return Exported(
        [&](Context& ctx) { return job::Provision(ctx, Target(IndexCaller(callerMode, portIndex), code), HostText(folder)); });
}

TN6200_API int BackupFileWrite_Interface(short callerMode, int, const char* code, short portMask)
{
    return BackupFileWrite(SerialCaller(callerMode, portMask), code);
}

TN6200_API int BackupFileWriteUSB_Interface(short callerMode, int, const char* code, short portIndex, short word1,
                                            short word2, short word3)
{
    return BackupFileWrite(IndexCaller(callerMode, portIndex, word1, word2, word3), code);
}

TN6200_API int DataBackupRead_Interface(short callerMode, const char* code, const char* folder, short portIndex)
{
    // Despite lacking the USB suffix, this takes a port index, not a port mask.
    return DataBackupRead(IndexCaller(callerMode, portIndex), code, folder);
}

TN6200_API int DataBackupReadUSB_Interface(short callerMode, const char* code, const char* folder, short portIndex,
                                           short word1, short word2, short word3)
{
    return DataBackupRead(IndexCaller(callerMode, portIndex, word1, word2, word3), code, folder);
}

TN6200_API int DataBackupWrite_Interface(short callerMode, const char* code, const char* folder, short portIndex)
{
    return DataBackupWrite(IndexCaller(callerMode, portIndex), code, folder);
}

TN6200_API int DataBackupWriteUSB_Interface(short callerMode, const char* code, const char* folder, short portIndex,
                                            short word1, short word2, short word3)
{
    return DataBackupWrite(IndexCaller(callerMode, portIndex, word1, word2, word3), code, folder);
}

TN6200_API int Refurbish_Interface(short callerMode, const char*, const char* scriptPath, short portMask)
{
    // The second argument is not the job's: the handset's own code or the default unlocks it.
    return Refurbish(false, SerialCaller(callerMode, portMask), "", scriptPath);
}

TN6200_API int RefurbishUSB_Interface(short callerMode, const char*, const char* scriptPath, short portIndex,
                                      short word1, short word2, short word3)
{
    // As in the serial entry point, the unlock code passed is empty.
    return Refurbish(false, IndexCaller(callerMode, portIndex, word1, word2, word3), "", scriptPath);
}

TN6200_API int Refurbish_UPST_Interface(short callerMode, const char* code, const char* scriptPath, short portIndex)
{
    // The UPST entry points pass the host's code and run silent.
    return Refurbish(true, IndexCaller(callerMode, portIndex), code, scriptPath);
}

TN6200_API int RefurbishUSB_UPST_Interface(short callerMode, const char* code, const char* scriptPath,
                                           short portIndex, short word1, short word2, short word3)
{
    return Refurbish(true, IndexCaller(callerMode, portIndex, word1, word2, word3), code, scriptPath);
}

TN6200_API int Emergency_Interface(short callerMode, int, const char*, const char* imagePath, char flag,
                                   short portMask)
{
    // The unnamed int and the code argument are ignored.
    return Emergency(SerialCaller(callerMode, portMask), imagePath, flag);
}

TN6200_API int EmergencyUSB_Interface(short callerMode, int, const char*, const char* imagePath, char flag,
                                      short portIndex, short word1, short word2, short word3)
{
    return Emergency(IndexCaller(callerMode, portIndex, word1, word2, word3), imagePath, flag);
}

TN6200_API int EFSReadUSB_Interface(short callerMode, int, const char*, const char* pcFolder, int, int, short,
                                    short word1, short portIndex, short word3)
{
    // The two ints and the short before word1 are ignored. The port index sits where word 2 would.
    return EfsCopy(true, callerMode, pcFolder, word1, portIndex, word3);
}

TN6200_API int EFSWriteUSB_Interface(short callerMode, int, const char*, const char* pcFolder, int, int, short,
                                     short word1, short portIndex, short word3)
{
    return EfsCopy(false, callerMode, pcFolder, word1, portIndex, word3);
}

} // extern "C"

TN6200_API int PIMWrite_Interface(short, char*, const char*, const char*, unsigned short, short, short, short)
{
    // All arguments are ignored; the host only sees the notice and 1.
    return NotSupported();
}
