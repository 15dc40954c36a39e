#pragma once
// A private folder for the library's short-lived PC files (a resource on its way to the
// handset, a copy of a handset file to compare): made under the system's temporary folder
// ($TMPDIR, else /tmp) with access for the user alone, and removed with its files when the
// holder goes.
#include <string>

namespace tn6200::platform {

class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // False when no folder could be made (nothing may then be written).
    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // A file name inside the folder ("" when there is no folder).
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

} // namespace tn6200::platform
