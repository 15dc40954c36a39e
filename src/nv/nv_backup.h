#pragma once
// The NV backup: reads the handset's NV items into the NV value record before a firmware
// download and writes them back afterwards, so that calibration, identity and user settings
// survive; saves the record to a backup file and restores a backup file into a handset; reads
// and writes single items for the script parser and the NV editor; checks that RF calibration
// data is present.
#include "ui/error_locations.h"
#include "state/shared_state.h"
#include "nv/backup_file.h"
#include "nv/nv_backup_lists.h"
#include "nv/nv_record.h"
#include "platform/environment.h"
#include "tn6200/diag_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class CCommonProcess;
class CDiagLink;
class CPacketProcess;

// Why an answered NV read or write was not taken: the reason text for the response code and its
// status (the status table applies to the read and the write replies alike).
std::string NvFailureReason(std::uint8_t responseCode, std::uint16_t status);

class CNVBackup {
public:
    // Results of the read all, write all, calibration check and restore job.
    static constexpr int kErrReadUnlock = 3; // also: a read answered "bad SPC mode"
    static constexpr int kErrNoVersion = 4;
    static constexpr int kWithMessages = 50;
    static constexpr int kErrReadAborted = 51;
    static constexpr int kErrWriteUnlock = 21;
    static constexpr int kErrWriteAborted = 52;
    static constexpr int kErrNoCalibration = 49;
    static constexpr int kErrSkipFactoryReset = location::kModeReset;
    static constexpr int kErrRestoreDmEntry = location::kFullConnect;
    static constexpr int kErrRestoreWrite = location::kFullNvWrite;
    static constexpr int kErrRestoreReset = location::kModeReset;
    // A list stops at a failure once more than this many exchanges in a row went unanswered.
    static constexpr int kReadAbortAfter = 13;
    static constexpr int kWriteAbortAfter = 3;
    static constexpr int kProfileReadAbortAfter = 3; // the shared secrets of every profile
    // Items of a read all (progress range less 100): list A alone, and with the user items.
    static constexpr int kListACount = 174;
    static constexpr int kWithUserCount = 521;
    static constexpr int kWithUserSkipFactoryCount = 347;
    // Restore modes: a full backup file, a calibration backup file.
    static constexpr int kRestoreFull = 0;
    static constexpr int kRestoreCalibration = 10;

    static constexpr int kReadWaitMs = 50;
    static constexpr int kExchangeTimeoutMs = 1000;
    static constexpr int kSkipFactoryResetWaitMs = 18000;
    static constexpr int kCalibrationWaitMs = 500;
    static constexpr int kRestoreResetWaitMs = 25000;
    static constexpr int kRfCalVersionItem = 569;
    static constexpr int kSmsCallbackItem = 5237;
    // The service code item: written last in a write-back, as a handset may lock itself again
    // when it is written and refuse every item after it.
    static constexpr int kServiceCodeItem = 85;

    static constexpr const char* kFileFilter = "DAT Files (*.bak) | *.bak | All Files (*.*) | *.* ||";
    static constexpr const char* kFileExtension = "bak";
    static constexpr const char* kCalibrationFileName = "TN6200_CAL.BAK";
    static constexpr const char* kWrongSizeMessage = "Wrong size of bak file size.. !!";
    static constexpr const char* kBadFileMessage = "Wrong data in bak file.. !!";
    static constexpr const char* kOpenFailMessage = "Can't open bak file.. !!";

    CNVBackup(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
              CPacketProcess& packets);
    CNVBackup(const CNVBackup&) = delete;
    CNVBackup& operator=(const CNVBackup&) = delete;

    // ---- single items ----
    // Read (item, index) into the record: 1, or 0 with the reason in m_strReason. index is the
    // NAM or profile index, or kNvNoIndex.
    int NvRead(int item, int index, std::string_view name);
    // Write (item, index) packed from this object's record: 1 when the handset answered with the
    // write reply and status 0; else 0 with the reason in m_strReason, also added to the script
    // error list ("name : reason"), so that a write all that left an item unwritten ends with 50
    // and its messages.
    int NvWrite(int item, int index, std::string_view name);
    // The NV writer of the script parser: (item, index) packed from the script's record.
    int NvWriteFromScript(const NvRecord& script, int item, int index, std::string_view name);

    // ---- whole handset ----
    int ReadAll(bool withUser);
    int WriteAll(bool withUser);
    // The calibration check: 1 when the RF calibration version holds a "c" in its first 16
    // bytes; 49 when it does not (or cannot be read).
    int CalibrationCheck();

