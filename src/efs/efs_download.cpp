#include "efs/efs_download.h"
#include "platform/text.h"

#include "efs/category_copy.h"
#include "efs/efs_names.h"
#include "efs/pc_files.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/file_replace.h"
#include "platform/folder_replace.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "ui/common_process.h"
#include "ui/progress_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace tn6200 {

namespace fs = std::filesystem;

namespace {

constexpr char kRootFolder[] = "Root";
// Handsets whose version begins so (any letter case) are written in 2048-byte pieces: on the
// first attempt, and on the retries.
constexpr char kFastWriteVersion[] = "T85KPV";
constexpr char kFastRetryVersion[] = "T98KPV";
constexpr char kCaption[] = "TN6200";
constexpr int kTypeFile = 0;
constexpr int kTypeFolder = 1;

// Folders a whole-tree write leaves alone: the handset's own data. Each is a whole folder name
// (or two in a row), wherever it stands in the path.
constexpr const char* kNotWritten[] = {"Root", "root", "rom_vdb", "nvm/nvm"};
// The only folders a category write writes.
constexpr const char* kCategoryFolders[] = {"pim",    "sms",   "mms",    "brew/16452/mp", "brew/16452/mf", "brew/16452/ms",
                                            "sch",    "alarm", "mVoice", "VoiceDB",       "t9mdb",         "t9udb"};
// Files of the handset's root folder written back after a whole tree, in this order.
constexpr const char* kRootFiles[] = {"BT_RM_DEV_DB", "BT Params", "EN_yesno.adapt", "EN_digit.adapt"};
// Folders whose media catalogues in "dload" the handset rebuilds after a write.
constexpr const char* kMediaFolders[] = {"brew/16452/ms", "brew/16452/mf", "brew/16452/mp"};
// The handset's lifetime call timers: they belong to the handset, so a category write never
// puts another copy's file in their place.
constexpr char kCallHistoryFile[] = "pim/call_hist_nv.dat";
// The phone book's entries, whose ringer fields a category write sets to "none".
constexpr char kPhoneBookFile[] = "pim/pbentry.dat";
// Folders written together: choosing one writes its partner as well.
constexpr std::pair<const char*, const char*> kFolderPairs[] = {{"mVoice", "VoiceDB"}, {"t9mdb", "t9udb"}};

constexpr char kReadFailureRoot[] =
    "Please Capture this screen, \n%s \t\t\t\t\t\t\t\nand then try Upgrade one more time\t\t\t\t\t\t\t\n"
    "Information about error\t\t\t\t\t\t\t\t\nnFileIdx : %d \nFileList : %s\nPC File : %s \nPC File : %s";
constexpr char kReadFailureFolder[] =
    "Please Capture this screen, \n%s \t\t\t\t\t\t\t\n\nInformation about error\t\nnFileIdx : %d \n"
    "FileList : %s\nPC File : %s \nPC File : %s";
constexpr char kReadFailureLine[] =
    "Give DLL Developer this \"C:\\ZK Electronics\\ZKDownload\\model\\TN6200\\Efs_COM(Num)\" Folder";

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The folder path holds `folders` ("a" or "a/b") as whole components.
bool HasComponents(const std::string& path, const std::string& folders)
{
    const std::string padded = "/" + path + "/";
    return padded.find("/" + folders + "/") != std::string::npos;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The entries of a PC folder in name order, as they are themselves (a link is not followed):
// real folders, regular files, and everything else (links, FIFOs, devices, sockets), which a
// write refuses.
enum class PcKind { Folder, File, Other };
struct PcEntry {
    std::string name;
    PcKind kind = PcKind::Other;
};
std::vector<PcEntry> PcEntries(const std::string& folder)
{
    std::vector<PcEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        const auto type = it->symlink_status(e2).type();
        const PcKind kind = type == fs::file_type::directory ? PcKind::Folder
                            : type == fs::file_type::regular ? PcKind::File
                                                              : PcKind::Other;
        entries.push_back(PcEntry{it->path().filename().string(), kind});
    }
    std::sort(entries.begin(), entries.end(), [](const PcEntry& a, const PcEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::string> PcNames(const std::string& folder, PcKind kind)
{
    std::vector<std::string> names;
    for (auto& e : PcEntries(folder))
        if (e.kind == kind)
            names.push_back(std::move(e.name));
    return names;
}

std::string JoinRelative(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

} // namespace

const std::vector<CEfsDownload::Category>& CEfsDownload::Categories()
{
    static const std::vector<Category> kTable = {
        {"Phone Book", "/pim", "pim"},
        {"SMS/EMS message", "/sms", "sms"},
        {"MMS message", "/mms", "mms"},
        {"My Pix(Non-DRM)", "/brew/16452/mp", "brew/16452/mp"},
        {"My Flix(Non-DRM)", "/brew/16452/mf", "brew/16452/mf"},
        {"My Sound(Non-DRM)", "/brew/16452/ms", "brew/16452/ms"},
        {"Schedule(Calendar)", "/sch", "sch"},
        {"Alarm", "/alarm", "alarm"},
        {"Voice Memo", "/mVoice|/VoiceDB", "mVoice|VoiceDB"},
        {"T9 User Data", "/t9udb|/t9mdb", "t9mdb|t9udb"},
    };
    return kTable;
}

CEfsDownload::CEfsDownload(CEfsBasicFunction& efs, CDiagLink& link, CPacketProcess& packets, CCommonProcess& progress)
    : efs_(efs), link_(link), packets_(packets), progress_(progress)
{
    for (const auto& c : Categories())
        m_ReadCategories.push_back(ReadCategory{false, c.readFolders});
}

std::string CEfsDownload::EscapeName(const std::string& name) { return efs::EscapeName(name); }
std::string CEfsDownload::UnescapeName(const std::string& name) { return efs::UnescapeName(name); }

void CEfsDownload::Sleep(int ms) { link_.Env().clock->SleepMs(ms); }

// ---- read ----

void CEfsDownload::CollectSubfolders(const std::string& folder, std::vector<std::string>& list)
{
    std::vector<std::string> subs;
    // A folder that cannot be listed ends its branch quietly.
    if (efs_.EfsListEntries(folder, kTypeFolder, subs) != 0)
        return;
    for (const auto& name : subs) {
        if (!efs::IsSafeEntryName(name)) {
            refused_ = true;
            m_strLastFailFile = name;
            Skip(folder + "/" + name, kUnsafeName);
            continue;
        }
        const std::string path = folder + "/" + name;
        CollectSubfolders(path, list);
        list.push_back(path);
    }
}

void CEfsDownload::ShowReadFailure(const std::string& folder, int index, const std::vector<std::string>& files,
                                   const std::string& pcPath)
{
    if (progress_.NoWindows())
        return;
    std::string list;
    for (const auto& f : files)
        list += "//" + f;
    std::string hex;
    for (char c : pcPath) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x ", static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c))));
        hex += buf;
    }
    const char* format = folder == "/" ? kReadFailureRoot : kReadFailureFolder;
    const int n = std::snprintf(nullptr, 0, format, kReadFailureLine, index, list.c_str(), pcPath.c_str(), hex.c_str());
    std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, kReadFailureLine, index, list.c_str(), pcPath.c_str(), hex.c_str());
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    progress_.Ui().MessageBox(text, kCaption, platform::kMbOk);
}

std::string CEfsDownload::SkipReason(int result)
{
    switch (result) {
    case -1:
        return "no valid answer from the handset";
    case CEfsBasicFunction::kPcOpenFailed:
        return "the PC file cannot be opened or created";
    case CEfsBasicFunction::kPcIoFailed:
        return "reading or writing the PC file failed";
    case CEfsBasicFunction::kPcNotRegular:
        return "a link or special file in the PC copy (not followed)";
    case kUnsafeName:
        return "a handset name that would lead out of the PC folder";
    case kNameClash:
        return "its PC name is taken by another handset name";
    default:
        return "handset error " + std::to_string(result);
    }
}

void CEfsDownload::Skip(const std::string& path, int result) { m_SkippedFiles.push_back(SkippedFile{path, result}); }

bool CEfsDownload::ClaimFolder(const std::string& phoneFolder)
{
    // Each folder on the way: two handset folders whose names escape alike would share one PC
    // folder, and their files would be written back into one of them.
    std::string phone;
    std::string pc;
    std::size_t start = 0;
    while (start <= phoneFolder.size()) {
        std::size_t end = phoneFolder.find('/', start);
        if (end == std::string::npos)
            end = phoneFolder.size();
        const std::string comp = phoneFolder.substr(start, end - start);
        start = end + 1;
        if (comp.empty())
            continue;
        phone += "/" + comp;
        pc = JoinRelative(pc, efs::EscapeName(comp));
        const auto [it, added] = claimed_.emplace(pc, phone);
        if (!added && it->second != phone)
            return false;
    }
    return true;
}

bool CEfsDownload::ClaimFile(const std::string& pcRelative, const std::string& phonePath)
{
    const auto [it, added] = claimed_.emplace(pcRelative, phonePath);
    return added || it->second == phonePath;
}

int CEfsDownload::ReadEfsTree(const std::string& pcBase)
{
    progress_.OpenProgress();
    progress_.ShowSizeFields(false);
    progress_.UpdateElapsed();
    progress_.SetText(kFieldStatus, "EFS Reading...");

    char rootName[32];
    std::snprintf(rootName, sizeof rootName, "Efs_COM%d", link_.m_nComIndex + 1);
    const std::string root = platform::JoinPath(pcBase, m_bSelective ? "EFS" : rootName);
    m_strPcRoot = root;
    m_strLastFailFile.clear();
    m_SkippedFiles.clear();
    m_nCopiedFiles = 0;
    // The Brew totals and flag describe this read (a next handset starts from nothing).
    m_bBrew4972 = false;
    m_nBrewBytes = 0;
    m_n16452Bytes = 0;

    // The copy is made beside the earlier one and takes its place only when it is complete: a
    // handset that goes away halfway leaves the earlier copy as it was.
    platform::ReplacingFolder copy(root);
    if (!copy.Open()) {
        m_strLastFailFile = root;
        return kFileNotRead;
    }
    const int r = ReadTreeInto(copy.Path());
    if (r != kOk)
        return r; // the partial copy is removed with `copy`
    if (m_bSelective && !KeepOtherCategories(copy.Target(), copy.Path())) {
        m_strLastFailFile = root;
        m_nCopiedFiles = 0;
        return kFileNotRead;
    }
    if (!copy.Commit()) {
        m_strLastFailFile = root;
        m_nCopiedFiles = 0;
        return kFileNotRead;
    }
    return kOk;
}

bool CEfsDownload::KeepOtherCategories(const std::string& earlier, const std::string& fresh)
{
    m_strMovedAside.clear();
    // The PC folders this read replaced.
    std::vector<std::string> replaced;
    for (const auto& cat : m_ReadCategories)
        if (cat.chosen)
            for (const auto& folder : Split(cat.folders, '|'))
                replaced.push_back(efs::PcFolderOf(folder));
    if (efs::FolderHasEntries(earlier)) {
        const auto owner = efs::ReadCopyMarker(earlier);
        const bool same = owner && m_nHandsetEsn != 0 && *owner == m_nHandsetEsn;
        if (same) {
            if (!efs::CopyOtherCategories(earlier, fresh, replaced))
                return false;
        } else {
            // Another handset's copy (or one that cannot be told): kept whole, beside.
            m_strMovedAside = efs::MoveCopyAside(earlier, link_.Env().clock->LocalTime());
            if (m_strMovedAside.empty())
                return false;
        }
    }
    return efs::WriteCopyMarker(fresh, m_nHandsetEsn);
}

int CEfsDownload::ReadTreeInto(const std::string& root)
{
    refused_ = false;
    claimed_.clear();
    // The files of the handset's root folder have their PC folder.
    claimed_.emplace(kRootFolder, "/");

    // The folders to read, each after its subfolders.
    std::vector<std::string> folders;
    if (!m_bSelective) {
        folders.push_back("/");
        CollectSubfolders("", folders);
    } else {
        for (const auto& cat : m_ReadCategories) {
            if (!cat.chosen)
                continue;
            for (const auto& folder : Split(cat.folders, '|')) {
                CollectSubfolders(folder, folders);
                folders.push_back(folder);
            }
        }
    }
    // The list has always been one text with "|" between the folders, its right-hand blanks
    // trimmed; a text of fewer than 3 characters means there is nothing to read.
    std::size_t textLength = folders.empty() ? 0 : folders.size() - 1;
    for (const auto& f : folders)
        textLength += f.size();
    if (!folders.empty()) {
        std::string& last = folders.back();
        const std::size_t keep = last.find_last_not_of(' ');
        textLength -= last.size() - (keep == std::string::npos ? 0 : keep + 1);
        last.erase(keep == std::string::npos ? 0 : keep + 1);
    }
    if (textLength < 3)
        return kNothingToRead;
    folders.erase(std::remove(folders.begin(), folders.end(), std::string()), folders.end());

    progress_.SetRange(static_cast<int>(folders.size()));
    progress_.SetText(kFieldStatus, "EFS Reading...");
    const std::string version = efs_.ReadVersionDir();
    const bool brewOnly = Contains(platform::ToUpper(platform::FileNameOf(m_strImagePath)), "T81KPV05") &&
                          (Contains(version, "T81KPV01") || Contains(version, "T81KPV04"));

    for (const auto& folder : folders) {
        progress_.Step();
        if (brewOnly && !Contains(folder, "brew"))
            continue;
        const bool isRoot = folder == "/";
        if (!isRoot && !efs::IsSafeFolderPath(folder)) {
            refused_ = true;
            m_strLastFailFile = folder;
            Skip(folder, kUnsafeName);
            continue;
        }
        if (!isRoot && !ClaimFolder(folder)) {
            refused_ = true;
            m_strLastFailFile = folder;
            Skip(folder, kNameClash);
            continue;
        }
        const std::string pcRelative = isRoot ? std::string(kRootFolder) : efs::PcFolderOf(folder);
        const std::string pcFolder = platform::JoinPath(root, pcRelative);
        platform::MakeDirectories(pcFolder);
        if (Contains(folder, "brew/4972"))
            m_bBrew4972 = true;

        std::vector<std::string> files;
        const int listed = efs_.EfsListEntries(folder, kTypeFile, files);
        if (listed == CEfsBasicFunction::kErrNoEntry || listed == CEfsBasicFunction::kErrNoDir)
            continue;
        if (listed != 0)
            return kListingFailed;

        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& name = files[i];
            progress_.SetText(kFieldDetail, name);
            if (brewOnly) {
                if (Contains(folder, "brew/12513/downloads")) {
                    if (!Contains(name, ".wmv"))
                        continue;
                } else if (Contains(folder, "brew/16452")) {
                    if (Contains(name, "mcf.mod") || Contains(name, "mcf.sig"))
                        continue;
                } else if (!Contains(folder, "brew/en") && !Contains(folder, "brew/es")) {
                    continue;
                }
            }
            const std::string phonePath = isRoot ? name : folder + "/" + name;
            const std::string shownPath = isRoot ? "/" + name : phonePath;
            if (!efs::IsSafeEntryName(name)) {
                // Never made on the PC: it would land outside the copy.
                refused_ = true;
                m_strLastFailFile = name;
                Skip(shownPath, kUnsafeName);
                continue;
            }
            const std::string pcName = efs::EscapeName(name);
            if (!ClaimFile(JoinRelative(pcRelative, pcName), shownPath)) {
                // Another handset name has this PC name: copying would overwrite that file.
                refused_ = true;
                m_strLastFailFile = name;
                Skip(shownPath, kNameClash);
                continue;
            }
            const std::string pcPath = platform::JoinPath(pcFolder, pcName);
            int r = efs_.EfsReadFile(phonePath, pcPath);
            if (r != 0) {
                Sleep(kRetryWaitMs);
                r = efs_.EfsReadFile(phonePath, pcPath);
                // The operator is shown where the file belongs in the copy.
                if (r != 0)
                    ShowReadFailure(folder, static_cast<int>(i), files,
                                    platform::JoinPath(platform::JoinPath(m_strPcRoot, pcRelative), pcName));
            }
            if (r == 0) {
                ++m_nCopiedFiles;
                // The Brew totals take the size of every Brew file read (only they need asking).
                efs::EfsEntryInfo info;
                if (!isRoot && Contains(phonePath, "/brew") && efs_.EfsStat(phonePath, info) == 0) {
                    m_nBrewBytes += info.size;
                    if (Contains(phonePath, "/brew/16452"))
                        m_n16452Bytes += info.size;
                }
            }
            progress_.UpdateElapsed();
            if (r == CEfsBasicFunction::kErrHarmless || r == CEfsBasicFunction::kErrHarmlessRead) {
                // The handset will not give this file: the read goes on without it, and the copy
                // does not claim it.
                Skip(shownPath, r);
            } else if (r != 0) {
                m_strLastFailFile = name;
                Skip(shownPath, r);
                return kFileNotRead;
            }
        }
    }
    return refused_ ? kFileNotRead : kOk;
}

// ---- write ----

bool CEfsDownload::IsWritableFolder(const std::string& path) const
{
    if (!m_bSelective)
        return std::none_of(std::begin(kNotWritten), std::end(kNotWritten),
                            [&](const char* p) { return HasComponents(path, p); });
    // A category folder itself or a folder below it, by whole names: "pim" never stands for
    // "spim" or "pimx", nor "sch" for "schedule".
    const std::string rel = !path.empty() && path.front() == '/' ? path.substr(1) : path;
    return std::any_of(std::begin(kCategoryFolders), std::end(kCategoryFolders), [&rel](const char* p) {
        const std::string folder = p;
        return rel == folder || rel.rfind(folder + "/", 0) == 0;
    });
}

void CEfsDownload::AddCandidate(const std::string& name)
{
    if (m_WriteCandidates.size() >= kMaxCandidates)
        return;
    for (const auto& [a, b] : kFolderPairs) {
        const char* partner = name == a ? b : name == b ? a : nullptr;
        if (partner != nullptr &&
            std::any_of(m_WriteCandidates.begin(), m_WriteCandidates.end(),
                        [partner](const std::string& c) { return c.rfind(partner, 0) == 0; }))
            return;
    }
    if (std::find(m_WriteCandidates.begin(), m_WriteCandidates.end(), name) == m_WriteCandidates.end())
        m_WriteCandidates.push_back(name);
}

void CEfsDownload::ScanFolder(const std::string& pcFolder, const std::string& relative)
{
    for (const auto& entry : PcEntries(pcFolder)) {
        const std::string rel = JoinRelative(relative, entry.name);
        if (entry.kind == PcKind::Other) {
            refusedEntries_.push_back(rel);
        } else if (entry.kind == PcKind::Folder) {
            ScanFolder(platform::JoinPath(pcFolder, entry.name), rel);
            m_Folders.push_back(FolderSlot{rel, {}});
        }
    }
}

void CEfsDownload::CollectFiles()
{
    m_nFileCount = 0;
    for (auto& slot : m_Folders) {
        slot.files = PcNames(platform::JoinPath(m_strPcRoot, slot.path), PcKind::File);
        m_nFileCount += static_cast<int>(slot.files.size());
    }
}

int CEfsDownload::ScanPcFolders(const std::string& pcFolder)
{
    m_strPcRoot = pcFolder;
    refusedEntries_.clear();
    ScanFolder(pcFolder, "");
    CollectFiles();
    for (const auto& slot : m_Folders)
        if (std::any_of(std::begin(kCategoryFolders), std::end(kCategoryFolders),
                        [&slot](const char* c) { return slot.path == c; }))
            AddCandidate(slot.path);
    std::error_code ec;
    fs::directory_iterator it(pcFolder, ec);
    return !ec && it != fs::directory_iterator() ? 1 : 0;
}

int CEfsDownload::CopyToPhone(const std::string& root, const std::string& relative, const std::string& phonePath,
                              bool fastFirst, bool fastRetry)
{
    int r = efs_.EfsWriteCopyFile(root, relative, phonePath, fastFirst);
    // A link or special file stays one: asking again would not change it.
    for (int i = 0; r != 0 && r != CEfsBasicFunction::kPcNotRegular && i < kWriteRetries; ++i) {
        Sleep(kRetryWaitMs);
        r = efs_.EfsWriteCopyFile(root, relative, phonePath, fastRetry);
    }
    return r;
}

int CEfsDownload::WriteEfsTree(const std::string& pcBase)
{
    // A carrier package's Brew tree is written as it stands (its folder spelt in any case).
    const bool script = Contains(platform::ToUpper(pcBase), "BREW_SCRIPT");
    progress_.OpenProgress();
    progress_.Step();
    progress_.ShowSizeFields(false);
    progress_.UpdateElapsed();
    progress_.SetText(kFieldStatus, script ? "Brew Script Writing..." : "EFS Writing...");
    char rootName[32];
    std::snprintf(rootName, sizeof rootName, "Efs_COM%d", link_.m_nComIndex + 1);
    const std::string root = script ? pcBase : platform::JoinPath(pcBase, rootName);
    m_Folders.clear();
    m_nFileCount = 0;
    m_SkippedFiles.clear();
    m_nCopiedFiles = 0;
    m_strLastFailFile.clear();

    ScanPcFolders(root);
    progress_.SetRange(m_nFileCount < 2 ? 60 : m_nFileCount);

    std::vector<const FolderSlot*> writable;
    int files = 0;
    for (const auto& slot : m_Folders)
        if (IsWritableFolder(efs::UnescapeName(slot.path))) {
            writable.push_back(&slot);
            files += static_cast<int>(slot.files.size());
        }
    progress_.SetRange(files);
    for (const auto* slot : writable)
        efs_.EfsMakePath(efs::UnescapeName(slot->path));
    // Links and special files where the write would take a folder or a file: never followed
    // or opened, and each a file that was not written.
    for (const auto& rel : refusedEntries_)
        if (IsWritableFolder(efs::UnescapeName(rel)))
            Skip(efs::UnescapeName(rel), CEfsBasicFunction::kPcNotRegular);

    const bool stopOnFailure = link_.m_nCallerMode == 0 || link_.m_nCallerMode == 1;
    for (const auto* slot : writable) {
        const std::string phoneFolder = efs::UnescapeName(slot->path);
        efs_.EfsClearFolder(phoneFolder);
        for (const auto& name : slot->files) {
            progress_.SetText(kFieldDetail, name);
            progress_.Step();
            progress_.UpdateElapsed();
            const std::string phonePath = phoneFolder + "/" + efs::UnescapeName(name);
            const std::string version = efs_.ReadVersionDir();
            const int r = CopyToPhone(root, slot->path + "/" + name, phonePath,
                                      platform::StartsWithNoCase(version, kFastWriteVersion),
                                      platform::StartsWithNoCase(version, kFastRetryVersion));
            if (r == 0) {
                ++m_nCopiedFiles;
                continue;
            }
            Skip(phonePath, r);
            if (stopOnFailure && r != CEfsBasicFunction::kPcNotRegular) {
                m_strLastFailFile = phonePath;
                return kFileNotWritten;
            }
        }
    }
    // The four files of the handset's root folder, when the copy holds them. They do not stop
    // the write, but one the handset did not take is a file that was not written.
    for (const char* name : kRootFiles) {
        const std::string relative = std::string(kRootFolder) + "/" + name;
        const std::string phonePath = std::string("/") + name;
        const efs::PcFileState state = efs::PcFileStateBelow(root, relative);
        if (state == efs::PcFileState::Missing)
            continue;
        const int r = state == efs::PcFileState::Refused ? CEfsBasicFunction::kPcNotRegular
                                                         : efs_.EfsWriteCopyFile(root, relative, phonePath, false);
        if (r == 0)
            ++m_nCopiedFiles;
        else
            Skip(phonePath, r);
    }
    progress_.SetText(kFieldDetail, " ");
    if (!m_SkippedFiles.empty()) {
        m_strLastFailFile = m_SkippedFiles.front().path;
        return kFileNotWritten;
    }
    return kOk;
}

int CEfsDownload::WriteFolderTree(const std::string& phoneFolder, const std::string& relative)
{
    const std::string pcFolder = platform::JoinPath(m_strPcRoot, relative);
    std::error_code ec;
    if (fs::symlink_status(pcFolder, ec).type() != fs::file_type::directory)
        return 1;
    if (m_bSelective)
        efs_.EfsClearFolder(phoneFolder, kCallHistoryFile); // the handset's lifetime call timers stay
    // A subfolder that fails does not stop its parent, but the failure is reported at the end.
    bool subfolderFailed = false;
    const bool stopOnFailure = link_.m_nCallerMode == 0 || link_.m_nCallerMode == 1;
    for (const auto& entry : PcEntries(pcFolder)) {
        const std::string phonePath = phoneFolder + "/" + efs::UnescapeName(entry.name);
        const std::string rel = relative + "/" + entry.name;
        if (entry.kind == PcKind::Other) {
            // A link or special file: never followed or opened.
            Skip(phonePath, CEfsBasicFunction::kPcNotRegular);
            continue;
        }
        if (entry.kind == PcKind::Folder) {
            progress_.SetText(kFieldDetail, entry.name);
            if (!IsWritableFolder(phonePath))
                continue;
            efs_.EfsMakePath(phonePath);
            if (WriteFolderTree(phonePath, rel) == 0)
                subfolderFailed = true;
            continue;
        }
        progress_.SetText(kFieldDetail, phonePath);
        if (m_bSelective && phonePath == kCallHistoryFile) {
            m_bKeptCallHistory = true;
            continue;
        }
        // A file fixed up for the handset goes from its temporary copy: the PC copy stays as it is.
        const auto sub = substitutes_.find(phonePath);
        const int r = sub != substitutes_.end() ? CopyToPhone(sub->second.first, sub->second.second, phonePath, false, false)
                                                : CopyToPhone(m_strPcRoot, rel, phonePath, false, false);
        if (r == 0) {
            ++m_nCopiedFiles;
            continue;
        }
        Skip(phonePath, r);
        if (stopOnFailure && r != CEfsBasicFunction::kPcNotRegular) {
            m_strLastFailFile = phonePath;
            return 0;
        }
    }
    return subfolderFailed ? 0 : 1;
}

int CEfsDownload::WriteSelectedFolders(const std::string& pcBase)
{
    progress_.OpenProgress();
    progress_.ShowSizeFields(false);
    progress_.UpdateElapsed();
    progress_.SetText(kFieldStatus, "EFS WRITE initializing...");
    const std::string base = platform::JoinPath(pcBase, "EFS");
    m_SkippedFiles.clear();
    m_nCopiedFiles = 0;
    m_strLastFailFile.clear();
    m_bKeptCallHistory = false;
    substitutes_.clear();
    // The phone book's fix-up is made on a temporary copy, which lives as long as the write.
    platform::PrivateTempFolder patches;
    progress_.SetRange(m_WriteSelection.empty() ? 60 : static_cast<int>(m_WriteSelection.size()));
    for (const auto& name : m_WriteSelection) {
        if (std::any_of(std::begin(kMediaFolders), std::end(kMediaFolders), [&name](const char* m) { return name == m; }))
            efs_.EfsRemoveDatFiles("dload");
        if (name == "pim" && patches.Ok() &&
            PatchPhoneBookEntries(base, kPhoneBookFile, patches.File("pbentry.dat")) == kOk)
            substitutes_[kPhoneBookFile] = {patches.Path(), "pbentry.dat"};
        m_strPcRoot = base;
        m_Folders.clear();
        refusedEntries_.clear();
        m_Folders.push_back(FolderSlot{name, {}});
        ScanFolder(platform::JoinPath(base, name), name);
        CollectFiles();
        // An erased or new handset lacks the folder (and maybe its parents): made first.
        std::error_code ec;
        if (fs::symlink_status(platform::JoinPath(base, name), ec).type() == fs::file_type::directory)
            efs_.EfsMakePath(efs::UnescapeName(name));
        const int written = WriteFolderTree(name, name);
        substitutes_.clear();
        if (written == 0)
            return kFileNotWritten;
        progress_.UpdateElapsed();
        progress_.Step();
    }
    if (!m_SkippedFiles.empty()) {
        m_strLastFailFile = m_SkippedFiles.front().path;
        return kFileNotWritten;
    }
    return kOk;
}

// ---- PC folders ----

void CEfsDownload::DeletePcTree(const std::string& pcFolder)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(pcFolder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const auto& p : entries) {
        std::error_code e2;
        fs::remove_all(p, e2); // a link is removed, never followed
    }
}

