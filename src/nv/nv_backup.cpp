/*
 * Drives the NV item exchanges with the handset and keeps their results. Single reads and writes
 * build a request, exchange it over the link and check the reply; a failure leaves a reason, a
 * script message and a count of consecutive unanswered exchanges. The read all fills the record
 * and one status byte per list slot. The write all unlocks and checks identity, then writes back
 * the slots whose status is 1 and that the record holds. Backup files save and load the same
 * record and statuses, so a loaded file feeds the write-back in the same way a read all does.
 */
#include "nv/nv_backup.h"

#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "phone/packets.h"
#include "platform/file_replace.h"
#include "platform/regular_file.h"
#include "platform/paths.h"
#include "ui/common_process.h"
#include "ui/progress_window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tn6200 {

namespace {

constexpr const char* kNoResponse = "No response from the Phone";
constexpr const char* kRecordFull = "NV value record is full";
constexpr const char* kCaption = "TN6200";
constexpr std::size_t kCalibrationBytes = 16;
// Equal to list A's item count (kListACount), the list a skip-factory write-back leaves out; these
// steps are credited while the reset is awaited.
constexpr int kSkipFactorySteps = 174;

// Reasons of an NV read answered with code 0x26 and a status other than 0.
constexpr const char* kStatusReasons[] = {
    nullptr,
    "Phone is Busy",                     // 1
    "Unrecognizable Command Field",      // 2
    "The NVM is Full",                   // 3
    "Command Failed",                    // 4
    "Not Active Item",                   // 5
    "Bad Parameter",                     // 6
    "Parameter is Read-Only",            // 7
    "Item not valid for Target",         // 8
    "Free memory exhausted",             // 9
    "Address is not a valid allocation", // 10
};

// Items a read skips (reporting success) while the protected-read switch is set.
constexpr int kProtectedReadItems[] = {1943, 0, 906, 1192, 466, 25, 27, 29};

bool IsProtectedRead(int item)
{
    return std::find(std::begin(kProtectedReadItems), std::end(kProtectedReadItems), item) !=
           std::end(kProtectedReadItems);
}

// Returns the first position of item in the list, or the list's size when it is absent, so callers
// tell found from not found by comparing against the size.
std::size_t IndexOf(NvList list, int item)
{
    const auto entries = NvListEntries(list);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].item == item)
            return i;
    return entries.size();
}

} // namespace

std::string NvFailureReason(std::uint8_t responseCode, std::uint16_t status)
{
    if (responseCode == packets::kNvRead || responseCode == packets::kNvWrite) {
        // Index 0 is null and is never reached. Statuses past 10, such as the 0xFFFF the callers
        // pass for a reply about another item, fall back to the no-response text; e.g. status 7
        // gives "Parameter is Read-Only".
        if (status >= 1 && status < std::size(kStatusReasons))
            return kStatusReasons[status];
        return kNoResponse;
    }
    // Any other code, including one that is no rejection at all, also reads as no response.
    if (responseCode == static_cast<std::uint8_t>(packets::Rejection::BadSpcMode))
        return "BAD SPC mode";
    return kNoResponse;
}

CNVBackup::CNVBackup(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                     CPacketProcess& packets)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets)
{
}

void CNVBackup::Sleep(int ms) { env_.clock->SleepMs(ms); }

void CNVBackup::AddMessage(std::string_view name, std::string_view reason)
{
    // Entries read like "NV_RF_CAL_VER_I : No response from the Phone". Setting the flag is what
    // makes ReadAll and WriteAll finish with kWithMessages (50) instead of 1.
    shared_.scriptErrors.push_back(std::string(name) + " : " + std::string(reason));
    shared_.scriptErrorFlag = true;
}

void CNVBackup::StartJob(const char* status, int range)
{
    progress_.SetText(kFieldStatus, status);
    progress_.SetText(kFieldDetail, " ");
    progress_.SetRange(range);
}

// ---------------------------------------------------------------- single items

