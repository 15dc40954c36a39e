#include "platform/paths.h"

#include <dlfcn.h>
#include <system_error>
#include <filesystem>

namespace tn6200::platform {

std::string FolderOf(const std::string& path)
{
    auto p = path.rfind(kPathSep);
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string FileNameOf(const std::string& path)
{
    auto p = path.rfind(kPathSep);
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (a.back() == kPathSep)
        return a + b;
    return a + kPathSep + b;
}

bool MakeDirectories(const std::string& folder)
{
    if (folder.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

std::string ThisModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ThisModulePath), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        auto abs = std::filesystem::absolute(info.dli_fname, ec);
        return ec ? std::string(info.dli_fname) : abs.string();
    }
    return {};
}

} // namespace tn6200::platform
