/*
 * Makes relative PC paths absolute from the working folder, as a plain function and as a CLI11
 * option transform.
 */
#include "cli/pc_path.h"

#include <filesystem>

namespace tn6200::cli {

std::string FromWorkingFolder(const std::string& path)
{
    if (path.empty())
        return path;
    const std::filesystem::path p(path);
    if (p.is_absolute())
        return path;
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(p, ec);
    // If the working folder cannot be found, the path comes back unchanged; run in /work,
    // "img/../a.bin" gives "/work/a.bin".
    return ec ? path : whole.lexically_normal().string();
}

CLI::Validator WorkingFolderPath()
{
    return CLI::Validator(
        [](std::string& path) {
            path = FromWorkingFolder(path);
            // The empty reply accepts the value as rewritten.
            return std::string();
        },
        "", "from the working folder");
}

} // namespace tn6200::cli