CNVBackup::ReadOutcome CNVBackup::ReadItem(int item, int index, std::string_view name)
{
    // Skipped is success for NvRead, but ReadAll stores status 0 for it, so a protected item is
    // neither read nor written back.
    if (shared_.protectedRead && IsProtectedRead(item))
        return ReadOutcome::Skipped;
    // A bad item or index fails as "Bad Parameter" before any exchange: no pause, no progress
    // step, and the fail counter is left as it is.
    if (item < 0 || item > 0xFFFF || index < kNvNoIndex || index > kNvMaxIndex) {
        m_strReason = kStatusReasons[6];
        return ReadOutcome::Failed;
    }
    // With kNvNoIndex the request carries no data; otherwise a single byte, the NAM or profile
    // index, follows the item number. The span points at this local byte while BuildNvRead runs.
    const std::uint8_t indexByte = static_cast<std::uint8_t>(index);
    const std::span<const std::uint8_t> data =
        index == kNvNoIndex ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(&indexByte, 1);
    const int len = packets::BuildNvRead(m_Req, static_cast<std::uint16_t>(item), data);
    // Every read waits kReadWaitMs (50 ms) before its exchange; WriteItem has no such pause.
    Sleep(kReadWaitMs);
    link_.Transact(&m_Req, &m_Rsp, len, kExchangeTimeoutMs);
    // The step is taken for every exchange, answered or not, so the bar advances once per
    // attempted item.
    progress_.Step();

    // No frame at all in this exchange: the handset did not answer.
    if (link_.LastResponseLength() == 0) {
        // Only silence raises the counter, and any answer resets it, so it holds consecutive
        // unanswered exchanges; the list loops compare it with their abort thresholds.
        ++m_nFailCount;
        m_strReason = kNoResponse;
        AddMessage(name, m_strReason);
        return ReadOutcome::Failed;
    }
    m_nFailCount = 0;
    const PacketReader reply = link_.Reply(m_Rsp);
    const auto nv = packets::ParseNvItem(reply, packets::kNvRead);
    // A reply is taken only when it parses as an NV read, has status 0 and echoes the requested
    // item.
    if (!nv || nv->status != 0 || nv->item != item) {
        // A reply about another item is reported with status 0xFFFF and so gets the no-response
        // text. A reply that is not an NV read is judged by its own code, or by 0 when it has
        // none.
        m_strReason = nv ? NvFailureReason(nv->code, nv->item != item ? 0xFFFF : nv->status)
                         : NvFailureReason(reply.Code().value_or(0), 0xFFFF);
        // These refusals add no script message. Only a "bad SPC mode" rejection becomes Locked,
        // which ReadAll treats as a failed unlock.
        return packets::CheckRejection(reply) == packets::Rejection::BadSpcMode ? ReadOutcome::Locked
                                                                                : ReadOutcome::Failed;
    }
    if (!m_record.Unpack(item, index, nv->data)) {
        // The value was read but there is no room left to keep it: say so, do not drop it quietly.
        m_strReason = kRecordFull;
        AddMessage(name, m_strReason);
        return ReadOutcome::Failed;
    }
    return ReadOutcome::Stored;
}

// Skipped also yields 1, so the script parser and the editor see success for a protected item that
// was not read.
int CNVBackup::NvRead(int item, int index, std::string_view name)
{
    const ReadOutcome r = ReadItem(item, index, name);
    return r == ReadOutcome::Stored || r == ReadOutcome::Skipped ? 1 : 0;
}

int CNVBackup::WriteItem(const NvRecord& source, int item, int index, std::string_view name, bool fromScript)
{
    NvDataField field;
    // When the source cannot pack (item, index), the write fails before any exchange, leaving the
    // fail counter untouched. Only script writes turn this into a message.
    if (!source.Pack(item, index, field)) {
        if (fromScript)
            AddMessage(name, "Write build fail");
        return 0;
    }
    const int len = packets::BuildNvWrite(m_Req, static_cast<std::uint16_t>(item), field);
    link_.Transact(&m_Req, &m_Rsp, len, kExchangeTimeoutMs);
    progress_.Step();
    if (link_.LastResponseLength() == 0) {
        // Unanswered: the item may or may not hold the value, so it is not counted as written.
        ++m_nFailCount;
        m_strReason = kNoResponse;
        AddMessage(name, kNoResponse);
        return 0;
    }
    m_nFailCount = 0;
    // Written only when the handset says so: the write reply for this item with status 0. Any
    // other answer (a rejection such as "bad SPC mode", a status such as read-only) is a refusal.
    const PacketReader reply = link_.Reply(m_Rsp);
    const auto nv = packets::ParseNvItem(reply, packets::kNvWrite);
    if (nv && nv->status == 0 && nv->item == item)
        return 1;
    m_strReason = nv ? NvFailureReason(nv->code, nv->item != item ? 0xFFFF : nv->status)
                     : NvFailureReason(reply.Code().value_or(0), 0xFFFF);
    AddMessage(name, m_strReason);
    return 0;
}

