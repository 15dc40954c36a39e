/*
 * Finds a subfolder by name, trying the exact spelling first and otherwise scanning the folder for
 * entries equal to the name without regard to case. Entries that are links or not folders are
 * passed over, and the answer is the caller's folder joined with the spelling found on disk.
 */
#include "platform/folder_lookup.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tn6200::platform {

namespace {

bool IsRealFolder(const std::filesystem::path& p)
{
    std::error_code ec;
    // symlink_status describes the entry itself, so a link to a folder counts as no folder; any
    // error reads as false.
    const auto st = std::filesystem::symlink_status(p, ec);
    return !ec && std::filesystem::is_directory(st);
}

} // namespace

std::string FindSubfolderNoCase(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return {};
    const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    if (IsRealFolder(base / name))
        return JoinPath(folder, name);
    std::vector<std::string> matches;
    std::error_code ec;
    // A listing error, at the start or partway through, ends the scan with whatever was found up
    // to then.
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (EqualsNoCase(entry, name) && IsRealFolder(it->path()))
            matches.push_back(entry);
    }
    if (matches.empty())
        return {};
    // Sorting makes the choice repeatable when several spellings exist: of "Brew" and "brew",
    // "Brew" wins because uppercase letters sort before lowercase ones.
    std::sort(matches.begin(), matches.end());
    return JoinPath(folder, matches.front());
}

} // namespace tn6200::platform
