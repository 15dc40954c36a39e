#pragma once
// Copies of the handset's file system to and from a PC folder: the whole tree (the firmware
// upgrade reads it before flashing and writes it back after), the categories an operator picks
// (the EFS copy jobs), and prepared folders written into the handset (script, provisioning).
//
// PC layout: a whole-tree copy lives in "<folder>/Efs_COM<n>" (n the one-based port number), a
// selective one in "<folder>/EFS"; below it one PC folder per handset folder, the files of the
// handset's root folder in "Root", names escaped for the PC (efs_names.h). A handset name that
// could lead out of that folder, or whose PC name another handset name already took, is refused
// and counts as a file that was not copied. A read fills a new folder beside the copy and takes
// the copy's place only when it is complete; a write takes only real folders and regular files
// of the copy (never a link, a FIFO or a device).
#include "ui/error_locations.h"
#include "efs/efs_basic.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tn6200 {

class CDiagLink;
class CPacketProcess;
class CCommonProcess;

class CEfsDownload {
public:
    // Results.
    static constexpr int kOk = 1;
    static constexpr int kNothingToRead = 23;
    static constexpr int kListingFailed = 25;
    static constexpr int kFileNotRead = 26;
    static constexpr int kFileNotWritten = 28;
    static constexpr int kPhoneBookNotOpened = 20;
    static constexpr int kErrConnect = location::kRefurbishConnect;
    static constexpr int kErrReset = location::kModeReset;
    static constexpr int kErrReconnect = location::kAfterScriptConnect;
    // A provisioning write whose tree write failed: this plus the tree write's result.
    static constexpr int kErrProvisionTree = location::kEfsWrite;
    // Why a file was left out of a copy, besides the copy results of CEfsBasicFunction (a
    // handset error, -1, or a PC side failure).
    static constexpr int kUnsafeName = -10; // the handset name would lead out of the PC folder
    static constexpr int kNameClash = -11;  // its PC name is another handset name's
    // Write attempts after the first, and the waits between copies.
    static constexpr int kWriteRetries = 10;
    static constexpr int kRetryWaitMs = 100;
    static constexpr int kProvisionResetWaitMs = 8000;
    static constexpr std::size_t kMaxCandidates = 50;
    // Phone-book entry file: records, and where the ringer fields lie in one.
    static constexpr std::size_t kPhoneBookRecord = 385;
    static constexpr std::size_t kRingerAt = 129;
    static constexpr std::size_t kMessageRingerAt = 131;

    // One row of the category table: the row label, the handset folders read, and the
    // handset folders written ("|" between folders).
    struct Category {
        const char* label;
        const char* readFolders;
        const char* writeFolders;
    };
    static const std::vector<Category>& Categories();

    // A handset folder of a write (relative to the root, "/" between components, as the PC
    // holds it: escaped) and the names of the files in its PC folder.
    struct FolderSlot {
        std::string path;
        std::vector<std::string> files;
    };

    // A file a transfer did not copy and went on past: its handset path, and why (a copy
    // result, kUnsafeName or kNameClash).
    struct SkippedFile {
        std::string path;
        int result = 0;
        bool operator==(const SkippedFile&) const = default;
    };
    // What a skipped file's result means, in words.
    static std::string SkipReason(int result);

    CEfsDownload(CEfsBasicFunction& efs, CDiagLink& link, CPacketProcess& packets, CCommonProcess& progress);
    CEfsDownload(const CEfsDownload&) = delete;
    CEfsDownload& operator=(const CEfsDownload&) = delete;

    // 1; 23 nothing to read; 25 a folder listing failed; 26 a file was not read (or a handset
    // name was refused). Files the handset refuses to read with 6 or 8 are passed over: not
    // copied, listed in m_SkippedFiles. Only a read that returns 1 replaces the earlier copy.
    int ReadEfsTree(const std::string& pcBase);
    // 1; 28 a file was not written. In caller modes 0 and 1 the write stops at a file the
    // handset does not take; otherwise it goes on and fails at the end with the first skipped
    // file. Links and special files of the copy are skipped in every mode.
    int WriteEfsTree(const std::string& pcBase);
    // 1; 28 a folder was not written (as WriteEfsTree for the files it skips).
    int WriteSelectedFolders(const std::string& pcBase);
    // Registers the subfolders below a PC folder (each after its own subfolders) and their
    // files, and the write candidates among them; 1 when the folder holds any entry.
    int ScanPcFolders(const std::string& pcFolder);
    // Writes a prepared folder into the handset on its own connection: the job's caller values,
    // its service code (empty: the default) and the folder. 1; 501000 + the DM entry result;
    // 114000 + the tree write's result; 120000 when the reset fails; 116000 + the result of the
    // reconnection.
    int WriteProvisionFolder(std::uint16_t callerMode, int portIndex, std::uint16_t arg1, std::uint16_t arg2,
                             std::uint16_t arg3, const std::string& spc, const std::string& pcFolder);
    // Removes everything below a PC folder (the folder itself stays).
    void DeletePcTree(const std::string& pcFolder);
    // The phone book's entries of a copy (pcRoot/relativeName) fixed up for the handset into
    // patchedFile: whole records only, ringer fields "none". 1, or 20 when the file does not
    // open (or is no regular file inside pcRoot) or the patched file cannot be written; the copy
    // itself is never changed, patchedFile only replaced by a complete patched one.
    int PatchPhoneBookEntries(const std::string& pcRoot, const std::string& relativeName,
                              const std::string& patchedFile);