int CNVBackup::NvWrite(int item, int index, std::string_view name)
{
    return WriteItem(m_record, item, index, name, false);
}

int CNVBackup::NvWriteFromScript(const NvRecord& script, int item, int index, std::string_view name)
{
    return WriteItem(script, item, index, name, true);
}

// The count is the first byte of the packed field. Callers clamp it to kNvMaxProfiles, or to
// kNvMaxProfiles - 1 when it is used as a last index.
int CNVBackup::ProfileCount() const
{
    NvDataField f;
    m_record.Pack(kNvProfileCountItem, kNvNoIndex, f);
    return f[0];
}

// ---------------------------------------------------------------- whole handset

int CNVBackup::ItemCount(bool withUser) const
{
    // With skip-factory, list A is not part of the job: 521 - 174 = 347 items with user data, none
    // without.
    if (shared_.skipFactory)
        return withUser ? kWithUserSkipFactoryCount : 0;
    return withUser ? kWithUserCount : kListACount;
}

int CNVBackup::ReadAll(bool withUser)
{
    shared_.scriptErrorFlag = false;
    m_nFailCount = 0;
    // The range is the item count plus 100; e.g. a full read with user items spans 521 + 100 = 621
    // steps.
    StartJob("NV Reading...", ItemCount(withUser) + 100);
    m_record.Clear();
    // From here the record and the statuses are this handset's: nothing of an earlier read or
    // file is left to be written back, and a write-back restores every item.
    ClearStatuses();
    // ClearStatuses does not touch the K and A-key statuses, so they are zeroed here.
    for (auto& s : m_status.k)
        s.fill(0);
    m_status.aKey.fill(0);
    // Restore mode returns to full and both identity flags drop, because the record now comes from
    // the connected handset.
    m_nRestoreMode = kRestoreFull;
    m_bCompareIdentity = false;
    m_bKeepIdentity = false;

    // Without the SPC unlock nothing is read; the result is kErrReadUnlock (3).
    if (link_.UnlockSpc() != 1)
        return kErrReadUnlock;
    // A skip-factory read also fetches the version text stored with the record. No answer at all
    // aborts with kErrNoVersion (4); an answer that does not parse leaves the text empty.
    if (shared_.skipFactory) {
        const int len = packets::BuildCodeOnly(m_Req, packets::kVersion);
        if (link_.Transact(&m_Req, &m_Rsp, len, kExchangeTimeoutMs) == CDiagLink::kNoResponse)
            return kErrNoVersion;
        m_strVersion = packets::ParseVersionText(link_.Reply(m_Rsp)).value_or("");
    }

    // Reads one item into a status byte; the result that ends the read all, or 0 to go on. A
    // "bad SPC mode" answer means the unlock did not hold: what follows would be a backup
    // without the items that matter most, so the read all ends as an unlock failure.
    bool locked = false;
    // The status byte becomes 1 only for Stored. A failure aborts once the counter exceeds
    // abortAfter; e.g. with kReadAbortAfter at 13, the 14th unanswered read in a row ends the job.
    auto read = [this, &locked](int item, int index, const char* name, std::uint8_t& status, int abortAfter) {
        const ReadOutcome r = ReadItem(item, index, name);
        status = r == ReadOutcome::Stored ? 1 : 0;
        if (r == ReadOutcome::Locked)
            locked = true;
        return locked || (r == ReadOutcome::Failed && m_nFailCount > abortAfter);
    };
    // Maps the cause of the stop: a lock gives kErrReadUnlock (3), too many silent exchanges give
    // kErrReadAborted (51).
    auto stop = [&locked] { return locked ? kErrReadUnlock : kErrReadAborted; };

    const auto listA = NvListEntries(NvList::A);
    for (std::size_t i = 0; i < listA.size(); ++i)
        if (read(listA[i].item, kNvNoIndex, listA[i].name, m_status.a[i], kReadAbortAfter))
            return stop();
    // A backup without a single factory item is no backup, whatever the handset answered.
    if (std::find(m_status.a.begin(), m_status.a.end(), std::uint8_t{1}) == m_status.a.end())
        return kErrReadAborted;

    const auto listP = NvListEntries(NvList::P);
    // The shared secrets are read for profiles 0 through the profile count, clamped to
    // kNvMaxProfiles - 1; e.g. a count of 2 reads profiles 0, 1 and 2. The count comes from
    // whatever the reads so far stored in the record. Three unanswered reads in a row are
    // tolerated here.
    const std::size_t secrets = IndexOf(NvList::P, kNvSharedSecretsItem);
    const int sharedProfiles = std::min(ProfileCount(), kNvMaxProfiles - 1);
    for (int p = 0; p <= sharedProfiles; ++p)
        if (read(kNvSharedSecretsItem, p, listP[secrets].name, m_status.p[secrets][p], kProfileReadAbortAfter))
            return stop();

    // The A-key entry is read for both NAMs only when aKeySwitch is set.
    if (shared_.aKeySwitch)
        for (int nam = 0; nam < 2; ++nam)
            if (read(kNvAKeyEntry.item, nam, kNvAKeyEntry.name, m_status.aKey[nam], kReadAbortAfter))
                return stop();

    // List K is read per NAM only when flagA and flagB are both set.
    if (shared_.flagA && shared_.flagB) {
        const auto listK = NvListEntries(NvList::K);
        for (std::size_t i = 0; i < listK.size(); ++i)
            for (int nam = 0; nam < 2; ++nam)
                if (read(listK[i].item, nam, listK[i].name, m_status.k[i][nam], kReadAbortAfter))
                    return stop();
    }

    if (withUser) {
        const auto listB = NvListEntries(NvList::B);
        for (std::size_t i = 0; i < listB.size(); ++i)
            if (read(listB[i].item, kNvNoIndex, listB[i].name, m_status.b[i], kReadAbortAfter))
                return stop();
        const auto listC = NvListEntries(NvList::C);
        for (std::size_t i = 0; i < listC.size(); ++i)
            for (int nam = 0; nam < 2; ++nam)
                if (read(listC[i].item, nam, listC[i].name, m_status.c[i][nam], kReadAbortAfter))
                    return stop();
        // Here profiles 0 to count - 1 are read, capped at kNvMaxProfiles. List P includes the
        // shared secrets item, so its status for each of these profiles is set again.
        const int profiles = std::min(ProfileCount(), kNvMaxProfiles);
        for (int p = 0; p < profiles; ++p)
            for (std::size_t i = 0; i < listP.size(); ++i)
                if (read(listP[i].item, p, listP[i].name, m_status.p[i][p], kReadAbortAfter))
                    return stop();
    }
    // Messages, such as silent items or a full record, do not stop the read; they only turn the
    // result into kWithMessages (50).
    return shared_.scriptErrorFlag ? kWithMessages : 1;
}

