#include "platform/paths.h"
#include "platform/profile.h"

#include <windows.h>

#include <cstdlib>

namespace tn6200::platform {

namespace {

// Whether a file can be made in the folder (made and gone again at once).
bool FolderWritable(const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string probe = JoinPath(folder, "tn6200-write-" + std::to_string(GetCurrentProcessId()) + ".tmp");
    HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

std::string AppDataHome()
{
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || *appData == '\0')
        return {};
    return JoinPath(appData, "tn6200");
}

} // namespace

// As the host application keeps its files beside the library: the module's folder, or, where
// the user may not write there (a program installed under "Program Files"), %APPDATA%\tn6200.
std::string ConfigHome()
{
    if (const char* home = std::getenv("TN6200_HOME"); home != nullptr && *home != '\0')
        return home;
    static const std::string home = [] {
        const std::string moduleFolder = FolderOf(ThisModulePath());
        if (FolderWritable(moduleFolder))
            return moduleFolder;
        const std::string appData = AppDataHome();
        return appData.empty() ? moduleFolder : appData;
    }();
    return home;
}

} // namespace tn6200::platform