    // Escaping between handset and PC names (efs_names.h).
    static std::string EscapeName(const std::string& name);
    static std::string UnescapeName(const std::string& name);

    // The writable-folder test of the whole-tree write (selective flag clear) or of the
    // category write (set).
    bool IsWritableFolder(const std::string& path) const;
    // Adds a write candidate (up to 50), keeping the Voice Memo and T9 pairs to one entry.
    void AddCandidate(const std::string& name);

    // ---- state ----
    std::string m_strPcRoot;
    bool m_bSelective = false;
    bool m_bBrew4972 = false;
    std::int64_t m_nBrewBytes = 0;
    std::int64_t m_n16452Bytes = 0;
    // Read categories, one per row of Categories(): chosen, and its handset folders.
    struct ReadCategory {
        bool chosen = false;
        std::string folders;
    };
    std::vector<ReadCategory> m_ReadCategories;
    std::vector<std::string> m_WriteCandidates;
    std::vector<std::string> m_WriteSelection;
    std::vector<FolderSlot> m_Folders;
    int m_nFileCount = 0;
    // The file whose transfer ended a flow: its name (read) or handset path (write); after a
    // write that went on past files, the first of them.
    std::string m_strLastFailFile;
    // The files the last tree read did not copy, or the last write did not write, in the order
    // met.
    std::vector<SkippedFile> m_SkippedFiles;
    // Files the last tree read copied, or the last write wrote.
    int m_nCopiedFiles = 0;
    // The last category write left the handset's call-history file (its lifetime call timers)
    // as the handset holds it rather than write the copy's.
    bool m_bKeptCallHistory = false;
    // The serial number of the handset a category read copies (0: not known), named in the
    // copy's marker; and where the last category read moved a copy of another handset ("" when
    // it moved none).
    std::uint32_t m_nHandsetEsn = 0;
    std::string m_strMovedAside;
    // The firmware image of the running upgrade (its name selects the Brew-only read).
    std::string m_strImagePath;

private:
    void CollectSubfolders(const std::string& folder, std::vector<std::string>& list);
    int ReadTreeInto(const std::string& root);
    // A category read: the earlier copy's other categories into the fresh one (same handset),
    // or the earlier copy moved aside (another handset); then the marker. False on a PC failure.
    bool KeepOtherCategories(const std::string& earlier, const std::string& fresh);
    // Claims the PC names of a handset folder (and of the folders on its way) or file for it;
    // false when another handset name has one of them.
    bool ClaimFolder(const std::string& phoneFolder);
    bool ClaimFile(const std::string& pcRelative, const std::string& phonePath);
    void Skip(const std::string& path, int result);
    void ScanFolder(const std::string& pcFolder, const std::string& relative);
    void CollectFiles();
    int CopyToPhone(const std::string& root, const std::string& relative, const std::string& phonePath, bool fastFirst,
                    bool fastRetry);
    int WriteFolderTree(const std::string& phoneFolder, const std::string& relative);
    void ShowReadFailure(const std::string& folder, int index, const std::vector<std::string>& files,
                         const std::string& pcPath);
    void Sleep(int ms);

    CEfsBasicFunction& efs_;
    CDiagLink& link_;
    CPacketProcess& packets_;
    CCommonProcess& progress_;
    // A handset name was refused during the current read.
    bool refused_ = false;
    // The PC names (relative to the copy) a read has given out, with the handset path of each.
    std::map<std::string, std::string> claimed_;
    // Handset files of the running write that go from a fixed-up temporary copy: handset path
    // -> (PC root, relative name).
    std::map<std::string, std::pair<std::string, std::string>> substitutes_;
    // Entries of the scanned PC folders that are neither real folders nor regular files
    // (relative to the scanned root, as the PC holds them).
    std::vector<std::string> refusedEntries_;
};

} // namespace tn6200
