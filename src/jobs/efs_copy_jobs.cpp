/*
 * Runs the EFS read and write jobs. Run clears the per-job state and applies the caller words; for
 * a write, it first scans "<folder>/EFS" for candidates. ChooseCategories then picks categories
 * from a one-shot preset or from the operator, and only on confirmation does Copy enter DM mode,
 * switch baud if needed, copy, reset the handset and wait. OutcomeOf reads the copier's lists into
 * the outcome: chosen categories, write selection, copied count, skipped files, moved-aside copy
 * and kept call history. touchedHandset_ is set by Run and read by OutcomeOf, so Run must come
 * first.
 */
#include "jobs/efs_copy_jobs.h"

#include "download/dl_common.h"
#include "efs/category_choice.h"
#include "efs/efs_download.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/paths.h"
#include "ui/common_process.h"
#include "ui/progress_window.h"

namespace tn6200 {

namespace {
constexpr const char* kCaption = "TN6200";
constexpr const char* kReadDone = "Memory Read Completed!";
constexpr const char* kWriteDone = "Memory Write Completed!";
constexpr const char* kNothingToWrite = "There is no folder to write in ";
constexpr const char* kPcFolder = "EFS";
// The progress range used by Copy, both at its start and again before the tree read.
constexpr int kRange = 100;

// The copier's running mark (its selective flag), set for the life of one job and cleared on
// every way out of it.
class RunningMark {
public:
    explicit RunningMark(CEfsDownload& efs) : efs_(efs) { efs_.m_bSelective = true; }
    // The destructor clears the flag on every return out of Run, including Copy's early error
    // returns.
    ~RunningMark() { efs_.m_bSelective = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    CEfsDownload& efs_;
};
} // namespace

EfsCopyJobs::EfsCopyJobs(platform::Environment& env, SharedState& shared, CCommonProcess& progress, CDiagLink& link,
                         CPacketProcess& packets, CDLCommon& dl, CEfsDownload& efsDownload)
    : env_(env), shared_(shared), progress_(progress), link_(link), packets_(packets), dl_(dl), efs_(efsDownload)
{
}

JobOutcome EfsCopyJobs::EfsRead(const CallerInfo& caller, const std::string& folder)
{
    // Run is evaluated before OutcomeOf runs, so touchedHandset_ and the copier's lists describe
    // this job.
    return OutcomeOf(true, folder, Run(true, caller, folder));
}

JobOutcome EfsCopyJobs::EfsWrite(const CallerInfo& caller, const std::string& folder)
{
    return OutcomeOf(false, folder, Run(false, caller, folder));
}

JobOutcome EfsCopyJobs::OutcomeOf(bool read, const std::string& folder, int result) const
{
    JobOutcome outcome(result);
    outcome.AddMade(file_role::kCopyFolder, platform::JoinPath(folder, kPcFolder));
    outcome.touchedHandset = touchedHandset_;
    // A cancelled choice, or a write with no candidates, gives only the result and the folder,
    // with no categories or file counts.
    if (!touchedHandset_)
        return outcome;
    if (read) {
        // Only the read categories marked chosen are reported, each by the label at its index.
        for (std::size_t i = 0; i < efs_.m_ReadCategories.size(); ++i)
            if (efs_.m_ReadCategories[i].chosen)
                outcome.copied.push_back(CategoryLabel(kCategoryRead, i));
    } else {
        outcome.copied = efs_.m_WriteSelection;
    }
    outcome.copiedFiles = efs_.m_nCopiedFiles;
    // Every file that was not copied, with why.
    for (const auto& f : efs_.m_SkippedFiles)
        outcome.notCopied.push_back(f.path + ": " + CEfsDownload::SkipReason(f.result));
    // Only a read can have moved an earlier copy aside; the path is both recorded as kept and
    // logged.
    if (read && !efs_.m_strMovedAside.empty()) {
        outcome.AddKept(file_role::kOtherHandsetCopy, efs_.m_strMovedAside);
        outcome.log.push_back("the earlier copy in the folder is of another handset: moved aside to " +
                              efs_.m_strMovedAside);
    }
    if (!read && efs_.m_bKeptCallHistory)
        outcome.log.push_back("pim/call_hist_nv.dat left as the handset holds it (its lifetime call timers)");
    return outcome;
}

int EfsCopyJobs::Run(bool read, const CallerInfo& caller, const std::string& folder)
{
    RunningMark running(efs_);
    touchedHandset_ = false;
    efs_.m_strMovedAside.clear();
    efs_.m_bKeptCallHistory = false;
    // Moving from an optional leaves it still holding an emptied vector, so the reset on the next
    // line is what makes the preset serve one job only, even one that stops early.
    auto preset = std::move(preset_);
    preset_.reset();
    // The port index stands for the second caller word as well.
    link_.SetCallerInfo(static_cast<std::uint16_t>(caller.mode), caller.portIndex, caller.word1,
                        static_cast<std::uint16_t>(caller.portIndex), caller.word3);
    dl_.m_nCallerMode = caller.mode;

    if (!read) {
        const std::string pcRoot = platform::JoinPath(folder, kPcFolder);
        efs_.m_Folders.clear();
        efs_.m_WriteCandidates.clear();
        efs_.ScanPcFolders(pcRoot);
        if (efs_.m_WriteCandidates.empty()) {
            // Nothing the job could write: say so rather than offer an empty choice.
            if (!progress_.NoWindows())
                progress_.Ui().MessageBox(kNothingToWrite + pcRoot, kCaption, platform::kMbOk);
            efs_.m_strLastFailFile = pcRoot;
            // This returns before the choice, so touchedHandset_ stays false and the outcome
            // carries no file lists.
            return kErrNothingToWrite;
        }
    }
    if (ChooseCategories(read ? kCategoryRead : kCategoryWrite, efs_, progress_.Ui(), preset) != kCategoryConfirmed)
        return 1;
    touchedHandset_ = true;
    return Copy(read, caller, folder);
}

int EfsCopyJobs::Copy(bool read, const CallerInfo& caller, const std::string& folder)
{
    progress_.OpenProgress();
    progress_.SetRange(kRange);
    progress_.ShowSizeFields(false);
    if (link_.EnterDmMode(caller.portIndex) != 1)
        return kErrDmEntry;
    // On the phone's own diag port the baud switch is skipped. Elsewhere, failing to switch to
    // 115200 ends the job with kErrFastBaud.
    if (dl_.IsPhoneDiagPort(caller.portIndex) != 1 && link_.SwitchDmBaud115200() != 1)
        return kErrFastBaud;

    if (read) {
        // The copy's marker names the handset it comes from.
        efs_.m_nHandsetEsn = shared_.handsetEsn;
        progress_.OpenProgress();
        progress_.SetText(kFieldStatus, "EFS Reading...");
        progress_.SetText(kFieldDetail, " ");
        progress_.SetRange(kRange);
        // Any result other than kOk from the tree read or the selected-folder write ends the job
        // before the reset.
        if (efs_.ReadEfsTree(folder) != CEfsDownload::kOk)
            return kErrRead;
    } else if (efs_.WriteSelectedFolders(folder) != CEfsDownload::kOk) {
        return kErrWrite;
    }

    progress_.OpenProgress();
    progress_.SetText(kFieldStatus, "Mode Reset");
    progress_.SetText(kFieldDetail, " ");
    // The reset is needed for success; a failure returns kErrReset before the closing wait.
    if (packets_.ResetPhone() != 1)
        return kErrReset;

    dl_.RecordStep("Waiting");
    progress_.SetText(kFieldStatus, "Waiting..");
    // A pause of kClosingWaitMs (13000 ms) on the environment's clock after the reset, before the
    // closing message.
    env_.clock->SleepMs(kClosingWaitMs);
    progress_.UpdateElapsed();
    progress_.CloseProgress();
    if (!progress_.NoWindows())
        progress_.Ui().MessageBox(read ? kReadDone : kWriteDone, kCaption, platform::kMbOk);
    return 1;
}

} // namespace tn6200
