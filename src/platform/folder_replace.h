#pragma once
// Replacing a PC folder only with a complete one. The new content is filled into a folder
// beside the target ("<target>.new", same parent, so the swap stays on one file system); once
// it is whole the two trade places in one rename and the earlier content is removed. A failed
// or abandoned fill removes the new folder and leaves the target as it was.
#include <string>

namespace tn6200::platform {

class ReplacingFolder {
public:
    // A target that is a symbolic link to a folder is replaced where the link points (the link
    // stays, as for a copy the user keeps on another disk).
    explicit ReplacingFolder(std::string target);
    ~ReplacingFolder();
    ReplacingFolder(const ReplacingFolder&) = delete;
    ReplacingFolder& operator=(const ReplacingFolder&) = delete;

    // Makes the target's parent folders and an empty new folder beside the target (a new
    // folder a stopped earlier run left there is removed first). False, with Error() set, when
    // the target is there but is no folder, or the new folder cannot be made.
    bool Open();
    bool IsOpen() const { return !temp_.empty(); }
    // The folder to fill (empty before Open).
    const std::string& Path() const { return temp_; }
    // The folder the commit replaces.
    const std::string& Target() const { return target_; }
    // The new folder takes the target's name; the earlier content is removed. False, with the
    // target unchanged and the new folder removed, when the swap fails.
    bool Commit();
    // Removes the new folder and everything in it; the target stays as it was. Also done by the
    // destructor.
    void Abandon();

    // errno of the first failure, 0 when none.
    int Error() const { return error_; }
    // The failure in words: the path and the system's text.
    std::string ErrorText() const;

private:
    bool Fail(int err);

    std::string target_;
    std::string temp_;
    int error_ = 0;
};

} // namespace tn6200::platform
