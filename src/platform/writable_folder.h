#pragma once
// Whether a folder the user named can take the files a job will write there, asked before the
// job begins so that a PC-side problem is found before the handset is changed.
#include <string>

namespace tn6200::platform {

enum class FolderWrite {
    Writable,  // there, a folder, and this user may make files in it
    Creatable, // not there yet; its nearest existing parent is a folder this user may write
    NotFolder, // the path (or the nearest existing parent) is a file, FIFO or device
    NoAccess,  // a folder this user may not write
};

FolderWrite CheckWritableFolder(const std::string& folder);

} // namespace tn6200::platform
