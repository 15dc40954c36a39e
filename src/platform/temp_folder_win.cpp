#include "platform/temp_folder.h"

#include "platform/paths.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace tn6200::platform {

// A fresh folder under the user's temporary folder (%TEMP%, which is the user's own), named by
// the process and a counter; a name that is taken is passed over.
PrivateTempFolder::PrivateTempFolder()
{
    char base[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, base);
    if (n == 0 || n > MAX_PATH)
        return;
    static std::atomic<unsigned> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
        const std::string candidate = JoinPath(base, "tn6200-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                         std::to_string(GetTickCount() + counter++));
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

PrivateTempFolder::~PrivateTempFolder()
{
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::string PrivateTempFolder::File(const std::string& name) const
{
    return path_.empty() ? std::string() : JoinPath(path_, name);
}

} // namespace tn6200::platform