int CNVBackup::WriteFactoryLists()
{
    // Writes one item when its status says it was read (and the record holds it); true when
    // the write failed with the failure counter above the write threshold.
    auto write = [this](int item, int index, const char* name, std::uint8_t status) {
        // KeepsIdentity is asked last, only for a slot that would otherwise be written, and notes
        // that slot as kept.
        if (status != 1 || !m_record.Holds(item, index) || KeepsIdentity(item, index, name))
            return false;
        // kWriteAbortAfter is 3, so a failed write aborts once four writes in a row have gone
        // unanswered.
        return WriteItem(m_record, item, index, name, false) == 0 && m_nFailCount > kWriteAbortAfter;
    };

    const auto listA = NvListEntries(NvList::A);
    for (std::size_t i = 0; i < listA.size(); ++i) {
        // A calibration restore leaves item 0 (kEsnItem in identity_items.h) as the handset holds
        // it.
        if (m_nRestoreMode == kRestoreCalibration && listA[i].item == 0)
            continue;
        if (write(listA[i].item, kNvNoIndex, listA[i].name, m_status.a[i]))
            break; // ends list A; the step goes on
    }
    // An abort inside list A only ends that list. The shared secrets and A-key writes still run,
    // and only an abort among them returns kErrWriteAborted (52).
    const std::size_t secrets = IndexOf(NvList::P, kNvSharedSecretsItem);
    const char* secretsName = NvListEntries(NvList::P)[secrets].name;
    // The same clamp as in ReadAll, so the same shared-secrets slots that were read are written
    // back.
    const int sharedProfiles = std::min(ProfileCount(), kNvMaxProfiles - 1);
    for (int p = 0; p <= sharedProfiles; ++p)
        if (write(kNvSharedSecretsItem, p, secretsName, m_status.p[secrets][p]))
            return kErrWriteAborted;
    if (shared_.aKeySwitch)
        for (int nam = 0; nam < 2; ++nam)
            if (write(kNvAKeyEntry.item, nam, kNvAKeyEntry.name, m_status.aKey[nam]))
                return kErrWriteAborted;
    return 1;
}

