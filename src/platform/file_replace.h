#pragma once
// Replacing a PC file only with a complete one. The new content goes into a file beside the
// target (same folder, so the rename stays on one file system), created exclusively; once it is
// whole it is flushed to the disk and renamed over the target. A failed or abandoned write
// removes it and leaves the target as it was, so a reader never sees half a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace tn6200::platform {

struct ReplaceOptions {
    // Permissions of the new file; unset: those of the file it replaces, or 0666 less the
    // process's umask for a new file.
    std::optional<mode_t> mode;
    // A symbolic link at the target's name: true replaces the file the link points at (the link
    // stays, as for a user's settings file kept elsewhere); false replaces the link itself with
    // the new file and never touches what it pointed at.
    bool followLink = true;
};

class ReplacingFile {
public:
    explicit ReplacingFile(std::string target, ReplaceOptions options = {});
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the file beside the target; false with Error() set when it cannot be created.
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    // Appends bytes; false (and the write is abandoned) when they could not all be written.
    bool Write(const void* data, std::size_t n);
    // Flushes, closes and renames the new file over the target; false, with the target
    // unchanged, when any of it fails.
    bool Commit();
    // Removes the new file; the target stays as it was. Also done by the destructor.
    void Abandon();

    // The file the rename replaces (the link's target when a link is followed).
    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }
    // errno of the first failure, 0 when none.
    int Error() const { return error_; }
    // The failure in words: the path and the system's text.
    std::string ErrorText() const;

private:
    bool Fail(int err);

    std::string requested_;
    std::string target_;
    std::string temp_;
    ReplaceOptions options_;
    int fd_ = -1;
    int error_ = 0;
    bool failed_ = false;
};

// The whole content written as the target in one go (see ReplacingFile); false, with the
// reason in error when given, and the target unchanged when it failed.
bool ReplaceFileContent(const std::string& target, std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                        ReplaceOptions options = {});

} // namespace tn6200::platform
