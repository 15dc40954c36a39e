#pragma once
// The refurbish job: returns a used handset to a clean state without changing its firmware. It
// reads the factory and RF calibration items and the keys, saves them in a backup file on the
// PC, erases the handset's data area, writes them back, and optionally puts the carrier's Brew
// content and NV script on the handset again. Without windows it serves one handset; with them
// the success window may start the pass again for the next handset on the port.
#include "ui/error_locations.h"
#include "jobs/job_outcome.h"
#include "phone/caller_info.h"
#include "platform/environment.h"
#include "state/shared_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CDLCommon;
class CEfsDownload;
class CNVBackup;
class CScriptParser;
class CScriptProcess;

class CRefurbish {
public:
    // Error numbers: the location plus the step's result.
    static constexpr int kErrDmEntry = location::kRefurbishConnect;
    static constexpr int kErrRead = location::kRefurbishNvRead;
    static constexpr int kErrErase = location::kRefurbishErase;
    static constexpr int kErrReconnect = location::kSteppedReconnect;
    static constexpr int kErrFastBaud = location::kSteppedReconnect + 1;
    static constexpr int kErrWriteBack = location::kRefurbishNvWrite;
    static constexpr int kErrScript = location::kRefurbishScript;
    // The step result that says "see the messages" (the script error list names the item).
    static constexpr int kWithMessages = 50;

    static constexpr int kAfterDmEntryMs = 10000;
    static constexpr int kAfterReadMs = 2000;
    static constexpr int kReconnectTries = 10;
    static constexpr int kReconnectWaitMs = 1000;
    static constexpr int kBeforeWriteBackMs = 25000;
    static constexpr int kAfterScriptMs = 35000;

    // The keys saved across the erase, in the order they are read and written back.
    struct Key {
        int item;
        int nam; // -1: the item has no NAM
        const char* name;
    };
    static constexpr std::size_t kKeyCount = 7;
    static const std::array<Key, kKeyCount>& Keys();

    CRefurbish(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
               CDLCommon& dl, CNVBackup& nvBackup, CScriptParser& script, CEfsDownload& efsDownload,
               CScriptProcess& scriptProcess);
    CRefurbish(const CRefurbish&) = delete;
    CRefurbish& operator=(const CRefurbish&) = delete;

    // The job: 1, or an error number (501000 + r DM entry, 502000 + r the factory items, the
    // keys or their backup file, 503000 + r the erase, 104000 + r the reconnection, 104001 the
    // fast speed, 505000 + r the write-back, 506000 + r the Brew content or the script).
    // The outcome names the backup file of the factory items and the keys (saved before the
    // erase; it stays on the PC whatever happens after), and its log what the job has to tell
    // about it (the reason of a failure too).
    JobOutcome Refurbish(const CallerInfo& caller, std::string_view code, const std::string& scriptPath);

private:
    int Run(const CallerInfo& caller, std::string_view code, const std::string& scriptPath);
    int Pass(const std::string& scriptPath);
    // The pass's steps, each 1 or the job's error number: the factory items and keys read and
    // saved in the backup file; the erase and the handset back (maybeErased: its answer was lost
    // and the handset does not tell); the items and keys written back; the Brew tree and script.
    int SaveWhatTheEraseWipes();
    int EraseAndComeBack(bool& maybeErased);
    int WriteBack(bool maybeErased);
    int RunScript(const std::string& scriptPath);
    // Reads the keys into the NV value record: 1, or 50 when a key the handset holds could not
    // be read (named in the script error list).
    int SaveKeys();
    // The factory items and the keys into a full backup file: 1, or 50 (named in the list).
    int SaveBackupFile();
    // 1, or 50 when a key read before the erase was not taken back (named in the list).
    int RestoreKeys();
    int Reconnect();
    // After an erase whose answer was lost, with the handset back.
    enum class Erased { Yes, No, Unknown };
    Erased FindWhetherErased();
    // "the handset <erased>; its factory items and keys are kept in <file>: put them back with ..."
    std::string ErasedMessage(const std::string& erased) const;
    void Sleep(int ms);
    void Debug(const std::string& line);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CDLCommon& dl_;
    CNVBackup& nv_;
    CScriptParser& script_;
    CEfsDownload& efsDownload_;
    CScriptProcess& scriptProcess_;
    // Per key: 1 when it was read and is to be written back.
    std::array<std::uint8_t, kKeyCount> keyStatus_{};
    // The backup file of the last pass, and what the pass has to tell about it.
    std::string backupPath_;
    std::string message_;
};

} // namespace tn6200