int CNVBackup::WriteAll(bool withUser)
{
    shared_.scriptErrorFlag = false;
    m_nFailCount = 0;
    // Unlike a read, the range has no extra 100.
    StartJob("NV Writing...", ItemCount(withUser));

    // Whatever a flash or an erase did to the handset's code, it is unlocked before anything
    // is written (its own code, the job's, or the factory code).
    if (link_.UnlockForWriteBack() != 1)
        return kErrWriteUnlock;
    // The identity check runs after the unlock and before the first write; any result other than 1
    // ends the job with that value.
    if (const int r = CheckIdentity(); r != 1)
        return r;

    // Skip-factory leaves list A, the shared secrets and the A-key entry out of the write-back.
    if (!shared_.skipFactory) {
        const int r = WriteFactoryLists();
        if (r != 1)
            return r;
    }

    if (withUser) {
        // The same rule as in WriteFactoryLists: only slots that were read and are held, minus
        // kept identity items.
        auto write = [this](int item, int index, const char* name, std::uint8_t status) {
            if (status != 1 || !m_record.Holds(item, index) || KeepsIdentity(item, index, name))
                return false;
            return WriteItem(m_record, item, index, name, false) == 0 && m_nFailCount > kWriteAbortAfter;
        };
        const auto listB = NvListEntries(NvList::B);
        // The list's size means list B has no service code entry.
        std::size_t codeEntry = listB.size();
        for (std::size_t i = 0; i < listB.size(); ++i) {
            if (listB[i].item == kServiceCodeItem) {
                codeEntry = i; // last of all
                continue;
            }
            if (write(listB[i].item, kNvNoIndex, listB[i].name, m_status.b[i]))
                return kErrWriteAborted;
        }
        const auto listC = NvListEntries(NvList::C);
        for (std::size_t i = 0; i < listC.size(); ++i)
            for (int nam = 0; nam < 2; ++nam)
                if (write(listC[i].item, nam, listC[i].name, m_status.c[i][nam]))
                    return kErrWriteAborted;
        const auto listP = NvListEntries(NvList::P);
        const int profiles = std::min(ProfileCount(), kNvMaxProfiles);
        for (int p = 0; p < profiles; ++p)
            for (std::size_t i = 0; i < listP.size(); ++i)
                if (write(listP[i].item, p, listP[i].name, m_status.p[i][p]))
                    return kErrWriteAborted;
        // The SMS callback number once more, last; only a value that was read is written.
        if (m_record.Holds(kSmsCallbackItem, kNvNoIndex))
            WriteItem(m_record, kSmsCallbackItem, kNvNoIndex, "NV_SMS_MESSAGE_CB_I", false);
        // The SMS callback write just before this does not abort the job, but a failure there
        // still adds a message and makes the result 50. When list B lacks the service code,
        // nothing follows it.
        if (codeEntry < listB.size() &&
            write(listB[codeEntry].item, kNvNoIndex, listB[codeEntry].name, m_status.b[codeEntry]))
            return kErrWriteAborted;
    }
    // Any message, even with every list finished, returns 50 and skips the skip-factory reset.
    if (shared_.scriptErrorFlag)
        return kWithMessages;

    // After a skip-factory write-back, the handset is reset, 174 steps are credited and the job
    // waits kSkipFactoryResetWaitMs (18000 ms).
    if (shared_.skipFactory) {
        if (packets_.ResetPhone() != 1)
            return kErrSkipFactoryReset;
        for (int i = 0; i < kSkipFactorySteps; ++i)
            progress_.Step();
        Sleep(kSkipFactoryResetWaitMs);
    }
    return 1;
}