    // ---- backup files ----
    // The full backup file: in caller modes 2 and 3 the name chosen in the save dialog, else
    // "COM<n>_MMDDhhmmss.bak" in the library's folder. 1, or 0 when the operator cancelled or
    // the file could not be written.
    int SaveFullBackup();
    // "TN6200_CAL.BAK" in the library's folder (the working folder of the download flows).
    int SaveCalibrationBackup();
    // The automatic name of the full backup file for a port index.
    std::string AutomaticBackupPath(int portIndex) const;
    // Load a backup file into the record and the list statuses; sets the restore mode.
    BackupFileCheck LoadBackupFile(const std::string& path);
    // The message that tells the operator why a backup file was refused.
    static const char* RefusalMessage(BackupFileCheck check);
    // The restore backup file job: choose a file (open dialog), write it into the handset on
    // the port, reset. 1 (also when the operator cancelled), an error number, or 0 when the
    // file was refused (its message shown).
    int RestoreBackupFileJob(int callerMode, std::string_view code, int portIndex, std::uint16_t word1 = 0,
                             std::uint16_t word2 = 0, std::uint16_t word3 = 0xFFFF);

    // A path given by the host or the command line in place of the next open or save dialogs
    // (nothing: the dialogs ask the operator).
    void SetFileChoice(std::optional<std::string> path) { m_fileChoice = std::move(path); }
    // ---- a backup file of another handset ----
    // Written back from a full backup file, the items are compared with the handset's own
    // identity first (its ESN, and its MEID when the file holds one). A file of another handset
    // never brings its identity items (identity_items.h): the write-back leaves them out, or,
    // with m_bRefuseOtherHandset, writes nothing and ends with kErrOtherHandset.
    static constexpr int kErrOtherHandset = location::kDetailOtherHandset;
    struct IdentityCheck {
        bool compared = false; // a backup file's identity was compared with the handset's
        bool mismatch = false; // the file is another handset's
        std::uint32_t fileEsn = 0;
        std::uint32_t handsetEsn = 0;
        std::uint64_t fileMeid = 0;    // 0: the file holds none
        std::uint64_t handsetMeid = 0; // 0: not read
        std::vector<std::string> kept; // the file's identity items left out ("NAME" or "NAME[i]")
    };
    IdentityCheck m_identity;
    bool m_bRefuseOtherHandset = false;
    // What the comparison found, one line each, for the job's log ("" lines none).
    std::vector<std::string> IdentityNotes() const;
    // The record goes to a handset that may not be the one it was read from (the data backup
    // write): the next write all compares identities first, as for a loaded backup file.
    void CompareIdentityOnWrite() { m_bCompareIdentity = true; }

    // ---- list statuses ----
    // The status of (item, index) in the first list that holds it (A, B, C, P, the A-key entry,
    // K); -1 when no list holds it.
    int ItemStatus(int item, int index) const;
    // Set the status of (item, index) in every list that holds it.
    void SetItemStatus(int item, int index, int value);
    // Every status byte of lists A, B, C and P to 0.
    void ClearStatuses();
    const NvListStatus& Status() const { return m_status; }
    NvListStatus& Status() { return m_status; }

    NvRecord& Record() { return m_record; }
    const NvRecord& Record() const { return m_record; }
    // The number of data-service profiles as the record holds it (item 463).
    int ProfileCount() const;

    int m_nRestoreMode = kRestoreFull;
    int m_nFailCount = 0;           // exchanges in a row that went unanswered
    std::string m_strReason;        // why the last NV read or write failed
    std::string m_strBackupPath;    // the last backup file written or read
    std::string m_strVersion;       // the version text stored with the record (skip-factory read)
    BackupFileCheck m_lastLoad = BackupFileCheck::Ok; // how the last backup file read went
    std::string m_strMessage;       // the last message this object showed the operator
    std::string m_strFileError;     // why the last backup file could not be written

private:
    // Locked: the handset answered "bad SPC mode", so the unlock did not hold.
    enum class ReadOutcome { Stored, Skipped, Failed, Locked };
    ReadOutcome ReadItem(int item, int index, std::string_view name);
    int WriteItem(const NvRecord& source, int item, int index, std::string_view name, bool fromScript);
    void AddMessage(std::string_view name, std::string_view reason);
    int ItemCount(bool withUser) const;
    // The write-back of lists A, 466 by profile and the A-key entry: 1 or 52.
    int WriteFactoryLists();
    // Compares a loaded backup file's identity with the handset's: 1, or kErrOtherHandset.
    int CheckIdentity();
    // True when (item, index) is an identity item the write-back leaves out (noted as kept).
    bool KeepsIdentity(int item, int index, const char* name);
    void StartJob(const char* status, int range);
    void ShowMessage(const std::string& text);
    // Shows "format" with a step's result, closes the port; the data backup jobs' 0.
    void Sleep(int ms);
    std::optional<std::string> ChooseFile(bool save);
    bool WriteFile(const std::string& path, BackupFileKind kind);
    BackupFileCheck ReadBackupFile(const std::string& path);

    platform::Environment& env_;
    SharedState& shared_;
    CCommonProcess& progress_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    NvRecord m_record;
    NvListStatus m_status;
    std::optional<std::string> m_fileChoice;
    // The record may be another handset's (a backup file loaded, or a data backup written
    // back): the next write all compares identities first. A read all clears it.
    bool m_bCompareIdentity = false;
    bool m_bKeepIdentity = false;
    diag_req_type m_Req{};
    diag_rsp_type m_Rsp{};
};

} // namespace tn6200
