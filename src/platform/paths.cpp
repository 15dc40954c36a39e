/*
 * Splits, joins and tests PC paths with the separators from paths.h, so on Windows either slash
 * counts.
 */
#include "platform/paths.h"

#include <string_view>
#include <system_error>
#include <filesystem>

namespace tn6200::platform {

std::string FolderOf(const std::string& path)
{
    // Example: "a/b/c" gives "a/b", while "/c" gives "" because the folder is the text before the
    // separator.
    auto p = path.find_last_of(kPathSeps);
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string FileNameOf(const std::string& path)
{
    auto p = path.find_last_of(kPathSeps);
    return p == std::string::npos ? path : path.substr(p + 1);
}

bool IsAbsolutePath(const std::string& path)
{
    const std::string_view seps(kPathSeps);
    if (path.empty())
        return false;
    if (seps.find(path[0]) != std::string_view::npos)
        return true;
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    // The drive form needs a separator after the colon: "C:\a" counts, "C:a" does not.
    return kDriveLetters && path.size() >= 3 && letter && path[1] == ':' && seps.find(path[2]) != std::string_view::npos;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    // Example: "a/" and "b" give "a/b", and "a" and "b" give "a" + kPathSep + "b".
    if (std::string_view(kPathSeps).find(a.back()) != std::string_view::npos)
        return a + b;
    return a + kPathSep + b;
}

bool MakeDirectories(const std::string& folder)
{
    if (folder.empty())
        return true;
    std::error_code ec;
    // The error_code form throws nothing. The result is whether the folder exists afterwards, so
    // an existing folder gives true.
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

} // namespace tn6200::platform
