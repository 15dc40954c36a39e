/*
 * Keeps a PC copy of handset categories tied to one handset and merges a new read into it.
 * ReadCopyMarker and WriteCopyMarker handle the serial-number marker at the copy's top level.
 * FolderHasEntries and MoveCopyAside decide on and carry out the moving aside of an old copy.
 * CopyOtherCategories brings over from the old copy whatever the new read did not replace, through
 * a recursive CopyTree that tests each relative path against the replaced folders.
 */
#include "efs/category_copy.h"

#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>

namespace tn6200::efs {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMarkerMax = 256;
constexpr char kMarkerPrefix[] = "ESN ";

// A path counts as replaced when it is one of the folders or lies inside one: with "pim" replaced,
// "pim" and "pim/a" match but "pim2" does not.
bool Replaced(const std::string& relative, const std::vector<std::string>& replaced)
{
    return std::any_of(replaced.begin(), replaced.end(), [&relative](const std::string& r) {
        return relative == r || relative.rfind(r + "/", 0) == 0;
    });
}

bool CopyTree(const fs::path& from, const fs::path& to, const std::string& relative,
              const std::vector<std::string>& replaced)
{
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        const std::string name = it->path().filename().string();
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        // The marker is skipped only at the top level; a file of that name deeper in the tree is
        // copied.
        if (relative.empty() && name == kCopyMarker)
            continue;
        if (Replaced(rel, replaced))
            continue;
        std::error_code e2;
        // symlink_status does not follow links, so a link is neither a directory nor a regular
        // file and is skipped, as are special files.
        const auto type = it->symlink_status(e2).type();
        const fs::path target = to / name;
        if (type == fs::file_type::directory) {
            fs::create_directories(target, e2);
            if (e2 || !CopyTree(it->path(), target, rel, replaced))
                return false;
        } else if (type == fs::file_type::regular) {
            // Anything already at the target, a dangling link included, wins over the old copy.
            if (fs::exists(fs::symlink_status(target, e2)))
                continue; // the new read has this one
            if (!fs::copy_file(it->path(), target, e2) || e2)
                return false;
        }
    }
    return !ec;
}

} // namespace

std::optional<std::uint32_t> ReadCopyMarker(const std::string& copyFolder)
{
    std::vector<std::uint8_t> bytes;
    if (platform::ReadRegularFile(platform::JoinPath(copyFolder, kCopyMarker), kMarkerMax, bytes) !=
        platform::RegularFileRead::Ok)
        return std::nullopt;
    const std::string text(bytes.begin(), bytes.end());
    unsigned value = 0;
    char tail = 0;
    // Needs the prefix followed by at least one hex digit after its four characters; at most eight
    // digits are read and anything after them is ignored.
    if (text.rfind(kMarkerPrefix, 0) != 0 || std::sscanf(text.c_str() + 4, "%8x%c", &value, &tail) < 1)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool WriteCopyMarker(const std::string& copyFolder, std::uint32_t esn)
{
    char text[32];
    // Writes "ESN ", eight lower-case hex digits and a newline: serial 0x1A2B becomes "ESN
    // 00001a2b".
    const int n = std::snprintf(text, sizeof text, "%s%08x\n", kMarkerPrefix, static_cast<unsigned>(esn));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    return platform::ReplaceFileContent(platform::JoinPath(copyFolder, kCopyMarker),
                                        std::span(bytes, static_cast<std::size_t>(n)), nullptr, {});
}

bool FolderHasEntries(const std::string& folder)
{
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::directory)
        return false;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

std::string MoveCopyAside(const std::string& folder, const std::tm& now)
{
    char stamp[80];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    // Tries the plain stamp first, then "-1" to "-99". A name already taken is passed over, but a
    // failed rename stops at once and returns "".
    for (int n = 0; n < 100; ++n) {
        std::string aside = folder + stamp;
        if (n > 0)
            aside += "-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(aside, ec)))
            continue;
        fs::rename(folder, aside, ec);
        return ec ? std::string() : aside;
    }
    return {};
}

bool CopyOtherCategories(const std::string& from, const std::string& to, const std::vector<std::string>& replaced)
{
    std::error_code ec;
    // An old copy that is missing, or is not a real directory, leaves nothing to carry over and
    // counts as success.
    if (fs::symlink_status(from, ec).type() != fs::file_type::directory)
        return true;
    return CopyTree(from, to, "", replaced);
}

} // namespace tn6200::efs
