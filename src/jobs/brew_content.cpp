// The Brew content writer: a handset whose Brew content (applications, keys, certificates) is
// not the carrier package's gets the package's "brew_script" tree in place of its own.
#include "jobs/script_process.h"

#include "download/dl_common.h"
#include "efs/efs_basic.h"
#include "efs/efs_download.h"
#include "nv/nv_backup.h"
#include "phone/diag_link.h"
#include "platform/folder_lookup.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/temp_folder.h"
#include "ui/common_process.h"

#include <cstdio>

namespace tn6200 {

namespace {

constexpr int kEsnItem = 0;
// Handsets with one of these ESNs (none set, or the test value) are checked against the
// version text's first pair of levels.
constexpr std::uint32_t kNoEsn = 0;
constexpr std::uint32_t kTestEsn = 0x11111111;
constexpr std::size_t kMaxVersionBytes = 64 * 1024;

// The text cut at spaces and commas; runs of them make no empty tokens.
std::vector<std::string> Tokens(const std::vector<std::uint8_t>& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (std::uint8_t b : text) {
        const char c = static_cast<char>(b);
        if (c == ' ' || c == ',') {
            if (!cur.empty())
                out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

} // namespace

std::string CScriptProcess::FindBrewBase(const std::string& scriptPath) const
{
    // A script named without a folder lies in the current one; an empty library path or host
    // text names no folder.
    std::string scriptFolder = platform::FolderOf(scriptPath);
    if (scriptFolder.empty() && !scriptPath.empty())
        scriptFolder = ".";
    const std::string candidates[] = {platform::FolderOf(env_.modulePath), scriptFolder,
                                      shared_.host.scriptFileText};
    for (const std::string& base : candidates)
        if (!base.empty() && !platform::FindSubfolderNoCase(base, kBrewScriptFolder).empty())
            return base;
    return {};
}

int CScriptProcess::BrewContentCurrent(const std::string& pcBrewFolder)
{
    std::vector<std::uint8_t> local;
    if (pcBrewFolder.empty() ||
        platform::ReadRegularFile(platform::JoinPath(pcBrewFolder, "version.txt"), kMaxVersionBytes, local) !=
            platform::RegularFileRead::Ok) {
        Note("Brew check: no version text in the package's Brew folder");
        return 0;
    }
    platform::PrivateTempFolder temp;
    char name[32];
    std::snprintf(name, sizeof name, "COM%dversion.txt", link_.m_nComIndex + 1);
    const std::string copy = temp.File(name);
    if (copy.empty() || efs_.EfsReadFile(kBrewVersionFile, copy) != 0) {
        Note("Brew check: the handset's version text could not be read");
        return 0;
    }
    std::vector<std::uint8_t> phone;
    if (platform::ReadRegularFile(copy, kMaxVersionBytes, phone) != platform::RegularFileRead::Ok || phone != local) {
        Note("Brew check: the handset's version text differs");
        return 0;
    }
    if (nvBackup_.NvRead(kEsnItem, kNvNoIndex, "ESN") != 1) {
        Note("Brew check: the ESN could not be read");
        return 0;
    }
    NvDataField field{};
    nvBackup_.Record().Pack(kEsnItem, kNvNoIndex, field);
    const std::uint32_t esn = field[0] | field[1] << 8 | field[2] << 16 | static_cast<std::uint32_t>(field[3]) << 24;
    const std::vector<std::string> tokens = Tokens(local);
    const std::size_t first = (esn == kNoEsn || esn == kTestEsn) ? 4 : 6;
    // A version text without the levels cannot show that the handset holds the content.
    if (tokens.size() < first + 2) {
        Note("Brew check: the version text has " + std::to_string(tokens.size()) + " tokens, no levels at " +
             std::to_string(first));
        return 0;
    }
    if (efs_.PhoneValueAtLeast(20, tokens[first]) != 1 || efs_.PhoneValueAtLeast(21, tokens[first + 1]) != 1) {
        Note("Brew check: the handset is below the levels " + tokens[first] + " and " + tokens[first + 1]);
        return 0;
    }
    return 1;
}

int CScriptProcess::WriteBrewContent(const std::string& scriptPath, int portIndex)
{
    (void)portIndex; // the port is the link's own
    const std::string base = FindBrewBase(scriptPath);
    if (base.empty()) {
        Note("no brew_script folder beside the library, the script or the host's script folder");
        return kBrewFailed;
    }
    const std::string tree = platform::FindSubfolderNoCase(base, kBrewScriptFolder);
    if (BrewContentCurrent(platform::FindSubfolderNoCase(tree, "brew")) == 1) {
        Note("Brew content is current");
        return kOk;
    }
    Status("Brew files Erasing...");
    efs_.EfsDeleteAll("brew");
    efs_.EfsDeleteAll("/dload");
    efs_.EfsRmdir("/dload");
    dl_.RecordStep("DXX11");
    Note("DXX11 Brew files from " + tree);
    if (efsDownload_.WriteEfsTree(tree) != 1) {
        Note("Brew tree write failed at " + efsDownload_.m_strLastFailFile);
        return kBrewFailed;
    }
    return kOk;
}

} // namespace tn6200