int CEfsDownload::PatchPhoneBookEntries(const std::string& pcRoot, const std::string& relativeName,
                                        const std::string& patchedFile)
{
    // Read only a regular file inside the copy; the patched bytes go to their own file (a link
    // there is replaced, never written through), the copy is left as it is.
    efs::PcFile in;
    if (efs::OpenPcFileBelow(pcRoot, relativeName, in) != efs::PcFileState::Regular)
        return kPhoneBookNotOpened;
    platform::ReplaceOptions options;
    options.followLink = false;
    platform::ReplacingFile out(patchedFile, options);
    if (!out.Open())
        return kPhoneBookNotOpened;
    std::vector<std::uint8_t> record(kPhoneBookRecord);
    for (;;) {
        std::size_t got = 0;
        while (got < record.size()) {
            const long long n = in.Read(record.data() + got, record.size() - got);
            if (n < 0)
                return kPhoneBookNotOpened;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // Trailing bytes short of a whole record are dropped.
        if (got < record.size())
            break;
        for (std::size_t at : {kRingerAt, kMessageRingerAt}) {
            record[at] = 0xFF;
            record[at + 1] = 0xFF;
        }
        if (!out.Write(record.data(), record.size()))
            return kPhoneBookNotOpened;
    }
    return out.Commit() ? kOk : kPhoneBookNotOpened;
}

int CEfsDownload::WriteProvisionFolder(std::uint16_t callerMode, int portIndex, std::uint16_t arg1, std::uint16_t arg2,
                                       std::uint16_t arg3, const std::string& spc, const std::string& pcFolder)
{
    link_.SetCallerInfo(callerMode, portIndex, arg1, arg2, arg3);
    link_.SetSpc(spc);
    const int d = link_.EnterDmMode(portIndex);
    if (d != 1)
        return kErrConnect + d;
    progress_.SetText(kFieldStatus, "Provision Writing ...");
    // The folder's content is the point of the job: a tree write that failed ends it.
    if (const int w = WriteEfsTree(pcFolder); w != kOk)
        return kErrProvisionTree + w;
    if (packets_.ResetPhone() != 1)
        return kErrReset;
    Sleep(kProvisionResetWaitMs);
    const int f = link_.EnterDmMode(portIndex);
    if (f != 1)
        return kErrReconnect + f;
    link_.ClosePort();
    progress_.CloseProgress();
    return kOk;
}

} // namespace tn6200
