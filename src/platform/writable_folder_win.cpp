#include "platform/writable_folder.h"

#include <filesystem>
#include <windows.h>

namespace tn6200::platform {

// Windows leaves the rights to the access lists; a folder that is there is taken as writable
// and a refusal is found when the job writes.
FolderWrite CheckWritableFolder(const std::string& folder)
{
    std::filesystem::path p(folder.empty() ? std::string(".") : folder);
    bool existing = true;
    for (;;) {
        const DWORD attributes = GetFileAttributesA(p.string().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return FolderWrite::NotFolder;
            return existing ? FolderWrite::Writable : FolderWrite::Creatable;
        }
        existing = false;
        std::filesystem::path parent = p.parent_path();
        if (parent.empty())
            parent = ".";
        if (parent == p)
            return FolderWrite::NoAccess;
        p = parent;
    }
}

} // namespace tn6200::platform
