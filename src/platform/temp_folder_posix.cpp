#include "platform/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tn6200::platform {

PrivateTempFolder::PrivateTempFolder()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    // mkdtemp makes the folder with mode 0700: no other user can see or swap the files.
    std::string pattern = (base / "tn6200-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

PrivateTempFolder::~PrivateTempFolder()
{
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::string PrivateTempFolder::File(const std::string& name) const
{
    return path_.empty() ? std::string() : path_ + "/" + name;
}

} // namespace tn6200::platform
