#include "efs/efs_download.h"
#include "platform/text.h"

#include "efs/efs_names.h"
#include "phone/diag_link.h"
#include "phone/packet_process.h"
#include "platform/paths.h"
#include "ui/common_process.h"
#include "ui/progress_window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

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

// Folders a whole-tree write leaves alone: the handset's own data.
constexpr const char* kNotWritten[] = {"Root", "root", "rom_vdb", "nvm/nvm"};
// The only folders a category write writes.
constexpr const char* kCategoryFolders[] = {"pim",    "sms",   "mms",    "brew/16452/mp", "brew/16452/mf", "brew/16452/ms",
                                            "sch",    "alarm", "mVoice", "VoiceDB",       "t9mdb",         "t9udb"};
// Files of the handset's root folder written back after a whole tree, in this order.
constexpr const char* kRootFiles[] = {"BT_RM_DEV_DB", "BT Params", "EN_yesno.adapt", "EN_digit.adapt"};
// Folders whose media catalogues in "dload" the handset rebuilds after a write.
constexpr const char* kMediaFolders[] = {"brew/16452/ms", "brew/16452/mf", "brew/16452/mp"};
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

// The entries of a PC folder in name order: its real folders (a link to a folder is not
// followed) and its files.
struct PcEntry {
    std::string name;
    bool folder = false;
};
std::vector<PcEntry> PcEntries(const std::string& folder)
{
    std::vector<PcEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        const bool isDir = it->symlink_status(e2).type() == fs::file_type::directory;
        if (isDir || it->is_regular_file(e2))
            entries.push_back(PcEntry{it->path().filename().string(), isDir});
    }
    std::sort(entries.begin(), entries.end(), [](const PcEntry& a, const PcEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::string> PcNames(const std::string& folder, bool folders)
{
    std::vector<std::string> names;
    for (auto& e : PcEntries(folder))
        if (e.folder == folders)
            names.push_back(std::move(e.name));
    return names;
}

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
        {"Voice Memo", "/mVoice", "mVoice|VoiceDB"},
        {"T9 User Data", "/t9udb", "t9mdb|t9udb"},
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

int CEfsDownload::ReadEfsTree(const std::string& pcBase)
{
    progress_.OpenProgress();
    progress_.ShowSizeFields(false);
    progress_.UpdateElapsed();
    progress_.SetText(kFieldStatus, "EFS Reading...");

    char rootName[32];
    std::snprintf(rootName, sizeof rootName, "Efs_COM%d", link_.m_nComIndex + 1);
    const std::string root = platform::JoinPath(pcBase, m_bSelective ? "EFS" : rootName);
    std::error_code ec;
    if (fs::exists(root, ec))
        DeletePcTree(root);
    platform::MakeDirectories(root);
    m_strPcRoot = root;
    refused_ = false;
    // The Brew totals and flag describe this read (a next handset starts from nothing).
    m_bBrew4972 = false;
    m_nBrewBytes = 0;
    m_n16452Bytes = 0;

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
            continue;
        }
        const std::string pcFolder = platform::JoinPath(root, isRoot ? std::string(kRootFolder) : efs::PcFolderOf(folder));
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
            if (!efs::IsSafeEntryName(name)) {
                // Never made on the PC: it would land outside the copy.
                refused_ = true;
                m_strLastFailFile = name;
                continue;
            }
            const std::string phonePath = isRoot ? name : folder + "/" + name;
            const std::string pcPath = platform::JoinPath(pcFolder, efs::EscapeName(name));
            int r = efs_.EfsReadFile(phonePath, pcPath);
            if (r != 0) {
                Sleep(kRetryWaitMs);
                r = efs_.EfsReadFile(phonePath, pcPath);
                if (r != 0)
                    ShowReadFailure(folder, static_cast<int>(i), files, pcPath);
            }
            // The Brew totals take the size of every Brew file read (only they need asking).
            if (r == 0 && !isRoot && Contains(phonePath, "/brew")) {
                efs::EfsEntryInfo info;
                if (efs_.EfsStat(phonePath, info) == 0) {
                    m_nBrewBytes += info.size;
                    if (Contains(phonePath, "/brew/16452"))
                        m_n16452Bytes += info.size;
                }
            }
            progress_.UpdateElapsed();
            if (r != 0 && r != CEfsBasicFunction::kErrHarmless && r != CEfsBasicFunction::kErrHarmlessRead) {
                m_strLastFailFile = name;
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
        return std::none_of(std::begin(kNotWritten), std::end(kNotWritten), [&](const char* p) { return Contains(path, p); });
    return std::any_of(std::begin(kCategoryFolders), std::end(kCategoryFolders), [&](const char* p) { return Contains(path, p); });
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
    for (const auto& name : PcNames(pcFolder, true)) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        ScanFolder(platform::JoinPath(pcFolder, name), rel);
        m_Folders.push_back(FolderSlot{rel, {}});
    }
}

void CEfsDownload::CollectFiles()
{
    m_nFileCount = 0;
    for (auto& slot : m_Folders) {
        slot.files = PcNames(platform::JoinPath(m_strPcRoot, slot.path), false);
        m_nFileCount += static_cast<int>(slot.files.size());
    }
}

int CEfsDownload::ScanPcFolders(const std::string& pcFolder)
{
    m_strPcRoot = pcFolder;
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

int CEfsDownload::CopyToPhone(const std::string& pcPath, const std::string& phonePath, bool fastFirst, bool fastRetry)
{
    int r = fastFirst ? efs_.EfsWriteFileFast(pcPath, phonePath) : efs_.EfsWriteFile(pcPath, phonePath);
    for (int i = 0; r != 0 && i < kWriteRetries; ++i) {
        Sleep(kRetryWaitMs);
        r = fastRetry ? efs_.EfsWriteFileFast(pcPath, phonePath) : efs_.EfsWriteFile(pcPath, phonePath);
    }
    return r;
}

int CEfsDownload::WriteEfsTree(const std::string& pcBase)
{
    const bool script = Contains(pcBase, "brew_script");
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

    const bool stopOnFailure = link_.m_nCallerMode == 0 || link_.m_nCallerMode == 1;
    for (const auto* slot : writable) {
        const std::string phoneFolder = efs::UnescapeName(slot->path);
        const std::string pcFolder = platform::JoinPath(root, slot->path);
        efs_.EfsClearFolder(phoneFolder);
        for (const auto& name : slot->files) {
            progress_.SetText(kFieldDetail, name);
            progress_.Step();
            progress_.UpdateElapsed();
            const std::string phonePath = phoneFolder + "/" + efs::UnescapeName(name);
            const std::string version = efs_.ReadVersionDir();
            const int r = CopyToPhone(platform::JoinPath(pcFolder, name), phonePath,
                                      platform::StartsWithNoCase(version, kFastWriteVersion),
                                      platform::StartsWithNoCase(version, kFastRetryVersion));
            if (r != 0 && stopOnFailure) {
                m_strLastFailFile = phonePath;
                return kFileNotWritten;
            }
        }
    }
    const std::string rootFolder = platform::JoinPath(root, kRootFolder);
    for (const char* name : kRootFiles)
        efs_.EfsWriteFile(platform::JoinPath(rootFolder, name), std::string("/") + name);
    progress_.SetText(kFieldDetail, " ");
    return kOk;
}

int CEfsDownload::WriteFolderTree(const std::string& phoneFolder, const std::string& pcFolder)
{
    std::error_code ec;
    if (!fs::is_directory(pcFolder, ec))
        return 1;
    if (m_bSelective)
        efs_.EfsClearFolder(phoneFolder);
    // A subfolder that fails does not stop its parent, but the failure is reported at the end.
    bool subfolderFailed = false;
    const bool stopOnFailure = link_.m_nCallerMode == 0 || link_.m_nCallerMode == 1;
    for (const auto& entry : PcEntries(pcFolder)) {
        const std::string phonePath = phoneFolder + "/" + efs::UnescapeName(entry.name);
        const std::string pcPath = platform::JoinPath(pcFolder, entry.name);
        if (entry.folder) {
            progress_.SetText(kFieldDetail, entry.name);
            if (!IsWritableFolder(phonePath))
                continue;
            efs_.EfsMakePath(phonePath);
            if (WriteFolderTree(phonePath, pcPath) == 0)
                subfolderFailed = true;
            continue;
        }
        progress_.SetText(kFieldDetail, phonePath);
        if (CopyToPhone(pcPath, phonePath, false, false) != 0 && stopOnFailure) {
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
    progress_.SetRange(m_WriteSelection.empty() ? 60 : static_cast<int>(m_WriteSelection.size()));
    for (const auto& name : m_WriteSelection) {
        if (std::any_of(std::begin(kMediaFolders), std::end(kMediaFolders), [&name](const char* m) { return name == m; }))
            efs_.EfsRemoveDatFiles("dload");
        if (name == "pim")
            PatchPhoneBookEntries(base, "pim/pbentry.dat");
        m_strPcRoot = base;
        m_Folders.clear();
        m_Folders.push_back(FolderSlot{name, {}});
        ScanFolder(platform::JoinPath(base, name), name);
        CollectFiles();
        if (WriteFolderTree(name, platform::JoinPath(base, name)) == 0)
            return kFileNotWritten;
        progress_.UpdateElapsed();
        progress_.Step();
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

int CEfsDownload::PatchPhoneBookEntries(const std::string& pcRoot, const std::string& relativeName)
{
    const std::string path = platform::JoinPath(pcRoot, relativeName);
    const std::string patched = path + "mod";
    {
        File in(std::fopen(path.c_str(), "rb"));
        if (!in)
            return kPhoneBookNotOpened;
        File out(std::fopen(patched.c_str(), "wb"));
        if (!out)
            return kPhoneBookNotOpened;
        std::vector<std::uint8_t> record(kPhoneBookRecord);
        while (std::fread(record.data(), 1, record.size(), in.get()) == record.size()) {
            for (std::size_t at : {kRingerAt, kMessageRingerAt}) {
                record[at] = 0xFF;
                record[at + 1] = 0xFF;
            }
            std::fwrite(record.data(), 1, record.size(), out.get());
        }
    }
    std::error_code ec;
    fs::remove(path, ec);
    fs::rename(patched, path, ec);
    return kOk;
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
    WriteEfsTree(pcFolder);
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