int CNVBackup::CalibrationCheck()
{
    StartJob("CAL checking...", 1);
    shared_.scriptErrorFlag = false;
    // Only a value read from this handset counts: the record may still hold another one's.
    if (ReadItem(kRfCalVersionItem, kNvNoIndex, "NV_RF_CAL_VER_I") != ReadOutcome::Stored)
        return kErrNoCalibration;
    NvDataField f;
    m_record.Pack(kRfCalVersionItem, kNvNoIndex, f);
    // A successful read still returns 49 when the first 16 bytes hold no 'c'; a 'c' at byte 16 or
    // later is not looked at.
    if (std::find(f.begin(), f.begin() + kCalibrationBytes, std::uint8_t{'c'}) == f.begin() + kCalibrationBytes)
        return kErrNoCalibration;
    progress_.Step();
    Sleep(kCalibrationWaitMs);
    return 1;
}

// ---------------------------------------------------------------- backup files

std::string CNVBackup::AutomaticBackupPath(int portIndex) const
{
    // Port index 0 becomes COM1; e.g. port index 2 gives a name that starts "COM3_". Month, day,
    // hour, minute and second follow, each as two digits, and % 100 keeps every field to two
    // digits within the 64-byte buffer.
    const std::tm t = env_.clock->LocalTime();
    char name[64];
    std::snprintf(name, sizeof name, "COM%d_%02d%02d%02d%02d%02d.bak", portIndex + 1, (t.tm_mon + 1) % 100,
                  t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return platform::JoinPath(platform::FolderOf(env_.modulePath), name);
}

std::optional<std::string> CNVBackup::ChooseFile(bool save)
{
    // A preset choice wins and is not consumed, so every later dialog returns the same path. With
    // no windows and no preset the result is nothing, which callers treat as cancelled.
    if (m_fileChoice)
        return m_fileChoice;
    if (progress_.NoWindows())
        return std::nullopt;
    FileDialogView view;
    view.save = save;
    view.filter = kFileFilter;
    view.defaultExt = kFileExtension;
    return progress_.Ui().ChooseFile(view);
}

bool CNVBackup::WriteFile(const std::string& path, BackupFileKind kind)
{
    // An earlier backup of that name stays whole until the new one is.
    const auto bytes = BuildBackupFile(m_record, m_status, kind);
    // On failure m_strBackupPath still names the previous file, and the error text is what
    // ReplaceFileContent left in m_strFileError.
    if (!platform::ReplaceFileContent(path, bytes, &m_strFileError))
        return false;
    m_strFileError.clear();
    m_strBackupPath = path;
    return true;
}

int CNVBackup::SaveFullBackup()
{
    std::string path;
    // Caller modes 2 and 3, or a preset choice, take the path from ChooseFile. Any other mode
    // builds the name from the link's port index without a dialog.
    const int mode = link_.m_nCallerMode;
    if (m_fileChoice || mode == 2 || mode == 3) {
        auto chosen = ChooseFile(true);
        if (!chosen)
            return 0;
        path = *chosen;
    } else {
        path = AutomaticBackupPath(link_.m_nComIndex);
    }
    return WriteFile(path, BackupFileKind::Full) ? 1 : 0;
}

int CNVBackup::SaveCalibrationBackup()
{
    const std::string path = platform::JoinPath(platform::FolderOf(env_.modulePath), kCalibrationFileName);
    return WriteFile(path, BackupFileKind::Calibration) ? 1 : 0;
}

const char* CNVBackup::RefusalMessage(BackupFileCheck check)
{
    switch (check) {
    case BackupFileCheck::Ok:
        return "";
    case BackupFileCheck::WrongSize:
        return kWrongSizeMessage;
    case BackupFileCheck::Unreadable:
        return kOpenFailMessage;
    // Bad records and files of other lists share the generic bad-data message.
    case BackupFileCheck::BadRecord:
    case BackupFileCheck::OtherLists:
        break;
    }
    return kBadFileMessage;
}

BackupFileCheck CNVBackup::LoadBackupFile(const std::string& path)
{
    // Comparison results and the keep flag of an earlier file are dropped. Only a file that loads
    // with Ok arms the identity comparison for the next write all.
    m_identity = IdentityCheck{};
    m_bKeepIdentity = false;
    m_lastLoad = ReadBackupFile(path);
    if (m_lastLoad == BackupFileCheck::Ok)
        m_bCompareIdentity = true;
    return m_lastLoad;
}

BackupFileCheck CNVBackup::ReadBackupFile(const std::string& path)
{
    // Only a regular file is read: a FIFO or a device named as a backup would block or never end.
    std::vector<std::uint8_t> bytes;
    const platform::RegularFileRead read = platform::ReadRegularFile(path, kMaxBackupFileSize, bytes);
    if (read == platform::RegularFileRead::TooLarge)
        return BackupFileCheck::WrongSize;
    if (read != platform::RegularFileRead::Ok)
        return BackupFileCheck::Unreadable;
    // Accepted sizes are exactly a full file, exactly a calibration file, or anything from a
    // calibration file plus the extension header upward. The upper bound, kMaxBackupFileSize, is
    // enforced by the read above.
    if (bytes.size() != kFullBackupFileSize && bytes.size() != kCalBackupFileSize &&
        bytes.size() < kCalBackupFileSize + kBackupExtensionHeader)
        return BackupFileCheck::WrongSize;

    BackupFileKind kind;
    // Parsing fills the record, the list statuses and the kind in place; the restore mode and the
    // path are set only when it returns Ok.
    const BackupFileCheck check = ParseBackupFile(bytes, m_record, m_status, kind);
    if (check != BackupFileCheck::Ok)
        return check;
    m_nRestoreMode = kind == BackupFileKind::Calibration ? kRestoreCalibration : kRestoreFull;
    m_strBackupPath = path;
    // The file keeps no statuses for the profile, A-key and key lists: the slots the record
    // holds are the ones that were read, so those say what is written back, never a status
    // left over from another handset.
    const auto listP = NvListEntries(NvList::P);
    // E.g. a file holding the shared secrets for profiles 0 and 1 only marks just those two slots
    // 1, and every other profile slot 0.
    for (std::size_t i = 0; i < listP.size(); ++i)
        for (int p = 0; p < kNvMaxProfiles; ++p)
            m_status.p[i][p] = m_record.Holds(listP[i].item, p) ? 1 : 0;
    for (int nam = 0; nam < 2; ++nam)
        m_status.aKey[nam] = m_record.Holds(kNvAKeyEntry.item, nam) ? 1 : 0;
    const auto listK = NvListEntries(NvList::K);
    for (std::size_t i = 0; i < listK.size(); ++i)
        for (int nam = 0; nam < 2; ++nam)
            m_status.k[i][nam] = m_record.Holds(listK[i].item, nam) ? 1 : 0;
    return BackupFileCheck::Ok;
}

int CNVBackup::RestoreBackupFileJob(int callerMode, std::string_view code, int portIndex, std::uint16_t word1,
                                    std::uint16_t word2, std::uint16_t word3)
{
    link_.SetCallerInfo(static_cast<std::uint16_t>(callerMode), portIndex, word1, word2, word3);
    link_.SetSpc(code);
    const auto chosen = ChooseFile(false);
    // Cancelling, or having no windows and no preset, returns 1 with nothing sent to the handset.
    if (!chosen)
        return 1;
    const BackupFileCheck check = LoadBackupFile(*chosen);
    if (check != BackupFileCheck::Ok) {
        // Nothing of a refused file reaches the handset.
        ShowMessage(RefusalMessage(check));
        return 0;
    }

    progress_.OpenProgress();
    int r = link_.EnterDmMode(portIndex);
    // Each failure is offset by its location base, e.g. a DM-entry result r is returned as
    // kErrRestoreDmEntry + r.
    if (r != 1)
        return kErrRestoreDmEntry + r;
    // A full file takes the whole write-back with user items; a calibration file takes only the
    // factory lists, where item 0 is skipped.
    if (m_nRestoreMode == kRestoreFull) {
        r = WriteAll(true);
        if (r != 1)
            return kErrRestoreWrite + r;
    } else {
        // This sets the job up as WriteAll does, but unlocks with UnlockSpc and calls no identity
        // check.
        shared_.scriptErrorFlag = false;
        m_nFailCount = 0;
        StartJob("NV Writing...", kListACount);
        // Protected calibration items take a write only after the unlock; an item the handset
        // refused fails the restore with its message.
        if (link_.UnlockSpc() != 1)
            return kErrWriteUnlock;
        if (WriteFactoryLists() != 1)
            return kErrWriteAborted;
        if (shared_.scriptErrorFlag)
            return kWithMessages;
    }
    // The reset runs only when every write step returned 1.
    if (packets_.ResetPhone() != 1)
        return kErrRestoreReset;
    // The wait is given kRestoreResetWaitMs (25000 ms).
    packets_.WaitModeReset(kRestoreResetWaitMs);
    progress_.CloseProgress();
    return 1;
}

void CNVBackup::ShowMessage(const std::string& text)
{
    // The text is kept even when no box can be shown, whether because there are no windows or no
    // operator interface.
    m_strMessage = text;
    if (!progress_.NoWindows() && env_.op != nullptr)
        env_.op->MessageBox(text, kCaption, platform::kMbOk);
}

// ---------------------------------------------------------------- list statuses

int CNVBackup::ItemStatus(int item, int index) const
{
    // Lists are tried in order and the first hit wins; e.g. an item of list C asked with index 2
    // falls through to P, the A-key entry and K, and may end at -1.
    const auto find = [item](NvList list) { return IndexOf(list, item); };
    if (const auto i = find(NvList::A); i < kNvListASize)
        return m_status.a[i];
    if (const auto i = find(NvList::B); i < kNvListBSize)
        return m_status.b[i];
    if (const auto i = find(NvList::C); i < kNvListCSize && (index == 0 || index == 1))
        return m_status.c[i][static_cast<std::size_t>(index)];
    if (const auto i = find(NvList::P); i < kNvListPSize && index >= 0 && index < kNvMaxProfiles)
        return m_status.p[i][static_cast<std::size_t>(index)];
    if (item == kNvAKeyEntry.item && (index == 0 || index == 1))
        return m_status.aKey[static_cast<std::size_t>(index)];
    if (const auto i = find(NvList::K); i < kNvListKSize && (index == 0 || index == 1))
        return m_status.k[i][static_cast<std::size_t>(index)];
    return -1;
}

void CNVBackup::SetItemStatus(int item, int index, int value)
{
    // The value is cut to a byte; e.g. 257 stores 1.
    const auto v = static_cast<std::uint8_t>(value);
    const auto set = [&](NvList list, auto&& apply) {
        const auto entries = NvListEntries(list);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].item == item)
                apply(i);
    };
    set(NvList::A, [&](std::size_t i) { m_status.a[i] = v; });
    set(NvList::B, [&](std::size_t i) { m_status.b[i] = v; });
    // Unlike ItemStatus, every list and every matching entry is set. NAM lists take only index 0
    // or 1, list P takes 0 to kNvMaxProfiles - 1, and any other index changes lists A and B alone.
    if (index == 0 || index == 1) {
        const auto nam = static_cast<std::size_t>(index);
        set(NvList::C, [&](std::size_t i) { m_status.c[i][nam] = v; });
        set(NvList::K, [&](std::size_t i) { m_status.k[i][nam] = v; });
        if (item == kNvAKeyEntry.item)
            m_status.aKey[nam] = v;
    }
    if (index >= 0 && index < kNvMaxProfiles)
        set(NvList::P, [&](std::size_t i) { m_status.p[i][static_cast<std::size_t>(index)] = v; });
}

void CNVBackup::ClearStatuses()
{
    // The K and A-key statuses are left as they are; ReadAll zeroes those itself.
    m_status.a.fill(0);
    m_status.b.fill(0);
    for (auto& s : m_status.c)
        s.fill(0);
    for (auto& s : m_status.p)
        s.fill(0);
}

} // namespace tn6200
