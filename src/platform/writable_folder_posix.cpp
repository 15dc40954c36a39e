#include "platform/writable_folder.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tn6200::platform {

FolderWrite CheckWritableFolder(const std::string& folder)
{
    std::filesystem::path p(folder.empty() ? std::string(".") : folder);
    bool existing = true;
    for (;;) {
        struct stat st{};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return FolderWrite::NotFolder;
            if (::access(p.c_str(), W_OK | X_OK) != 0)
                return FolderWrite::NoAccess;
            return existing ? FolderWrite::Writable : FolderWrite::Creatable;
        }
        existing = false;
        if (!p.has_relative_path())
            return FolderWrite::NoAccess;
        std::filesystem::path parent = p.parent_path();
        if (parent.empty())
            parent = ".";
        if (parent == p)
            return FolderWrite::NoAccess;
        p = parent;
    }
}

} // namespace tn6200::platform
