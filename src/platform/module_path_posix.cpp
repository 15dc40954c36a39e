/*
 * Finds the file of the module that holds ThisModulePath by asking dladdr about the function's own
 * address, made absolute when possible; returns "" when dladdr fails.
 */
#include "platform/paths.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace tn6200::platform {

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
